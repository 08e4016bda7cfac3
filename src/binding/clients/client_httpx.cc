// httpx: requests and responses of `Client` and `AsyncClient`, read as the
// client holds them. Nothing here reads a stream: httpx reads a body once,
// and a read here would take it from the user (`stream()`, `iter_raw()`)
// or fail on an asynchronous stream. A request body httpx holds in memory
// but never read (multipart fields, a redirect's bytes) is made again, as
// httpx itself makes it for each send.

#include <algorithm>    // std::find
#include <array>        // std::array
#include <atomic>       // std::atomic
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "binding/clients/client_conversion.h"
#include "binding/clients/httpx_exchange.h"
#include "binding/clients/imported_objects.h"
#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "binding/readers.h"

namespace varnitel::binding {
namespace {

// The UTF-8 of an exact text, or nothing (lone surrogates: the URL's own
// code then says what fails).
std::optional<std::string_view> exact_text(PyObject* text) {
  if (!PyUnicode_CheckExact(text)) return std::nullopt;
  auto view = text_view_of(text);
  if (view) return *view;
  PyErr_Clear();
  return std::nullopt;
}

// Whether httpx's parse result keeps the parts in the order read below:
// its fields, checked once per class.
bool parse_result_read_here() {
  PyObject* fields = imported_object<"httpx._urlparse", "ParseResult", "_fields">();
  static std::atomic<PyObject*> checked{nullptr};
  if (fields == nullptr) return false;
  if (checked.load(std::memory_order_acquire) == fields) return true;
  constexpr std::array<const char*, 7> kFields = {"scheme", "userinfo", "host", "port", "path", "query", "fragment"};
  if (!PyTuple_CheckExact(fields) || PyTuple_GET_SIZE(fields) != static_cast<Py_ssize_t>(kFields.size()))
    return false;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    PyObject* field = PyTuple_GET_ITEM(fields, static_cast<Py_ssize_t>(i));
    if (!PyUnicode_Check(field) || PyUnicode_CompareWithASCIIString(field, kFields[i]) != 0) return false;
  }
  checked.store(fields, std::memory_order_release);
  return true;
}

// `str(url)` of exactly httpx's `URL`, joined here from the parts it keeps
// (scheme, userinfo, host, port, path, query, fragment) as its parse
// result's `__str__` joins them in Python, which a tracked request paid
// once an exchange; nothing where the parts are not the exact texts and
// port that code keeps (the caller then runs it).
std::optional<std::string> httpx_url_text(PyObject* url) {
  if (!is_imported_class<"httpx", "URL">(url)) return std::nullopt;
  Ref parts = Ref::steal(PyObject_GetAttr(url, name<"_uri_reference">()));
  if (!parts) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (!is_imported_class<"httpx._urlparse", "ParseResult">(parts.get()) || PyTuple_GET_SIZE(parts.get()) != 7 ||
      !parse_result_read_here())
    return std::nullopt;
  auto part = [&](Py_ssize_t at) { return PyTuple_GET_ITEM(parts.get(), at); };
  auto scheme = exact_text(part(0)), userinfo = exact_text(part(1)), host = exact_text(part(2)),
       path = exact_text(part(4));
  if (!scheme || !userinfo || !host || !path) return std::nullopt;
  std::optional<std::string_view> query, fragment;
  for (auto [at, text] : {std::pair{5, &query}, std::pair{6, &fragment}}) {
    if (part(at) == Py_None) continue;
    *text = exact_text(part(at));
    if (!*text) return std::nullopt;
  }
  std::string port;
  if (part(3) != Py_None) {
    if (!PyLong_CheckExact(part(3))) return std::nullopt;
    int overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(part(3), &overflow);
    if (overflow != 0 || (number == -1 && PyErr_Occurred())) {
      PyErr_Clear();
      return std::nullopt;
    }
    port = ":" + std::to_string(number);
  }
  std::string authority;
  if (!userinfo->empty()) (authority += *userinfo) += '@';
  if (host->find(':') != std::string_view::npos)
    ((authority += '[') += *host) += ']';
  else
    authority += *host;
  authority += port;
  std::string text;
  if (!scheme->empty()) (text += *scheme) += ':';
  if (!authority.empty()) (text += "//") += authority;
  text += *path;
  if (query) (text += '?') += *query;
  if (fragment) (text += '#') += *fragment;
  return text;
}

// Whether a multipart field renders again as it rendered when sent: a
// value, or a file held in memory (httpx seeks a file to its start before
// each rendering). A file on disk or a pipe is another read of it, which
// is no test's to pay for, or cannot be made again.
bool renders_again(PyObject* field) {
  PyObject* file = nullptr;
  if (PyObject_GetOptionalAttr(field, name<"file">(), &file) < 0) {
    PyErr_Clear();
    return false;
  }
  if (file == nullptr) return true;
  Ref held = Ref::steal(file);
  if (PyBytes_CheckExact(file) || PyUnicode_CheckExact(file)) return true;
  PyObject* in_memory = imported_object<"io", "BytesIO">();
  return in_memory != nullptr && reinterpret_cast<PyObject*>(Py_TYPE(file)) == in_memory;
}

// A request httpx made without reading its body (a multipart body, which
// the network transport sends unread; a 307 or 308 redirect's, which keeps
// the stream of the request before it) has no `content`. One whose stream
// renders the same bytes again is rendered here: bytes, or multipart
// fields held in memory. Anything else is absent, as a body sent from a
// generator is.
Result<std::optional<std::string>> rendered_again(PyObject* request) {
  auto stream = attribute_if_present(request, name<"stream">());
  if (!stream) return std::unexpected(std::move(stream.error()));
  if (!*stream) return std::optional<std::string>();
  const bool multipart = is_imported_class<"httpx._multipart", "MultipartStream">(stream->get());
  if (!multipart && !is_imported_class<"httpx", "ByteStream">(stream->get()))
    return std::optional<std::string>();
  std::string body;
  auto rendered = [&]() -> bool {
    if (multipart) {
      Ref fields = Ref::steal(PyObject_GetAttr(stream->get(), name<"fields">()));
      if (!fields || !PyList_CheckExact(fields.get())) return false;
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(fields.get()); ++i)
        if (!renders_again(PyList_GET_ITEM(fields.get(), i))) return false;
    }
    Ref iterator = Ref::steal(PyObject_GetIter(stream->get()));
    if (!iterator) return false;
    while (Ref chunk = Ref::steal(PyIter_Next(iterator.get()))) {
      if (!PyBytes_Check(chunk.get())) return false;
      body.append(PyBytes_AS_STRING(chunk.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(chunk.get())));
    }
    return !PyErr_Occurred();
  }();
  if (rendered) return std::optional<std::string>(std::move(body));
  if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
  PyErr_Clear();
  return std::optional<std::string>();
}

Result<RecordedRequest> httpx_request(PyObject* request) {
  auto method = read_method(request);
  if (!method) return std::unexpected(std::move(method.error()));
  auto url_attr = get_attr(request, name<"url">());
  if (!url_attr) return std::unexpected(std::move(url_attr.error()));
  auto url = httpx_url_text(url_attr->get());
  if (!url) {
    auto url_text = call_method(url_attr->get(), name<"__str__">());
    if (!url_text) return std::unexpected(std::move(url_text.error()));
    auto read = text_of(url_text->get());
    if (!read) return std::unexpected(std::move(read.error()));
    url = std::move(*read);
  }
  auto headers = read_headers(request);
  if (!headers) return std::unexpected(std::move(headers.error()));
  auto body = httpx_content_if_read(request);
  if (!body) return std::unexpected(std::move(body.error()));
  if (!*body) {
    body = rendered_again(request);
    if (!body) return std::unexpected(std::move(body.error()));
  }
  return recorded_request(*method, *url, std::move(*body), std::move(*headers));
}

}  // namespace

Result<std::unique_ptr<Interaction>> httpx_exchange_head(PyObject* request, PyObject* response) {
  auto recorded = httpx_request(request);
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  auto interaction = std::make_unique<Interaction>(Interaction{std::move(*recorded), std::nullopt, 0.0});
  if (response == nullptr) return interaction;
  RecordedResponse out;
  auto status = read_status(response);
  if (!status) return std::unexpected(std::move(status.error()));
  out.status = *status;
  auto headers = read_headers(response);
  if (!headers) return std::unexpected(std::move(headers.error()));
  out.headers = std::move(*headers);
  interaction->response = std::move(out);
  return interaction;
}

Result<float> httpx_elapsed_or_zero(PyObject* response) {
  auto elapsed = attribute_if_given(response, name<"elapsed">());
  if (!elapsed) return std::unexpected(std::move(elapsed.error()));
  if (!*elapsed) return 0.0f;
  auto total = call_method(elapsed->get(), name<"total_seconds">());
  if (!total) return std::unexpected(std::move(total.error()));
  return seconds_of(total->get());
}

// A body as httpx holds it: `content` once read (a request made from bytes,
// JSON or a form is read when it is made), absent otherwise (a generator or
// an asynchronous iterator, which was sent and cannot be read again).
Result<std::optional<std::string>> httpx_content_if_read(PyObject* object) {
  auto value = attribute_if_given(object, name<"content">());
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::optional<std::string>();
  return exact_bytes_of(value->get());
}

namespace {

// The elapsed time and body a response holds now; httpx's `content` is
// the body with its Content-Encoding undone.
Result<void> read_held(PyObject* response, RecordedResponse& out) {
  auto elapsed = httpx_elapsed_or_zero(response);
  if (!elapsed) return std::unexpected(std::move(elapsed.error()));
  auto body = httpx_content_if_read(response);
  if (!body) return std::unexpected(std::move(body.error()));
  out.elapsed = *elapsed;
  out.body = std::move(*body);
  out.coding = BodyCoding::Decoded;
  return {};
}

}  // namespace

Result<void> commit_httpx_exchange(PyObject* coverage, std::unique_ptr<Interaction> interaction) {
  auto time = now_seconds();
  if (!time) return std::unexpected(std::move(time.error()));
  interaction->timestamp = *time;
  return commit_interaction(coverage, std::move(interaction));
}

Result<void> record_httpx_interaction(PyObject* coverage, PyObject* request, PyObject* response,
                                      PyObject* timestamp) {
  auto interaction = httpx_exchange_head(request, response);
  if (!interaction) return std::unexpected(std::move(interaction.error()));
  if (response != nullptr) VARNITEL_TRY(read_held(response, *(*interaction)->response));
  auto time = timestamp_or_now(timestamp);
  if (!time) return std::unexpected(std::move(time.error()));
  (*interaction)->timestamp = *time;
  return commit_interaction(coverage, std::move(*interaction));
}

namespace {

// The code of `handler`, a function a transport's class defines; nullptr
// for no function.
PyObject* code_of(PyObject* handler) {
  return handler != nullptr && PyFunction_Check(handler) ? PyFunction_GET_CODE(handler) : nullptr;
}

// Whether `transport` runs an application in process: a `WSGITransport`
// or `ASGITransport` of either httpx module, or the transport Starlette's
// TestClient sends through, or a subclass of one.
bool runs_application(PyObject* transport) {
  const std::array<PyObject*, 5> classes = {imported_object<"httpx", "WSGITransport">(),
                                            imported_object<"httpx", "ASGITransport">(),
                                            imported_object<"httpx2", "WSGITransport">(),
                                            imported_object<"httpx2", "ASGITransport">(),
                                            imported_object<"starlette.testclient", "_TestClientTransport">()};
  for (PyObject* cls : classes) {
    if (cls == nullptr || !PyType_Check(cls)) continue;
    int is = PyObject_IsInstance(transport, cls);
    if (is < 0) PyErr_Clear();
    if (is == 1) return true;
  }
  return false;
}

// Whether the frame is a handler (`handle_request`, `handle_async_request`)
// called on such a transport: a subclass's own, which need not call its
// base's.
bool runs_application_handler(PyFrameObject* frame, PyObject* code) {
  PyObject* called = reinterpret_cast<PyCodeObject*>(code)->co_name;
  if (PyUnicode_CompareWithASCIIString(called, "handle_request") != 0 &&
      PyUnicode_CompareWithASCIIString(called, "handle_async_request") != 0)
    return false;
  PyObject* self_name = name<"self">();
  Ref locals = Ref::steal(self_name != nullptr ? PyFrame_GetLocals(frame) : nullptr);
  if (!locals) {
    PyErr_Clear();
    return false;
  }
  Ref self = Ref::steal(PyObject_GetItem(locals.get(), self_name));
  if (!self) {
    PyErr_Clear();
    return false;
  }
  return runs_application(self.get());
}

// Whether what `raised` came through an application run in process: a
// frame of the handler of httpx's `WSGITransport` or `ASGITransport` (of
// either httpx module) or of the transport Starlette's TestClient sends
// through, or of a subclass's own, is on its way, however many transports
// (the user's, a mocking library's) wrap that one. What httpx refused
// before any transport ran (an asynchronous body on a synchronous client)
// has no such frame; what the request's own body raised as the handler
// read it, before it ran the application, came through `Request.read`.
bool came_through_application(PyObject* raised) {
  PyObject* request_read = code_of(imported_object<"httpx", "Request", "read">());
  PyObject* request_read2 = code_of(imported_object<"httpx2", "Request", "read">());
  const std::array<PyObject*, 5> handlers = {
      code_of(imported_object<"httpx", "WSGITransport", "handle_request">()),
      code_of(imported_object<"httpx", "ASGITransport", "handle_async_request">()),
      code_of(imported_object<"httpx2", "WSGITransport", "handle_request">()),
      code_of(imported_object<"httpx2", "ASGITransport", "handle_async_request">()),
      code_of(imported_object<"starlette.testclient", "_TestClientTransport", "handle_request">())};
  Ref traceback = Ref::steal(PyException_GetTraceback(raised));
  for (PyObject* entry = traceback.get(); entry != nullptr && PyTraceBack_Check(entry);
       entry = reinterpret_cast<PyObject*>(reinterpret_cast<PyTracebackObject*>(entry)->tb_next)) {
    PyFrameObject* frame = reinterpret_cast<PyTracebackObject*>(entry)->tb_frame;
    Ref code = Ref::steal(reinterpret_cast<PyObject*>(PyFrame_GetCode(frame)));
    bool handler = std::find(handlers.begin(), handlers.end(), code.get()) != handlers.end() ||
                   runs_application_handler(frame, code.get());
    if (!handler) continue;
    PyObject* next = reinterpret_cast<PyObject*>(reinterpret_cast<PyTracebackObject*>(entry)->tb_next);
    if (next == nullptr || !PyTraceBack_Check(next)) return true;
    Ref next_code = Ref::steal(reinterpret_cast<PyObject*>(
        PyFrame_GetCode(reinterpret_cast<PyTracebackObject*>(next)->tb_frame)));
    return next_code.get() != request_read && next_code.get() != request_read2;
  }
  return false;
}

}  // namespace

Result<void> record_httpx_raised(PyObject* coverage, PyObject* request, PyObject*, float, PyObject* raised) {
  if (raised == nullptr || !came_through_application(raised)) return {};
  // A WebSocket session's handshake (the TestClient's transport raises to
  // hand it over) is no HTTP exchange, nor is any other scheme's request.
  auto url = get_attr(request, name<"url">());
  if (!url) return std::unexpected(std::move(url.error()));
  auto scheme = get_attr(url->get(), name<"scheme">());
  if (!scheme) return std::unexpected(std::move(scheme.error()));
  auto text = exact_text(scheme->get());
  if (!text || (*text != "http" && *text != "https")) return {};
  auto interaction = httpx_exchange_head(request, nullptr);
  if (!interaction) return std::unexpected(std::move(interaction.error()));
  return commit_httpx_exchange(coverage, std::move(*interaction));
}

Result<void> record_httpx_when_closed(PyObject* coverage, PyObject* request, PyObject* response,
                                      bool async_client) {
  auto interaction = httpx_exchange_head(request, response);
  if (!interaction) return std::unexpected(std::move(interaction.error()));
  auto closed = get_attr(response, name<"is_closed">());
  if (!closed) return std::unexpected(std::move(closed.error()));
  if (!PyBool_Check(closed->get())) return std::unexpected(not_instance(closed->get(), "bool"));
  if (closed->get() == Py_True) {
    // Closed before the client saw it: a response a mock transport made
    // from bytes or JSON, already read, whose elapsed time httpx never sets.
    VARNITEL_TRY(read_held(response, *(*interaction)->response));
  } else {
    auto tracked = track_httpx_stream(coverage, response, *interaction, async_client);
    if (!tracked) return std::unexpected(std::move(tracked.error()));
    if (*tracked) return {};
    // A stream of no class httpx's own: recorded now, its body and time
    // left unread.
  }
  return commit_httpx_exchange(coverage, std::move(*interaction));
}

}  // namespace varnitel::binding

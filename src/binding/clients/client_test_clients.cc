// The test clients of werkzeug (Flask) and Django. Their requests never
// went over a network, so the URL is rebuilt from the path and the query
// with the host name each test client gives its requests by default.

#include <charconv>     // std::from_chars
#include <memory>       // std::make_unique
#include <string>       // std::string, std::char_traits
#include <string_view>  // std::string_view
#include <system_error>  // std::errc

#include "binding/clients/client_conversion.h"
#include "binding/conversion/convert.h"
#include "binding/names.h"
#include "binding/readers.h"
#include "binding/warnings.h"
#include "http/url.h"
#include "openapi/recorders/recording.h"
#include "support/utf8.h"

namespace varnitel::binding {
namespace {

constexpr const char kWerkzeugHost[] = "localhost";
constexpr const char kDjangoHost[] = "testserver";

// The body an exact `bytes` gives (byte_sequence_of's reading of it), kept
// in `capture` instead of read when there is one.
Result<std::optional<std::string>> bytes_body(PyObject* bytes, Ref* capture) {
  if (capture != nullptr && PyBytes_CheckExact(bytes)) {
    *capture = Ref::borrow(bytes);
    return std::optional<std::string>();
  }
  return byte_sequence_of(bytes);
}

// `get_data()`; a call that raises gives no body. With `capture`, a body
// that is one `bytes` object may be kept there instead of read. A werkzeug
// response whose body may be a stream is not read: `streamed` is set.
// `sent` and `status` as werkzeug_response_data takes them.
Result<std::optional<std::string>> flask_data(PyObject* object, Ref* capture, bool& streamed,
                                              PyObject* sent = nullptr, std::uint16_t status = 0) {
  if (auto read = werkzeug_response_data(object, capture, streamed, sent, status)) return std::move(*read);
  PyObject* get_data = name<"get_data">();
  if (get_data == nullptr) return python_error();
  Ref data = Ref::steal(PyObject_CallMethodNoArgs(object, get_data));
  if (!data) {
    PyErr_Clear();
    return std::optional<std::string>();
  }
  return bytes_body(data.get(), capture);
}

// Of an input stream's whole content, the part the application was given
// to read: werkzeug's environ says how much was left from where the stream
// stood to its end, which is less than all of it where the stream was
// handed over read in part (a 307 redirect sends the request's stream
// again, read to its end; an `input_stream` given at an offset).
Ref unread_part(PyObject* environ, Ref content) {
  if (!PyBytes_CheckExact(content.get())) return content;
  PyObject* key = name<"CONTENT_LENGTH">();
  PyObject* length_text = nullptr;
  if (key == nullptr || PyDict_GetItemRef(environ, key, &length_text) < 0) {
    PyErr_Clear();
    return content;
  }
  Ref held = Ref::steal(length_text);
  if (!held || !PyUnicode_Check(held.get())) return content;
  auto digits = text_view_of(held.get());
  if (!digits) {
    PyErr_Clear();
    return content;
  }
  const std::size_t whole = static_cast<std::size_t>(PyBytes_GET_SIZE(content.get()));
  std::size_t length = 0;
  const char* end = digits->data() + digits->size();
  auto [stop, error] = std::from_chars(digits->data(), end, length);
  if (error != std::errc() || stop != end || length >= whole) return content;
  Ref part = Ref::steal(PyBytes_FromStringAndSize(PyBytes_AS_STRING(content.get()) + (whole - length),
                                                  static_cast<Py_ssize_t>(length)));
  if (!part) PyErr_Clear();
  return part ? std::move(part) : std::move(content);
}

// The body of a test-client request. The test client hands the
// application its body as an in-memory stream, whose content `getvalue()`
// gives without moving it, whether or not the application has read it;
// so that stream is read when there is one and still open, as far as the
// application was given it. `get_data()` serves other requests; it fails
// once the application has read the input stream (werkzeug reports a
// disconnected client), which then gives no body.
Result<std::optional<std::string>> flask_request_data(PyObject* request, Ref* capture) {
  PyObject* environ_name = name<"environ">();
  PyObject* getvalue_name = name<"getvalue">();
  if (environ_name == nullptr || getvalue_name == nullptr) return python_error();
  Ref environ = Ref::steal(PyObject_GetAttr(request, environ_name));
  if (environ && PyDict_Check(environ.get())) {
    PyObject* input_name = name<"wsgi.input">();
    if (input_name == nullptr) return python_error();
    PyObject* stream = nullptr;
    if (PyDict_GetItemRef(environ.get(), input_name, &stream) < 0) return python_error();
    Ref input = Ref::steal(stream);
    if (input) {
      if (Ref content = Ref::steal(PyObject_CallMethodNoArgs(input.get(), getvalue_name))) {
        content = unread_part(environ.get(), std::move(content));
        return bytes_body(content.get(), capture);
      }
      if (!PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
    }
  }
  PyErr_Clear();  // no environ, no getvalue, or a stream closed: not read there
  bool streamed = false;  // a request is no werkzeug response
  return flask_data(request, capture, streamed);
}

// The test clients hand the path decoded, as the application reads it: a
// "%", "?" or "#" in it was sent escaped, and goes back so, lest the URL
// read it as an escape, the query or the fragment.
std::string url_of(const char* host, std::string_view path, std::string_view query) {
  std::string url;
  url.reserve(7 + std::char_traits<char>::length(host) + path.size() + 1 + query.size());
  url += "http://";
  url += host;
  for (char c : path) {
    if (c == '%')
      url += "%25";
    else if (c == '?')
      url += "%3F";
    else if (c == '#')
      url += "%23";
    else
      url += c;
  }
  if (!query.empty()) {
    url += '?';
    url += query;
  }
  return url;
}

// The request's `path`, a `str` whose text stays while `holder` does.
Result<std::string_view> path_of(PyObject* request, Ref& holder) {
  auto path = get_attr(request, name<"path">());
  if (!path) return std::unexpected(std::move(path.error()));
  holder = std::move(*path);
  return text_view_of(holder.get());
}

// The path the request was sent to: werkzeug's `path` is the part below
// the application's mount point, `root_path` (a client's `base_url` of
// "http://localhost/v1" mounts it at "/v1"). A request without
// `root_path` is taken as mounted at the root.
Result<std::string_view> flask_path_of(PyObject* request, Ref& holder) {
  auto path = path_of(request, holder);
  if (!path) return path;
  auto found = attribute_if_present(request, name<"root_path">());
  if (!found) return std::unexpected(std::move(found.error()));
  Ref root = std::move(*found);
  if (!root) return path;
  auto root_text = text_view_of(root.get());
  if (!root_text) return root_text;
  if (root_text->empty()) return path;
  holder = Ref::steal(PyUnicode_Concat(root.get(), holder.get()));
  if (!holder) return python_error();
  return text_view_of(holder.get());
}

// The request's URL from its path and query, as "Invalid URL: ..." when it
// is none.
Result<void> set_url(RecordedRequest& out, const char* host, std::string_view path, std::string_view query) {
  auto set = set_request_url(out, url_of(host, path, query));
  if (!set) return fail(Error::Kind::ValueError, "Invalid URL: " + set.error().message);
  return {};
}

Result<std::uint16_t> flask_status(PyObject* response) {
  if (auto status = werkzeug_status_code(response)) return std::move(*status);
  return read_status(response);
}

// The request headers where the environ's texts could not be kept: read at
// once, through the environ or through `items()`.
[[gnu::noinline]] Result<void> read_flask_request_headers(PyObject* headers, CaseInsensitiveHeaders& out) {
  if (read_werkzeug_environ_headers(headers, out)) return {};
  auto pairs = header_pairs(headers, false);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  out = std::move(*pairs);
  return {};
}

// The URL of a path and the bytes of a query (read as UTF-8, invalid
// sequences replaced).
[[gnu::noinline]] Result<void> set_flask_url(RecordedRequest& out, std::string_view path, PyObject* query_bytes) {
  std::string_view query(PyBytes_AS_STRING(query_bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(query_bytes)));
  std::string lossy_query;
  if (!is_valid_utf8(query)) query = lossy_query = utf8_lossy(query);
  return set_url(out, kWerkzeugHost, path, query);
}

// The bytes of a kept body, copied; an empty one is no body, as
// byte_sequence_of reads it.
std::optional<std::string> kept_body(const Ref& bytes) {
  if (PyBytes_GET_SIZE(bytes.get()) == 0) return std::nullopt;
  return std::string(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
}

// The UTF-8 of an exact text, cached in the object; nothing for one with
// lone surrogates, which the header readers skip or replace.
std::optional<std::string_view> utf8_view(PyObject* text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text, &size);
  if (data == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return std::string_view(data, static_cast<std::size_t>(size));
}

// The Content-Type and Content-Encoding among the environ pairs
// `capture_werkzeug_environ_headers` kept (its keys are ASCII texts).
void environ_body_head(PyObject* pairs, BodyHead& out) {
  Py_ssize_t count = PyTuple_GET_SIZE(pairs);
  for (Py_ssize_t i = 0; i + 1 < count; i += 2) {
    PyObject* key = PyTuple_GET_ITEM(pairs, i);
    std::string_view name(static_cast<const char*>(PyUnicode_DATA(key)),
                          static_cast<std::size_t>(PyUnicode_GET_LENGTH(key)));
    if (name == "CONTENT_TYPE")
      out.content_type = utf8_view(PyTuple_GET_ITEM(pairs, i + 1));
    else if (name == "HTTP_CONTENT_ENCODING")
      out.content_encoding = utf8_view(PyTuple_GET_ITEM(pairs, i + 1));
  }
}

// Whether a header name is `name` (lower-case ASCII), as the made headers
// compare names: an ASCII name by its letters, any other after folding. An
// ASCII name of another length is another name: most are told so at once.
bool is_header_named(PyObject* text, std::string_view name) {
  if (PyUnicode_IS_ASCII(text) && static_cast<std::size_t>(PyUnicode_GET_LENGTH(text)) != name.size()) return false;
  auto view = utf8_view(text);
  return view && same_header_name(*view, name);
}

// The Content-Type and Content-Encoding among the (name, value) pairs
// `read_werkzeug_response_headers` kept; the last of equal names, as the
// made headers keep it.
void pairs_body_head(PyObject* pairs, BodyHead& out) {
  Py_ssize_t count = PyTuple_GET_SIZE(pairs);
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PyTuple_GET_ITEM(pairs, i);
    PyObject* name = PyTuple_GET_ITEM(item, 0);
    if (is_header_named(name, "content-type"))
      out.content_type = utf8_view(PyTuple_GET_ITEM(item, 1));
    else if (is_header_named(name, "content-encoding"))
      out.content_encoding = utf8_view(PyTuple_GET_ITEM(item, 1));
  }
}

std::optional<std::string_view> bytes_view(const Ref& bytes) {
  if (!bytes || PyBytes_GET_SIZE(bytes.get()) == 0) return std::nullopt;
  return std::string_view(PyBytes_AS_STRING(bytes.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
}

// A Flask exchange read at once, with the conversions that cannot fail left
// for when its batch is recorded: the URL (its path begins with "/", after
// the fixed host, so it parses), the texts of the environ's headers, the
// bodies and the response's header pairs, each kept as the immutable
// Python objects that hold them. What needed more than reading was
// converted at once into `interaction`. The bodies and the headers that
// say how to read them are read on arrival from the same objects.
class FlaskExchange final : public DeferredInteraction {
 public:
  Interaction interaction;
  Ref path;   // str: with `query`, the URL to parse
  Ref query;  // bytes
  std::string_view path_text;  // `path`'s, which the URL parser keeps as it is
  Ref request_headers;   // insert_environ_headers
  Ref request_body;      // bytes
  Ref response_body;     // bytes
  Ref response_headers;  // insert_header_pairs

  Interaction* make() override { return made(true); }
  // The batch counts without the response's headers: the read on arrival
  // took from them what the body needs.
  Interaction* make_counted() override { return made(false); }

  Interaction* made(bool with_response_headers) {
    RecordedRequest& request = interaction.request;
    if (path) {
      // Read once already, so neither the text nor the URL can fail now.
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(path.get(), &size);
      std::string_view text(data != nullptr ? data : "", static_cast<std::size_t>(size));
      if (data == nullptr || !set_flask_url(request, text, query.get())) return nullptr;
    }
    if (request_headers) insert_environ_headers(request_headers.get(), request.headers);
    if (request_body) request.body = kept_body(request_body);
    if (interaction.response) {
      if (response_body) interaction.response->body = kept_body(response_body);
      if (response_headers && with_response_headers)
        insert_header_pairs(response_headers.get(), interaction.response->headers);
    }
    return &interaction;
  }

  std::size_t held_bytes() const noexcept override {
    std::size_t bytes = 2 * interaction.request.url_text.size() + path_text.size();
    if (query) bytes += static_cast<std::size_t>(PyBytes_GET_SIZE(query.get()));
    for (const Ref* body : {&request_body, &response_body})
      if (*body) bytes += static_cast<std::size_t>(PyBytes_GET_SIZE(body->get()));
    return bytes;
  }

  RequestLine request_line() const noexcept override {
    if (!path) return request_line_of(interaction.request);
    return RequestLine{path_text, std::nullopt, interaction.request.method};
  }

  ExchangeHead head() const override {
    ExchangeHead head;
    const RecordedRequest& request = interaction.request;
    head.request.body = request_body ? bytes_view(request_body) : request.body;
    if (head.request.body && !head.request.body->empty()) {
      if (request_headers) {
        environ_body_head(request_headers.get(), head.request);
      } else {
        head.request.content_type = get_header(request.headers, "content-type");
        head.request.content_encoding = get_header(request.headers, "content-encoding");
      }
    }
    if (const std::optional<RecordedResponse>& response = interaction.response) {
      BodyHead& side = head.response.emplace();
      side.body = response_body ? bytes_view(response_body) : response->body;
      if (response_headers) {
        pairs_body_head(response_headers.get(), side);
      } else {
        side.content_type = get_header(response->headers, "content-type");
        side.content_encoding = get_header(response->headers, "content-encoding");
      }
      head.status = response->status;
    }
    return head;
  }
};

// Whether the URL of a path and query may wait for the batch: its path is
// then routed as it is, so the parser must give it back unchanged, with no
// fragment from the query.
bool url_may_wait(std::string_view path, PyObject* query_bytes) {
  if (!PyBytes_CheckExact(query_bytes) || !is_plain_url_path(path)) return false;
  std::string_view query(PyBytes_AS_STRING(query_bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(query_bytes)));
  return query.find('#') == std::string_view::npos;
}

// What a failed read of the sent bytes gives: no body; what is no
// `Exception` passes.
Result<std::optional<std::string>> unread_payload() {
  if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
  PyErr_Clear();
  return std::optional<std::string>();
}

// The bytes of the test client's `FakePayload`.
Result<std::optional<std::string>> fake_payload_bytes(PyObject* payload) {
  Ref content = Ref::steal(PyObject_GetAttrString(payload, "_FakePayload__content"));
  if (!content) return unread_payload();
  Ref bytes = Ref::steal(PyObject_CallMethod(content.get(), "getvalue", nullptr));
  if (!bytes) return unread_payload();
  if (PyBytes_Check(bytes.get())) return kept_body(bytes);
  return std::optional<std::string>();
}

// What the test client put in the request's payload (`FakePayload`), whole,
// whatever the view read of it: the payload keeps its bytes in a `BytesIO`
// it reads from. `holder.attribute` is a dict that holds the payload: the
// response's `request`, the dict of the call that sent it ("wsgi.input"
// holds the payload of `Client`, "_body_file" that of `AsyncClient`), or,
// where the view raised and no response came back, the WSGI request's
// `environ` ("wsgi.input"). No body where a step finds other than that.
Result<std::optional<std::string>> sent_payload(PyObject* holder, PyObject* attribute) {
  using Body = std::optional<std::string>;
  if (attribute == nullptr) return python_error();
  PyObject* sent = nullptr;
  if (PyObject_GetOptionalAttr(holder, attribute, &sent) <= 0) return unread_payload();
  Ref call = Ref::steal(sent);
  if (!PyDict_Check(call.get())) return Body();
  for (const char* key : {"wsgi.input", "_body_file"}) {
    PyObject* payload = nullptr;
    if (PyDict_GetItemStringRef(call.get(), key, &payload) < 0) return unread_payload();
    if (payload == nullptr) continue;
    Ref held = Ref::steal(payload);
    return fake_payload_bytes(held.get());
  }
  return Body();
}

// An ASGI request has no environ: the async test client's bytes are in its
// stream, a `LimitedStream` reading the client's `FakePayload`.
Result<std::optional<std::string>> asgi_sent_payload(PyObject* request) {
  Ref stream = Ref::steal(PyObject_GetAttrString(request, "_stream"));
  if (!stream) return unread_payload();
  Ref read = Ref::steal(PyObject_GetAttrString(stream.get(), "_read"));
  if (!read) return unread_payload();
  if (!PyMethod_Check(read.get())) return std::optional<std::string>();
  return fake_payload_bytes(PyMethod_GET_SELF(read.get()));
}

// The request's `body`. Django refuses it once the view has read the
// request's stream (`request.POST` of a multipart form, DRF's
// `request.data`); the body is then the bytes the test client sent.
Result<std::optional<std::string>> django_request_body(PyObject* request, PyObject* response) {
  PyObject* body_name = name<"body">();
  if (body_name == nullptr) return python_error();
  Ref body = Ref::steal(PyObject_GetAttr(request, body_name));
  if (body) return byte_sequence_of(body.get());
  if (!PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
  PyErr_Clear();  // refused: read what was sent
  if (response != nullptr) return sent_payload(response, name<"request">());
  auto sent = sent_payload(request, name<"environ">());
  if (!sent || *sent) return sent;
  return asgi_sent_payload(request);
}

// Whether a response whose `content` refused to be read is one a view
// returned unrendered (a `TemplateResponse`, REST framework's `Response`,
// from a unit test that calls the view): its `is_rendered` is False. The
// refusal stays the current exception either way.
Result<bool> unrendered(PyObject* response) {
  Ref refused = Ref::steal(PyErr_GetRaisedException());
  auto flag = attribute_if_present(response, name<"is_rendered">());
  if (!flag) return std::unexpected(std::move(flag.error()));
  PyErr_SetRaisedException(refused.release());
  return *flag && flag->get() == Py_False;
}

// The body of a Django response; `not_rendered` set instead where it is not
// rendered yet. A streaming response (also a `FileResponse`) has no
// `content`: its body goes to whoever iterates it, the user, so it is not
// read here and is recorded as absent.
Result<std::optional<std::string>> django_content(PyObject* response, bool& not_rendered) {
  auto streaming = attribute_if_present(response, name<"streaming">());
  if (!streaming) return std::unexpected(std::move(streaming.error()));
  if (*streaming) {
    int is_streaming = PyObject_IsTrue(streaming->get());
    if (is_streaming < 0) return python_error();
    if (is_streaming == 1) return std::optional<std::string>();
  }
  auto content = get_attr(response, name<"content">());
  if (!content) {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return std::unexpected(std::move(content.error()));
    auto later = unrendered(response);
    if (!later) return std::unexpected(std::move(later.error()));
    if (!*later) return std::unexpected(std::move(content.error()));
    PyErr_Clear();
    not_rendered = true;
    return std::optional<std::string>();
  }
  return byte_sequence_of(content->get());
}

// A response not rendered yet: its body as rendering would make it
// (`rendered_content`, made bytes in the response's charset), with the
// headers it has then, since REST framework's rendering sets the
// Content-Type the body is in. The user's response is left as it was,
// unrendered, its Content-Type put back. Where it cannot be rendered the
// body is absent, and `refusal` says why.
Result<void> read_unrendered(PyObject* response, RecordedResponse& out, std::string& refusal) {
  PyObject* type_name = name<"Content-Type">();
  if (type_name == nullptr) return python_error();
  PyObject* get = name<"get">();
  if (get == nullptr) return python_error();
  Ref before = Ref::steal(PyObject_CallMethodOneArg(response, get, type_name));
  if (!before) return python_error();
  Ref rendered = Ref::steal(PyObject_GetAttr(response, name<"rendered_content">()));
  if (rendered) {
    PyObject* make_bytes = name<"make_bytes">();
    if (make_bytes == nullptr) return python_error();
    Ref bytes = Ref::steal(PyObject_CallMethodOneArg(response, make_bytes, rendered.get()));
    if (!bytes) return python_error();
    auto body = byte_sequence_of(bytes.get());
    if (!body) return std::unexpected(std::move(body.error()));
    out.body = std::move(*body);
  } else if (PyErr_ExceptionMatches(PyExc_Exception)) {
    refusal = describe_python_error();
  } else {
    return python_error();
  }
  auto headers = read_headers(response);
  if (!headers) return std::unexpected(std::move(headers.error()));
  out.headers = std::move(*headers);
  Ref after = Ref::steal(PyObject_CallMethodOneArg(response, get, type_name));
  if (!after) return python_error();
  int same = PyObject_RichCompareBool(after.get(), before.get(), Py_EQ);
  if (same < 0) return python_error();
  if (same == 0 && (before.get() == Py_None ? PyObject_DelItem(response, type_name)
                                            : PyObject_SetItem(response, type_name, before.get())) < 0)
    return python_error();
  return {};
}

// A Django response, the time, and the queue. The interaction is filled
// where it lies on the heap and handed over as a pointer: the conversion
// runs between two requests of a test suite, where every copy of its many
// texts and every instruction of the code that moves them is paid again in
// cache misses.
Result<void> finish_django(PyObject* coverage, std::unique_ptr<Interaction> interaction, PyObject* response,
                           PyObject* timestamp, float elapsed) {
  std::string refusal;  // why a response not rendered yet has no body
  if (response != nullptr) {
    RecordedResponse& out = interaction->response.emplace();
    auto status = read_status(response);
    if (!status) return std::unexpected(std::move(status.error()));
    out.status = *status;
    out.elapsed = elapsed;
    bool not_rendered = false;
    auto body = django_content(response, not_rendered);
    if (!body) return std::unexpected(std::move(body.error()));
    if (not_rendered) {
      VARNITEL_TRY(read_unrendered(response, out, refusal));
    } else {
      out.body = std::move(*body);
      auto headers = read_headers(response);
      if (!headers) return std::unexpected(std::move(headers.error()));
      out.headers = std::move(*headers);
    }
  }
  auto time = timestamp_or_now(timestamp);
  if (!time) return std::unexpected(std::move(time.error()));
  interaction->timestamp = *time;
  const HttpMethod method = interaction->request.method;
  std::string path = refusal.empty() ? std::string() : interaction->request.url.path;
  VARNITEL_TRY(commit_interaction(coverage, std::move(interaction)));
  if (refusal.empty()) return {};
  return warn("The response of " + method_and_path(method, path) + " cannot be rendered (" + refusal +
              "): it is recorded without its body");
}

}  // namespace

Result<void> record_flask_interaction(PyObject* coverage, PyObject* request, PyObject* response, PyObject* timestamp,
                                      float elapsed, PyObject* sent) {
  auto exchange = std::make_unique<FlaskExchange>();
  RecordedRequest& out = exchange->interaction.request;
  auto method = read_method(request);
  if (!method) return std::unexpected(std::move(method.error()));
  out.method = *method;
  Ref path_text;
  auto path = flask_path_of(request, path_text);
  if (!path) return std::unexpected(std::move(path.error()));
  auto query_attr = get_attr(request, name<"query_string">());
  if (!query_attr) return std::unexpected(std::move(query_attr.error()));
  PyObject* query_bytes = query_attr->get();
  if (!PyBytes_Check(query_bytes)) return std::unexpected(not_instance(query_bytes, "bytes"));
  auto headers_attr = get_attr(request, name<"headers">());
  if (!headers_attr) return std::unexpected(std::move(headers_attr.error()));
  exchange->request_headers = capture_werkzeug_environ_headers(headers_attr->get());
  if (!exchange->request_headers) VARNITEL_TRY(read_flask_request_headers(headers_attr->get(), out.headers));
  auto body = flask_request_data(request, &exchange->request_body);
  if (!body) return std::unexpected(std::move(body.error()));
  out.body = std::move(*body);
  if (url_may_wait(*path, query_bytes)) {
    exchange->path_text = *path;
    exchange->path = std::move(path_text);
    exchange->query = std::move(*query_attr);
  } else {
    VARNITEL_TRY(set_flask_url(out, *path, query_bytes));
  }
  bool streamed = false;
  if (response != nullptr) {
    RecordedResponse& answer = exchange->interaction.response.emplace();
    auto status = flask_status(response);
    if (!status) return std::unexpected(std::move(status.error()));
    answer.status = *status;
    answer.elapsed = elapsed;
    auto data = flask_data(response, &exchange->response_body, streamed, sent, answer.status);
    if (!data) return std::unexpected(std::move(data.error()));
    answer.body = std::move(*data);
    VARNITEL_TRY(read_werkzeug_response_headers(response, answer.headers, &exchange->response_headers));
  }
  auto time = timestamp_or_now(timestamp);
  if (!time) return std::unexpected(std::move(time.error()));
  exchange->interaction.timestamp = *time;
  if (streamed) return follow_werkzeug_stream(coverage, response, std::move(exchange));
  return commit_interaction(coverage, std::move(exchange));
}

Result<void> record_django_interaction(PyObject* coverage, PyObject* request, PyObject* response,
                                       PyObject* timestamp, float elapsed) {
  auto interaction = std::make_unique<Interaction>();
  RecordedRequest& out = interaction->request;
  auto method = read_method(request);
  if (!method) return std::unexpected(std::move(method.error()));
  out.method = *method;
  Ref path_text;
  auto path = path_of(request, path_text);
  if (!path) return std::unexpected(std::move(path.error()));
  auto meta = get_attr(request, name<"META">());
  if (!meta) return std::unexpected(std::move(meta.error()));
  PyObject* query_key = name<"QUERY_STRING">();
  if (query_key == nullptr) return python_error();
  Ref query_value = Ref::steal(PyObject_GetItem(meta->get(), query_key));
  if (!query_value) return python_error();
  // A WSGI request's META holds the query as WSGI hands it, its bytes read
  // as Latin-1 (Django's own reading of it takes them back so); an ASGI
  // request's holds it decoded from UTF-8.
  std::string query;
  auto environ = attribute_if_present(request, name<"environ">());
  if (!environ) return std::unexpected(std::move(environ.error()));
  Ref latin1 = *environ && PyUnicode_Check(query_value.get())
                   ? Ref::steal(PyUnicode_AsLatin1String(query_value.get()))
                   : Ref();
  if (latin1) {
    query.assign(PyBytes_AS_STRING(latin1.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(latin1.get())));
  } else {
    if (PyErr_Occurred()) {
      if (!PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
      PyErr_Clear();  // past Latin-1, so no text WSGI made: read as it stands
    }
    if (auto text = text_of(query_value.get())) {
      query = std::move(*text);
    } else if (text.error().kind == Error::Kind::Python) {
      PyErr_Clear();  // not text: no query
    }
  }
  auto meta_again = get_attr(request, name<"META">());
  if (!meta_again) return std::unexpected(std::move(meta_again.error()));
  auto headers = header_pairs(meta_again->get(), true);
  if (!headers) return std::unexpected(std::move(headers.error()));
  out.headers = std::move(*headers);
  auto body = django_request_body(request, response);
  if (!body) return std::unexpected(std::move(body.error()));
  out.body = std::move(*body);
  VARNITEL_TRY(set_url(out, kDjangoHost, *path, query));
  return finish_django(coverage, std::move(interaction), response, timestamp, elapsed);
}

}  // namespace varnitel::binding

// The requests integration: `RequestsPlugin` installs a `ResponseHook` among
// a session's response hooks, and the hook records every response the
// session receives.

#include "binding/clients/client_conversion.h"
#include "binding/clients/plugin_support.h"
#include "binding/entry.h"
#include "binding/names.h"
#include "binding/readers.h"

namespace varnitel::binding {
namespace {

constexpr const char* kSession[] = {"session"};
constexpr Signature kTrackSessionSignature{"RequestsPlugin.track_session()", kSession, 1, {}, 0, false};
constexpr const char* kRecordParams[] = {"request", "response", "timestamp"};
constexpr Signature kRecordSignature{"RequestsPlugin.record()", kRecordParams, 2, {}, 0, false};
constexpr const char* kHookParams[] = {"response", "timestamp"};
constexpr Signature kHookCallSignature{"ResponseHook.__call__()", kHookParams, 1, {}, 0, true};

PyObject* none_to_null(PyObject* value) { return value == Py_None ? nullptr : value; }

PyObject* track_session(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_fast(kTrackSessionSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::RequestsPlugin, "RequestsPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    PyObject* session = slots[0];
    auto session_class = import_attr("requests", "Session");
    if (!session_class) return std::unexpected(std::move(session_class.error()));
    int is_session = PyObject_IsInstance(session, session_class->get());
    if (is_session < 0) return python_error();
    if (!is_session) return fail(Error::Kind::TypeError, "Expected a `requests.Session` instance");
    auto hooks = get_attr(session, name<"hooks">());
    if (!hooks) return std::unexpected(std::move(hooks.error()));
    if (!PyDict_Check(hooks->get())) return fail(Error::Kind::TypeError, "Session hooks must be a dictionary");
    auto list = response_hook_list(hooks->get(), "Session response hooks must be a list");
    if (!list) return std::unexpected(std::move(list.error()));
    auto hook = new_plugin_object(ClassId::ResponseHook, reinterpret_cast<PluginObject*>(self)->coverage);
    if (!hook) return hook;
    VARNITEL_TRY(install_response_hook(hooks->get(), list->get(), hook->get()));
    return Ref::borrow(session);
  });
}

PyObject* record(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[3];
    VARNITEL_TRY(bind_fast(kRecordSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::RequestsPlugin, "RequestsPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    VARNITEL_TRY(record_requests_interaction(reinterpret_cast<PluginObject*>(self)->coverage, slots[0],
                                             none_to_null(slots[1]), none_to_null(slots[2])));
    return none();
  });
}

PyObject* response_hook(PyObject* self, PyObject*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = borrow_self<PluginObject>(self, ClassId::RequestsPlugin, "RequestsPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return new_plugin_object(ClassId::ResponseHook, reinterpret_cast<PluginObject*>(self)->coverage);
  });
}

// The session passes its send() options to the hook: `stream=True` leaves
// the body to the user.
Result<bool> stream_requested(PyObject* kwargs) {
  if (kwargs == nullptr) return false;
  PyObject* stream = nullptr;
  PyObject* key = name<"stream">();
  if (key == nullptr) return python_error();
  if (PyDict_GetItemRef(kwargs, key, &stream) < 0) return python_error();
  Ref held = Ref::steal(stream);
  if (!held) return false;
  int truth = PyObject_IsTrue(held.get());
  if (truth < 0) return python_error();
  return truth == 1;
}

// requests reads an ordinary response's body right after its hooks, so the
// hook reads it first. Where that read fails, requests' own would have
// failed the same way, and the exception is kept to pass on unchanged: a
// second read would find the connection spent and give an empty body. A
// redirect's body is the exception: requests reads it only to drop it, and
// goes on whatever that read raised, so the hook records it as absent and
// goes on too, as it does an object with no `content` at all.
struct BodyRead {
  bool with_body = false;  // false: the body is recorded as absent
  Ref failure;             // what the read raised, for the caller
};

Result<BodyRead> read_body_as_requests_would(PyObject* response) {
  auto content = attribute_if_present(response, name<"content">());
  if (content) return BodyRead{static_cast<bool>(*content), Ref()};
  if (content.error().kind != Error::Kind::Python || !PyErr_ExceptionMatches(PyExc_Exception))
    return std::unexpected(std::move(content.error()));
  Ref failure = Ref::steal(PyErr_GetRaisedException());
  auto redirect = get_attr(response, name<"is_redirect">());
  int is_redirect = redirect ? PyObject_IsTrue(redirect->get()) : -1;
  if (is_redirect < 0) PyErr_Clear();
  if (is_redirect == 1) return BodyRead{};
  return BodyRead{false, std::move(failure)};
}

Result<void> record_hooked(PyObject* coverage, PyObject* response, PyObject* timestamp, bool without_body) {
  auto request = get_attr(response, name<"request">());
  if (!request) return std::unexpected(std::move(request.error()));
  // A transport adapter that builds its own response may leave it unset;
  // the hook is given nothing else to find the request by.
  if (request->get() == Py_None)
    return fail(Error::Kind::ValueError, "the response carries no request (`response.request` is None)");
  return record_requests_interaction(coverage, request->get(), response, timestamp, without_body);
}

// A streamed response that a warning keeps from the user would hold its
// connection for ever (the next request from a pool that blocks would
// wait for it): it goes back to the pool before the warning passes on.
void release_unreturned(PyObject* response) {
  Ref raised = Ref::steal(PyErr_GetRaisedException());
  if (!call_method(response, name<"close">())) PyErr_Clear();  // the warning is what the call raises
  PyErr_SetRaisedException(raised.release());
}

PyObject* hook_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[2];
    VARNITEL_TRY(bind_tuple(kHookCallSignature, args, kwargs, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::ResponseHook, "ResponseHook");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    auto streamed = stream_requested(kwargs);
    if (!streamed) return std::unexpected(std::move(streamed.error()));
    BodyRead read;
    if (!*streamed) {
      auto body = read_body_as_requests_would(slots[0]);
      if (!body) return std::unexpected(std::move(body.error()));
      read = std::move(*body);
    }
    auto recorded = recorded_or_warned(record_hooked(reinterpret_cast<PluginObject*>(self)->coverage, slots[0],
                                                     none_to_null(slots[1]), !read.with_body));
    if (read.failure) {
      // The head came and the body did not: the exchange counts with its
      // status and headers, as httpx's does, and the read's exception
      // passes on.
      raise_after_recording(std::move(read.failure), std::move(recorded));
      return python_error();
    }
    if (!recorded && *streamed && recorded.error().kind == Error::Kind::Warning) release_unreturned(slots[0]);
    VARNITEL_TRY(recorded);
    return none();
  });
}

PyMethodDef requests_plugin_methods[] = {
    {"track_session", method_cast(track_session), METH_FASTCALL | METH_KEYWORDS,
     "track_session($self, session)\n--\n\n"},
    {"record", method_cast(record), METH_FASTCALL | METH_KEYWORDS,
     "record($self, request, response, timestamp=None)\n--\n\n"},
    {"response_hook", response_hook, METH_NOARGS, "response_hook($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot requests_plugin_slots[] = {
    {Py_tp_doc, const_cast<char*>("RequestsPlugin(coverage)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(plugin_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plugin_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(plugin_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(plugin_clear)},
    {Py_tp_methods, requests_plugin_methods},
    {0, nullptr},
};

PyType_Slot response_hook_slots[] = {
    {Py_tp_doc, const_cast<char*>("ResponseHook(coverage)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(plugin_new)},
    {Py_tp_call, reinterpret_cast<void*>(hook_call)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plugin_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(plugin_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(plugin_clear)},
    {0, nullptr},
};

constexpr unsigned kPluginFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC;

}  // namespace

PyType_Spec requests_plugin_spec = {"builtins.RequestsPlugin", sizeof(PluginObject), 0, kPluginFlags,
                                    requests_plugin_slots};
PyType_Spec response_hook_spec = {"builtins.ResponseHook", sizeof(PluginObject), 0, kPluginFlags,
                                  response_hook_slots};

}  // namespace varnitel::binding

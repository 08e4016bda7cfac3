// The werkzeug (Flask) and Django test-client integrations. Test clients
// have no response hooks, so tracking a client replaces the method through
// which it sends every request with a wrapper (method_wrappers.cc).

#include "binding/clients/client_conversion.h"
#include "binding/clients/plugin_support.h"
#include "binding/clients/werkzeug_calls.h"
#include "binding/conversion/convert.h"
#include "binding/entry.h"
#include "binding/method_wrappers.h"
#include "binding/names.h"
#include "binding/readers.h"

namespace varnitel::binding {
namespace {

// Turns a Python `track_client(client)` call into a set of wrapped methods, and a `record(...)`
// call into one recorded exchange, for Flask and for Django. Tracking checks the client's class
// first, then gives `wrap_client_methods` the coverage object, the name of the attribute that
// holds the request, a recorder and a table of methods. The recorders and the manual `record` end
// in the same `record_*_interaction` functions. The two Python types share the `PluginObject`
// layout and its lifecycle functions, and differ in their methods and class id.
constexpr const char* kClient[] = {"client"};
constexpr Signature kFlaskTrackSignature{"FlaskPlugin.track_client()", kClient, 1, {}, 0, false};
constexpr Signature kDjangoTrackSignature{"DjangoPlugin.track_client()", kClient, 1, {}, 0, false};
// The order here fixes the slots `record` reads: request 0, response 1, timestamp 2, elapsed 3.
constexpr const char* kRecordParams[] = {"request", "response", "timestamp", "elapsed"};
// The 1 makes only `request` required; a parameter left out reaches `record` as a null slot.
constexpr Signature kFlaskRecordSignature{"FlaskPlugin.record()", kRecordParams, 1, {}, 0, false};
constexpr Signature kDjangoRecordSignature{"DjangoPlugin.record()", kRecordParams, 1, {}, 0, false};

// `Py_TPFLAGS_HAVE_GC` obliges both types to supply a traverse function, which their slot tables
// do. Without `Py_TPFLAGS_BASETYPE`, Python code cannot subclass them.
constexpr unsigned kFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC;

// werkzeug's verb methods all call `open`, which follows redirects by
// calling `open` again through `resolve_redirect`. The hop wrapper goes in
// first: alone, it only passes calls through.
constexpr WrappedMethod kWerkzeugMethods[] = {
    {"resolve_redirect", WrapperKind::RedirectHop},
    {"open", WrapperKind::OutermostCall},
};
// Django's verb methods, `generic` and the redirects `follow=True` makes
// all send through `request`, one call per request, which hands its
// response to `check_exception` before it returns it.
constexpr WrappedMethod kDjangoMethods[] = {{"request", WrapperKind::EachCall},
                                            {"check_exception", WrapperKind::ViewRaised}};
// `AsyncClient.request` is a coroutine function and needs the async kind, while `check_exception`
// is a plain method on both clients and keeps the same one.
constexpr WrappedMethod kDjangoAsyncMethods[] = {{"request", WrapperKind::EachAsyncCall},
                                                 {"check_exception", WrapperKind::ViewRaised}};
// Where DEBUG_PROPAGATE_EXCEPTIONS is set, Django lets a view's exception
// out of the client's handler, before the client checks for one: the
// handler's call with the request it made counts that request.
constexpr WrappedMethod kDjangoHandlerCall[] = {{"get_response", WrapperKind::TransportRaised}};
// Django's base handler defines both `get_response` and `get_response_async`, so the table has to
// follow the kind of client, not whichever name the handler has.
constexpr WrappedMethod kDjangoAsyncHandlerCall[] = {{"get_response_async", WrapperKind::AsyncTransportRaised}};

// The null is the timestamp, the same value `record` passes when the caller gives none. `sent` is
// handed on because the body may have to be read from what that frame noted.
Result<void> flask_wrapper_recorder(PyObject* coverage, PyObject* request, PyObject* response, float elapsed,
                                    PyObject* sent) {
  return record_flask_interaction(coverage, request, response, nullptr, elapsed, sent);
}

// The unnamed last parameter is the `sent` frame, which Django recording does not use; it stays so
// that both recorders fit the same parameter of `wrap_client_methods`.
Result<void> django_wrapper_recorder(PyObject* coverage, PyObject* request, PyObject* response, float elapsed,
                                     PyObject*) {
  return record_django_interaction(coverage, request, response, nullptr, elapsed);
}

// The cast checks nothing, so callers run `borrow_self` on `self` first. The result is a borrowed
// reference.
PyObject* coverage_of(PyObject* self) { return reinterpret_cast<PluginObject*>(self)->coverage; }

// An `__instancecheck__` may raise, so there are three outcomes: an error, false and true. Callers
// test the result itself before its value.
Result<bool> instance_of(PyObject* object, PyObject* cls) {
  int result = PyObject_IsInstance(object, cls);
  if (result < 0) return python_error();
  return result == 1;
}

PyObject* flask_track_client(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_fast(kFlaskTrackSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::FlaskPlugin, "FlaskPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    PyObject* client = slots[0];
    auto client_class = import_attr("werkzeug.test", "Client");
    if (!client_class) return std::unexpected(std::move(client_class.error()));
    auto is_client = instance_of(client, client_class->get());
    if (!is_client) return std::unexpected(std::move(is_client.error()));
    if (!*is_client)
      return fail(Error::Kind::TypeError,
                  "Expected an instance of `werkzeug.test.Client` or its subclass (e.g., `flask.testing.FlaskClient`)");
    // Runs after the class check, so a wrong argument leaves werkzeug untouched, and before the
    // wrapping, so a failure here leaves the client unwrapped. Repeating it per client is fine:
    // `hook` leaves a hook it finds in place.
    VARNITEL_TRY(watch_werkzeug_requests());
    VARNITEL_TRY(
        wrap_client_methods(client, coverage_of(self), name<"request">(), flask_wrapper_recorder, kWerkzeugMethods));
    return Ref::borrow(client);
  });
}

PyObject* django_track_client(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_fast(kDjangoTrackSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::DjangoPlugin, "DjangoPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    PyObject* client = slots[0];
    auto async_class = import_attr("django.test", "AsyncClient");
    if (!async_class) return std::unexpected(std::move(async_class.error()));
    auto sync_class = import_attr("django.test", "Client");
    if (!sync_class) return std::unexpected(std::move(sync_class.error()));
    auto is_async = instance_of(client, async_class->get());
    if (!is_async) return std::unexpected(std::move(is_async.error()));
    // `AsyncClient` does not derive from `Client`, so each needs its own check. The sync check
    // serves only to reject other objects.
    if (!*is_async) {
      auto is_sync = instance_of(client, sync_class->get());
      if (!is_sync) return std::unexpected(std::move(is_sync.error()));
      if (!*is_sync)
        return fail(Error::Kind::TypeError,
                    "Expected an instance of `django.test.Client`, `django.test.AsyncClient`, or their subclasses");
    }
    // Django's test handlers leave the request on the response under one of these two names.
    PyObject* request_attr = *is_async ? name<"asgi_request">() : name<"wsgi_request">();
    VARNITEL_TRY(wrap_client_methods(client, coverage_of(self), request_attr, django_wrapper_recorder,
                                     *is_async ? std::span(kDjangoAsyncMethods) : std::span(kDjangoMethods)));
    // A client whose handler is not Django's own keeps it as it is.
    auto handler = attribute_if_present(client, name<"handler">());
    if (!handler) return std::unexpected(std::move(handler.error()));
    // A missing handler is no error: the client's own methods are wrapped by now, and only the
    // handler's call goes unwatched.
    if (!*handler) return Ref::borrow(client);
    std::span<const WrappedMethod> handler_call = *is_async ? kDjangoAsyncHandlerCall : kDjangoHandlerCall;
    PyObject* method_name = *is_async ? name<"get_response_async">() : name<"get_response">();
    if (method_name == nullptr) return python_error();
    auto method = attribute_if_present(handler->get(), method_name);
    if (!method) return std::unexpected(std::move(method.error()));
    if (*method)
      VARNITEL_TRY(
          wrap_client_methods(handler->get(), coverage_of(self), request_attr, django_wrapper_recorder, handler_call));
    return Ref::borrow(client);
  });
}

// One body serves both plugins: `Django` picks the signature, the class id and the recording
// function at compile time.
template <bool Django>
PyObject* record(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[4];
    VARNITEL_TRY(bind_fast(Django ? kDjangoRecordSignature : kFlaskRecordSignature, args, nargs, kwnames, slots));
    auto borrow = Django ? borrow_self<PluginObject>(self, ClassId::DjangoPlugin, "DjangoPlugin")
                         : borrow_self<PluginObject>(self, ClassId::FlaskPlugin, "FlaskPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // Stays 0 when `elapsed` is left out or None. For `record(req, None)`, slot 1 holds None and
    // slots 2 and 3 are null, so response and timestamp both go on as null with an elapsed of 0.
    float elapsed = 0.0f;
    if (slots[3] != nullptr && slots[3] != Py_None) {
      auto seconds = seconds_of(slots[3]);
      if (!seconds) return std::unexpected(for_argument(std::move(seconds.error()), "elapsed"));
      elapsed = *seconds;
    }
    PyObject* response = slots[1] == Py_None ? nullptr : slots[1];
    PyObject* timestamp = slots[2] == Py_None ? nullptr : slots[2];
    // The Flask call passes no `sent` frame, since a manual record has no tracked call behind it.
    if constexpr (Django)
      VARNITEL_TRY(record_django_interaction(coverage_of(self), slots[0], response, timestamp, elapsed));
    else
      VARNITEL_TRY(record_flask_interaction(coverage_of(self), slots[0], response, timestamp, elapsed));
    return none();
  });
}

// CPython takes `__text_signature__` from the part before `--`. Nothing ties this text to
// `kRecordParams`, so a change to one needs the same change in the other.
constexpr const char kRecordDoc[] = "record($self, request, response=None, timestamp=None, elapsed=None)\n--\n\n";

// The flags must match the C signature, here an argument array, a count and a tuple of keyword
// names; `method_cast` hides a mismatch from the compiler.
PyMethodDef flask_plugin_methods[] = {
    {"track_client", method_cast(flask_track_client), METH_FASTCALL | METH_KEYWORDS,
     "track_client($self, client)\n--\n\n"},
    {"record", method_cast(record<false>), METH_FASTCALL | METH_KEYWORDS, kRecordDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef django_plugin_methods[] = {
    {"track_client", method_cast(django_track_client), METH_FASTCALL | METH_KEYWORDS,
     "track_client($self, client)\n--\n\n"},
    {"record", method_cast(record<true>), METH_FASTCALL | METH_KEYWORDS, kRecordDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot flask_plugin_slots[] = {
    {Py_tp_doc, const_cast<char*>("FlaskPlugin(coverage)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(plugin_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plugin_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(plugin_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(plugin_clear)},
    {Py_tp_methods, flask_plugin_methods},
    {0, nullptr},
};

PyType_Slot django_plugin_slots[] = {
    {Py_tp_doc, const_cast<char*>("DjangoPlugin(coverage)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(plugin_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plugin_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(plugin_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(plugin_clear)},
    {Py_tp_methods, django_plugin_methods},
    {0, nullptr},
};

}  // namespace

// The part before the last dot becomes `__module__`, so the class prints as a builtin would. The
// size must stay that of `PluginObject`, which the methods cast `self` to.
PyType_Spec flask_plugin_spec = {"builtins.FlaskPlugin", sizeof(PluginObject), 0, kFlags, flask_plugin_slots};
PyType_Spec django_plugin_spec = {"builtins.DjangoPlugin", sizeof(PluginObject), 0, kFlags, django_plugin_slots};

}  // namespace varnitel::binding

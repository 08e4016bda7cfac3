// The httpx integration: `HttpxPlugin` installs a response event hook in a
// `Client` (`SyncResponseHook`) or an `AsyncClient` (`AsyncResponseHook`,
// whose result httpx awaits: the `AsyncResponseHookAwaitable` does the
// hook's work on its first `__next__`). The hook runs before httpx reads
// the body, so an open response is recorded when the client closes it
// (`record_httpx_when_closed`). Both "httpx2" and "httpx" are searched for
// the client classes.

#include "binding/clients/client_conversion.h"
#include "binding/clients/httpx_exchange.h"
#include "binding/clients/plugin_support.h"
#include "binding/entry.h"
#include "binding/method_wrappers.h"
#include "binding/names.h"
#include "binding/readers.h"

namespace varnitel::binding {
namespace {

// Each Signature pairs the name for error messages with its parameter names and how many of them
// must be given: one of one here, one of three for record(), four of four for the awaitable.
constexpr const char* kClient[] = {"client"};
constexpr Signature kTrackClientSignature{"HttpxPlugin.track_client()", kClient, 1, {}, 0, false};
constexpr const char* kRecordParams[] = {"request", "response", "timestamp"};
// Only `request` is required: `response` and `timestamp` may be left out, as the method table's
// text signature also says.
constexpr Signature kRecordSignature{"HttpxPlugin.record()", kRecordParams, 1, {}, 0, false};
constexpr const char* kResponse[] = {"response"};
constexpr Signature kSyncCallSignature{"SyncResponseHook.__call__()", kResponse, 1, {}, 0, false};
constexpr Signature kAsyncCallSignature{"AsyncResponseHook.__call__()", kResponse, 1, {}, 0, false};
constexpr const char* kAwaitableParams[] = {"coverage", "request", "response", "result"};
constexpr Signature kAwaitableNewSignature{"AsyncResponseHookAwaitable.__new__()", kAwaitableParams, 4, {}, 0, false};

// The one method through which a client hands each request to its
// transport: what the transport raises never reaches the response hooks.
constexpr WrappedMethod kSyncTransportCall[] = {{"_send_single_request", WrapperKind::TransportRaised}};
// An async client's call only hands back an awaitable, and the transport's exception appears when
// that is awaited, so it needs a wrapper kind of its own.
constexpr WrappedMethod kAsyncTransportCall[] = {{"_send_single_request", WrapperKind::AsyncTransportRaised}};

// Py_TPFLAGS_HAVE_GC obliges every type built with these flags to supply traverse and clear, and
// to untrack itself in dealloc. Instantiation from Python stays allowed, so each slot table below
// also has a Py_tp_new.
constexpr unsigned kFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC;

// Lets an explicit None mean the same as an omitted argument. The pointer stays borrowed, and a
// null passes through unchanged.
PyObject* none_to_null(PyObject* value) { return value == Py_None ? nullptr : value; }

// The cast is unchecked: callers first go through borrow_self with the class they expect. The
// reference returned is borrowed from the plugin or hook.
PyObject* coverage_of(PyObject* self) { return reinterpret_cast<PluginObject*>(self)->coverage; }

// Which client classes `client` is an instance of, searching both modules.
Result<std::pair<bool, bool>> client_kind(PyObject* client) {
  // The flags are independent, so a class deriving from both client classes sets both;
  // track_client then treats it as asynchronous.
  bool sync = false, async = false;
  for (const char* module_name : {"httpx2", "httpx"}) {
    Ref module = Ref::steal(PyImport_ImportModule(module_name));
    if (!module) {
      // Either package may be absent. The import error has to be cleared before the next Python
      // call, which must not run with an exception set.
      PyErr_Clear();
      continue;
    }
    for (auto [flag, attribute] : {std::pair{&sync, "Client"}, std::pair{&async, "AsyncClient"}}) {
      // A match from the first module is kept. Without this, an httpx2 `Client` would set `sync`
      // to true in the first pass and have it overwritten with false when compared with httpx's
      // `Client`.
      if (*flag) continue;
      Ref cls = Ref::steal(PyObject_GetAttrString(module.get(), attribute));
      // A module that imports but lacks the class is an error, unlike one that cannot be imported,
      // which is skipped.
      if (!cls) return python_error();
      int is_instance = PyObject_IsInstance(client, cls.get());
      // The check can run Python code (`__instancecheck__`), so it has a third outcome, -1, with
      // an exception set.
      if (is_instance < 0) return python_error();
      *flag = is_instance == 1;
    }
  }
  return std::pair(sync, async);
}

// Installs two things on the client: a response hook for exchanges that get an answer, and method
// wrappers for requests whose sending raises, which no response hook sees. The same client is
// returned, as a new reference.
PyObject* track_client(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_fast(kTrackClientSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::HttpxPlugin, "HttpxPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    PyObject* client = slots[0];
    auto kind = client_kind(client);
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto [sync, async] = *kind;
    if (!sync && !async)
      return fail(Error::Kind::TypeError, "Expected a `Client` or `AsyncClient` instance from `httpx2` or `httpx`");
    // The dictionary and its list of response hooks are both checked before a hook object is made,
    // so a client with hooks of another shape fails before anything is installed.
    auto hooks = get_attr(client, name<"event_hooks">());
    if (!hooks) return std::unexpected(std::move(hooks.error()));
    if (!PyDict_Check(hooks->get())) return fail(Error::Kind::TypeError, "Client event_hooks must be a dictionary");
    auto list = response_hook_list(hooks->get(), "Client response hooks must be a list");
    if (!list) return std::unexpected(std::move(list.error()));
    // The hook shares this plugin's coverage map, so whatever it records lands there. Its class
    // must suit the client: httpx awaits what an AsyncClient's hook returns and ignores what a
    // Client's hook returns.
    auto hook = new_plugin_object(async ? ClassId::AsyncResponseHook : ClassId::SyncResponseHook, coverage_of(self));
    if (!hook) return hook;
    VARNITEL_TRY(install_response_hook(hooks->get(), list->get(), hook->get()));
    // A client without the method (another httpx than the ones known here)
    // keeps its hooks, and a request whose application raised counts
    // nothing there.
    auto transport_call = attribute_if_present(client, name<"_send_single_request">());
    if (!transport_call) return std::unexpected(std::move(transport_call.error()));
    // An empty reference means the attribute is absent, while a lookup that failed was already
    // returned as an error above.
    if (*transport_call)
      VARNITEL_TRY(wrap_client_methods(client, coverage_of(self), name<"request">(), record_httpx_raised,
                                       async ? kAsyncTransportCall : kSyncTransportCall));
    return Ref::borrow(client);
  });
}

// The explicit path: a failure here is raised to the caller, whereas the response hooks turn a
// failure to record into a warning.
PyObject* record(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[3];
    VARNITEL_TRY(bind_fast(kRecordSignature, args, nargs, kwnames, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::HttpxPlugin, "HttpxPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    VARNITEL_TRY(record_httpx_interaction(coverage_of(self), slots[0], none_to_null(slots[1]),
                                          none_to_null(slots[2])));
    return none();
  });
}

// One body serves both factory methods, with the hook's class fixed at compile time by the method
// table. Each call makes a new hook on the plugin's own coverage map.
template <ClassId Hook>
PyObject* hook_factory(PyObject* self, PyObject*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = borrow_self<PluginObject>(self, ClassId::HttpxPlugin, "HttpxPlugin");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return new_plugin_object(Hook, coverage_of(self));
  });
}

PyObject* sync_hook_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_tuple(kSyncCallSignature, args, kwargs, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::SyncResponseHook, "SyncResponseHook");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // The lambda is called on the spot so that both steps, finding the request and recording, give
    // one result to turn into a warning. Binding and borrowing stay outside it, so calling the
    // hook wrongly still raises.
    VARNITEL_TRY(recorded_or_warned([&]() -> Result<void> {
      auto request = get_attr(slots[0], name<"request">());
      // httpx raises from `request` when none was attached to the response.
      if (!request) return std::unexpected(std::move(request.error()));
      return record_httpx_when_closed(coverage_of(self), request->get(), slots[0], false);
    }()));
    return none();
  });
}

// Takes a new reference to each object. `request` may be null, which tells awaitable_next to look
// it up on the response.
Result<Ref> new_hook_awaitable(PyTypeObject* type, PyObject* coverage, PyObject* request, PyObject* response,
                               PyObject* result) {
  Ref object = Ref::steal(type->tp_alloc(type, 0));
  if (!object) return python_error();
  auto* awaitable = reinterpret_cast<HookAwaitableObject*>(object.get());
  awaitable->coverage = Ref::borrow(coverage).release();
  awaitable->request = Ref::borrow(request).release();
  awaitable->response = Ref::borrow(response).release();
  awaitable->result = Ref::borrow(result).release();
  // tp_alloc returns zeroed memory and runs no C++ constructor, so the flag is constructed in
  // place.
  new (&awaitable->borrow) BorrowFlag(0);
  return object;
}

// Records nothing itself: it only packs the coverage map and the response into an awaitable, and a
// result that is never awaited leaves the exchange unrecorded by this hook.
PyObject* async_hook_call(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_tuple(kAsyncCallSignature, args, kwargs, slots));
    auto borrow = borrow_self<PluginObject>(self, ClassId::AsyncResponseHook, "AsyncResponseHook");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    auto type = class_type_or_panic(ClassId::AsyncResponseHookAwaitable);
    if (!type) return std::unexpected(std::move(type.error()));
    // The request is found when awaited, where a failure to find it is a
    // warning like any other failure to record.
    return new_hook_awaitable(*type, coverage_of(self), nullptr, slots[0], Py_None);
  });
}

PyObject* awaitable_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[4];
    VARNITEL_TRY(bind_tuple(kAwaitableNewSignature, args, kwargs, slots));
    // The constructor can be called from Python with any object, and the recording later uses this
    // one as a coverage map, so its class is checked here.
    auto is_map = is_instance_of(slots[0], ClassId::CoverageMap);
    if (!is_map) return std::unexpected(std::move(is_map.error()));
    if (!*is_map) return std::unexpected(for_argument(not_instance(slots[0], "CoverageMap"), "coverage"));
    return new_hook_awaitable(type, slots[0], slots[1], slots[2], slots[3]);
  });
}

// Serves as both `__await__` and `__iter__`: the object is its own iterator, and awaiting it leads
// straight to awaitable_next.
PyObject* awaitable_self(PyObject* self) { return Py_NewRef(self); }

// Records once: the first call takes the pending references and leaves the
// object done, whatever the recording's outcome; later calls return the
// object itself. A failure to record is a warning, as in the hooks.
PyObject* awaitable_next(PyObject* self) {
  return entry([&]() -> Result<Ref> {
    auto* awaitable = reinterpret_cast<HookAwaitableObject*>(self);
    // Held through the recording, which calls Python code that could step this same object again.
    auto borrow = ExclusiveBorrow::take(awaitable->borrow);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    // A null `coverage` is the mark of a finished object; awaitable_clear leaves the same state.
    if (awaitable->coverage == nullptr) return Ref::borrow(self);
    // The fields are emptied before any Python code runs, and the locals now own the references,
    // so they are released on every way out.
    Ref coverage = Ref::steal(std::exchange(awaitable->coverage, nullptr));
    Ref request = Ref::steal(std::exchange(awaitable->request, nullptr));
    Ref response = Ref::steal(std::exchange(awaitable->response, nullptr));
    Ref result = Ref::steal(std::exchange(awaitable->result, nullptr));
    VARNITEL_TRY(recorded_or_warned([&]() -> Result<void> {
      if (!request) {
        auto found = get_attr(response.get(), name<"request">());
        if (!found) return std::unexpected(std::move(found.error()));
        request = std::move(*found);
      }
      return record_httpx_when_closed(coverage.get(), request.get(), response.get(), true);
    }()));
    // An await takes its value from StopIteration, so raising it on the first step ends the await
    // without suspending. An awaitable built with result 5 evaluates to 5; the hook's own gives
    // None.
    raise_stop_iteration(result.get());
    // Carries the StopIteration just set out through entry; it is the normal end here, not a
    // failure.
    return python_error();
  });
}

// An instance of a heap type owns a reference to its type, so the type is visited too. Py_VISIT
// skips null fields, as after the recording or where no request was given.
int awaitable_traverse(PyObject* self, visitproc visit, void* arg) {
  auto* awaitable = reinterpret_cast<HookAwaitableObject*>(self);
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(awaitable->coverage);
  Py_VISIT(awaitable->request);
  Py_VISIT(awaitable->response);
  Py_VISIT(awaitable->result);
  return 0;
}

// Run by the collector to break cycles and by awaitable_dealloc. Py_CLEAR nulls each field before
// dropping its reference, so code run by that release never sees a dangling pointer.
int awaitable_clear(PyObject* self) {
  auto* awaitable = reinterpret_cast<HookAwaitableObject*>(self);
  Py_CLEAR(awaitable->coverage);
  Py_CLEAR(awaitable->request);
  Py_CLEAR(awaitable->response);
  Py_CLEAR(awaitable->result);
  return 0;
}

// The order matters: the type is read while the object exists, the collector lets go before the
// fields are emptied, and the type's reference, taken by tp_alloc, is dropped only after tp_free
// has used the type.
void awaitable_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  awaitable_clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// The part of each doc string before the "--" line is what Python exposes as the signature, so it
// must be kept in step with the Signature constants above.
PyMethodDef httpx_plugin_methods[] = {
    {"track_client", method_cast(track_client), METH_FASTCALL | METH_KEYWORDS, "track_client($self, client)\n--\n\n"},
    {"record", method_cast(record), METH_FASTCALL | METH_KEYWORDS,
     "record($self, request, response=None, timestamp=None)\n--\n\n"},
    {"response_hook", hook_factory<ClassId::SyncResponseHook>, METH_NOARGS, "response_hook($self)\n--\n\n"},
    // The asynchronous hook, so that an AsyncClient can await it.
    {"async_response_hook", hook_factory<ClassId::AsyncResponseHook>, METH_NOARGS,
     "async_response_hook($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// The plugin and both hooks share the PluginObject layout, and with it the same new, dealloc,
// traverse and clear; the hooks differ by having Py_tp_call in place of methods.
PyType_Slot httpx_plugin_slots[] = {
    {Py_tp_doc, const_cast<char*>("HttpxPlugin(coverage)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(plugin_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plugin_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(plugin_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(plugin_clear)},
    {Py_tp_methods, httpx_plugin_methods},
    {0, nullptr},
};

PyType_Slot sync_hook_slots[] = {
    {Py_tp_doc, const_cast<char*>("SyncResponseHook(coverage)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(plugin_new)},
    {Py_tp_call, reinterpret_cast<void*>(sync_hook_call)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plugin_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(plugin_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(plugin_clear)},
    {0, nullptr},
};

PyType_Slot async_hook_slots[] = {
    {Py_tp_doc, const_cast<char*>("AsyncResponseHook(coverage)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(plugin_new)},
    {Py_tp_call, reinterpret_cast<void*>(async_hook_call)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plugin_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(plugin_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(plugin_clear)},
    {0, nullptr},
};

// The awaitable has its own layout with four references, so it cannot use the plugin functions for
// construction and collection.
PyType_Slot awaitable_slots[] = {
    {Py_tp_doc, const_cast<char*>("AsyncResponseHookAwaitable(coverage, request, response, result)\n--\n\n")},
    {Py_tp_new, reinterpret_cast<void*>(awaitable_new)},
    {Py_am_await, reinterpret_cast<void*>(awaitable_self)},
    {Py_tp_iter, reinterpret_cast<void*>(awaitable_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(awaitable_next)},
    {Py_tp_dealloc, reinterpret_cast<void*>(awaitable_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(awaitable_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(awaitable_clear)},
    {0, nullptr},
};

}  // namespace

// The size given must be that of the struct the slot functions cast to, since tp_alloc allocates
// by it. The text before the last dot becomes the class's `__module__`.
PyType_Spec httpx_plugin_spec = {"builtins.HttpxPlugin", sizeof(PluginObject), 0, kFlags, httpx_plugin_slots};
PyType_Spec sync_response_hook_spec = {"builtins.SyncResponseHook", sizeof(PluginObject), 0, kFlags,
                                       sync_hook_slots};
PyType_Spec async_response_hook_spec = {"builtins.AsyncResponseHook", sizeof(PluginObject), 0, kFlags,
                                        async_hook_slots};
PyType_Spec async_response_hook_awaitable_spec = {"builtins.AsyncResponseHookAwaitable",
                                                  sizeof(HookAwaitableObject), 0, kFlags, awaitable_slots};

}  // namespace varnitel::binding

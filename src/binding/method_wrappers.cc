// `MethodWrapper`, `AsyncMethodWrapper` and `AsyncMethodCallAwaitable`.
//
// A wrapper calls the method it replaced, times the call on the monotonic
// clock, finds the request object on the response and records the pair.
// The asynchronous wrapper returns an awaitable that drives the client's
// coroutine step by step (send, throw, __next__) and records when the
// coroutine returns, so the measured time includes the awaiting. A
// transport's call (httpx's) records only the request it was handed, and
// only when the call raises: its responses are the client's hooks'.
//
// Recording never fails the user's call: what cannot be recorded becomes a
// CoverageWarning (recorded_or_warned), and the response is returned.

#include "binding/method_wrappers.h"

#include <structmember.h>  // PyMemberDef, T_PYSSIZET

#include <atomic>   // std::atomic
#include <utility>  // std::move

#include "binding/clients/client_conversion.h"
#include "binding/clients/plugin_support.h"
#include "binding/clients/werkzeug_calls.h"
#include "binding/entry.h"
#include "binding/names.h"
#include "binding/readers.h"

namespace varnitel::binding {
namespace {

constexpr const char kMethodWrapperDoc[] = "Shared method wrapper for test client integrations (Django, Flask, etc.)";
constexpr const char kAsyncMethodWrapperDoc[] =
    "Async counterpart to `MethodWrapper`. When called, creates the underlying\n"
    "coroutine and wraps it in `AsyncMethodCallAwaitable`.";
constexpr const char kAwaitableDoc[] =
    "Awaitable that delegates to the underlying async client coroutine, then records\n"
    "coverage when the coroutine completes (a transport's call: when it raises).";

constexpr const char* kValue[] = {"value"};
constexpr Signature kSendSignature{"AsyncMethodCallAwaitable.send()", kValue, 1, {}, 0, false};
// A coroutine's `throw(typ[, val[, tb]])`: the exception, or its class with
// a value and a traceback.
constexpr const char* kExc[] = {"typ", "val", "tb"};
constexpr Signature kThrowSignature{"AsyncMethodCallAwaitable.throw()", kExc, 1, {}, 0, false};

constexpr unsigned kFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC |
                            Py_TPFLAGS_DISALLOW_INSTANTIATION;
constexpr unsigned kWrapperFlags = kFlags | Py_TPFLAGS_HAVE_VECTORCALL;

MethodWrapperObject* as_wrapper(PyObject* self) { return reinterpret_cast<MethodWrapperObject*>(self); }
MethodCallAwaitableObject* as_call(PyObject* self) { return reinterpret_cast<MethodCallAwaitableObject*>(self); }

// --- outermost calls ---------------------------------------------------------

// The innermost frame of `tracking` among the running calls, or nullptr.
CallFrame* frame_of(std::uint64_t tracking, const RunningCalls& running) {
  for (CallFrame* at = running.innermost; at != nullptr; at = outer_call(*at))
    if (at->tracking == tracking) return at;
  return nullptr;
}

std::uint64_t new_tracking() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

PyObject* wrapper_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
PyObject* outermost_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
PyObject* redirect_hop_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
PyObject* view_raised_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
PyObject* async_wrapper_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);
PyObject* transport_raised_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames);

vectorcallfunc vectorcall_of(WrapperKind kind) {
  switch (kind) {
    case WrapperKind::EachCall:
      return wrapper_vectorcall;
    case WrapperKind::EachAsyncCall:
    case WrapperKind::AsyncTransportRaised:
      return async_wrapper_vectorcall;
    case WrapperKind::TransportRaised:
      return transport_raised_vectorcall;
    case WrapperKind::OutermostCall:
      return outermost_vectorcall;
    case WrapperKind::RedirectHop:
      return redirect_hop_vectorcall;
    case WrapperKind::ViewRaised:
      return view_raised_vectorcall;
  }
  return wrapper_vectorcall;
}

Result<Ref> new_wrapper(WrapperKind kind, PyObject* coverage, PyObject* wrapped, PyObject* request_attr,
                        WrapperRecorder recorder, std::uint64_t tracking) {
  bool async = kind == WrapperKind::EachAsyncCall || kind == WrapperKind::AsyncTransportRaised;
  auto type = class_type_or_panic(async ? ClassId::AsyncMethodWrapper : ClassId::MethodWrapper);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref object = Ref::steal((*type)->tp_alloc(*type, 0));
  if (!object) return python_error();
  MethodWrapperObject* wrapper = as_wrapper(object.get());
  wrapper->vectorcall = vectorcall_of(kind);
  wrapper->coverage = Ref::borrow(coverage).release();
  wrapper->wrapped = Ref::borrow(wrapped).release();
  wrapper->request_attr = request_attr;
  wrapper->recorder = recorder;
  wrapper->tracking = tracking;
  wrapper->records_raised = kind == WrapperKind::AsyncTransportRaised;
  new (&wrapper->borrow) BorrowFlag(0);
  return object;
}

// The request on the response, then the recorder; a failure is warned of.
Result<void> record_response(PyObject* coverage, PyObject* request_attr, WrapperRecorder recorder,
                             PyObject* response, float elapsed, PyObject* sent = nullptr) {
  Ref request = Ref::steal(PyObject_GetAttr(response, request_attr));
  if (!request) return recorded_or_warned(python_error());
  return recorded_or_warned(recorder(coverage, request.get(), response, elapsed, sent));
}

Result<Ref> call_wrapped(MethodWrapperObject* wrapper, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  Ref result = Ref::steal(PyObject_Vectorcall(wrapper->wrapped, args, nargsf, kwnames));
  if (!result) return python_error();
  return result;
}

// The response of a call, recorded with the time since `since`.
Result<Ref> recorded(MethodWrapperObject* wrapper, Result<Ref> response, const timespec& since,
                     PyObject* sent = nullptr) {
  if (!response) return response;
  float elapsed = elapsed_seconds(since, monotonic_now());
  VARNITEL_TRY(
      record_response(wrapper->coverage, wrapper->request_attr, wrapper->recorder, response->get(), elapsed, sent));
  return response;
}

// The entry of a wrapper's call: `body(wrapper)` under a shared borrow.
// A vectorcall's `self` is the wrapper whose class's slot it was read
// from (the classes have no subclasses), so its class needs no check.
template <class Body>
PyObject* wrapper_entry(PyObject* self, Body&& body) {
  return entry([&]() -> Result<Ref> {
    auto borrow = SharedBorrow::take(as_wrapper(self)->borrow);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return body(as_wrapper(self));
  });
}

PyObject* wrapper_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return wrapper_entry(self, [&](MethodWrapperObject* wrapper) {
    timespec start = monotonic_now();
    return recorded(wrapper, call_wrapped(wrapper, args, nargsf, kwnames), start);
  });
}

// The request of a call whose application raised (`request_of()`),
// recorded without a response by `recorder`, handed `sent` (a transport's
// recorder is handed the exception itself there, to tell an application's
// from the transport's own); the exception passes on
// unchanged (the same object, its own traceback). Only a warning an error
// filter raises for the recording takes its place, with the application's
// exception as its context, as for a request that returned; any other
// failure to record is warned of.
template <class RequestOf>
[[gnu::noinline]] void record_raised(PyObject* coverage, WrapperRecorder recorder, RequestOf&& request_of,
                                     PyObject* sent = nullptr, bool transport = false) {
  Ref raised = Ref::steal(PyErr_GetRaisedException());
  PyObject* handed = transport ? raised.get() : sent;
  raise_after_recording(std::move(raised), recorded_or_warned([&]() -> Result<void> {
                          Result<Ref> request = request_of();
                          if (!request) return std::unexpected(std::move(request.error()));
                          return recorder(coverage, request->get(), nullptr, 0.0f, handed);
                        }()));
}

// A response the application gave that the client raised on instead of
// returning it (werkzeug's redirect loop): it counts, and the client's
// exception goes on as record_raised lets an application's.
[[gnu::noinline]] void record_unreturned(MethodWrapperObject* wrapper, PyObject* response, const timespec& since,
                                         PyObject* sent) {
  Ref raised = Ref::steal(PyErr_GetRaisedException());
  float elapsed = elapsed_seconds(since, monotonic_now());
  raise_after_recording(std::move(raised), record_response(wrapper->coverage, wrapper->request_attr,
                                                           wrapper->recorder, response, elapsed, sent));
}

PyObject* outermost_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return wrapper_entry(self, [&](MethodWrapperObject* wrapper) -> Result<Ref> {
    timespec start = monotonic_now();
    RunningCalls running;
    if (running_calls(running) < 0) return python_error();
    // A redirect the call under way follows: that call records it. While
    // the application answers, a call is a request of the application's own.
    CallFrame* under_way = frame_of(wrapper->tracking, running);
    if (under_way != nullptr && under_way->serving == nullptr) return call_wrapped(wrapper, args, nargsf, kwnames);
    auto made = new_call_frame(wrapper->tracking, start, running);
    if (!made) return std::unexpected(std::move(made.error()));
    CallFrame* frame = reinterpret_cast<CallFrame*>(made->get());
    struct Ending {
      CallFrame* frame;
      ~Ending() { end_call_frame(*frame); }
    } ending{frame};
    auto response = call_in_frame(running, made->get(), wrapper->wrapped, args, nargsf, kwnames);
    if (!response) {
      PyObject* sent = frame->sent;
      if (sent != nullptr && reinterpret_cast<CallFrame*>(sent)->failed != nullptr)
        record_raised(wrapper->coverage, wrapper->recorder, [&] { return failed_request(sent); });
      else if (frame->hop != nullptr)
        record_unreturned(wrapper, frame->hop, frame->mark, sent);
      return response;
    }
    return recorded(wrapper, std::move(response), frame->mark, frame->sent);
  });
}

// The first positional argument, or the one given as `keyword`: the
// response a redirect hop or an exception check is handed, the request a
// transport's call is.
PyObject* first_argument(PyObject* const* args, size_t nargsf, PyObject* kwnames, const char* keyword) {
  Py_ssize_t positional = PyVectorcall_NARGS(nargsf);
  if (positional > 0) return args[0];
  Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t i = 0; i < keywords; ++i)
    if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, i), keyword) == 0) return args[i];
  return nullptr;
}

PyObject* redirect_hop_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return wrapper_entry(self, [&](MethodWrapperObject* wrapper) -> Result<Ref> {
    RunningCalls running;
    if (running_calls(running) < 0) return python_error();
    // Outside a tracked call, or from inside the application, the request
    // that follows is an outermost call of its own and records itself; the
    // response handed over is one recorded already.
    PyObject* response = first_argument(args, nargsf, kwnames, "response");
    CallFrame* frame = frame_of(wrapper->tracking, running);
    const bool followed = frame != nullptr && frame->serving == nullptr;
    if (followed && response != nullptr) {
      Py_CLEAR(frame->hop);
      float elapsed = elapsed_seconds(frame->mark, monotonic_now());
      VARNITEL_TRY(record_response(wrapper->coverage, wrapper->request_attr, wrapper->recorder, response, elapsed,
                                   frame->sent));
      frame->mark = monotonic_now();
    }
    auto next = call_wrapped(wrapper, args, nargsf, kwnames);
    if (next && followed) Py_XSETREF(frame->hop, Py_NewRef(next->get()));
    return next;
  });
}

// The test client raises what the view raised (as a test that expects it
// wants), so the response it made never reaches the user, nor the request
// wrapper: the request counts here, without a response, and the exception
// goes on as record_raised lets it.
PyObject* view_raised_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return wrapper_entry(self, [&](MethodWrapperObject* wrapper) -> Result<Ref> {
    auto result = call_wrapped(wrapper, args, nargsf, kwnames);
    PyObject* response = first_argument(args, nargsf, kwnames, "response");
    if (result || response == nullptr) return result;
    record_raised(wrapper->coverage, wrapper->recorder, [&]() -> Result<Ref> {
      Ref request = Ref::steal(PyObject_GetAttr(response, wrapper->request_attr));
      if (!request) return python_error();
      return request;
    });
    return python_error();
  });
}

// A transport passes on what the application it runs raised, and the
// client's response hooks never see the request: it counts here.
PyObject* transport_raised_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return wrapper_entry(self, [&](MethodWrapperObject* wrapper) -> Result<Ref> {
    auto result = call_wrapped(wrapper, args, nargsf, kwnames);
    PyObject* request = first_argument(args, nargsf, kwnames, "request");
    if (result || request == nullptr) return result;
    record_raised(wrapper->coverage, wrapper->recorder, [&] { return Result<Ref>(Ref::borrow(request)); }, nullptr,
                  true);
    return python_error();
  });
}

PyObject* async_wrapper_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  return wrapper_entry(self, [&](MethodWrapperObject* wrapper) -> Result<Ref> {
    timespec start = monotonic_now();
    Ref coroutine = Ref::steal(PyObject_Vectorcall(wrapper->wrapped, args, nargsf, kwnames));
    if (!coroutine) return python_error();
    auto type = class_type_or_panic(ClassId::AsyncMethodCallAwaitable);
    if (!type) return std::unexpected(std::move(type.error()));
    Ref object = Ref::steal((*type)->tp_alloc(*type, 0));
    if (!object) return python_error();
    MethodCallAwaitableObject* call = as_call(object.get());
    call->coroutine = coroutine.release();
    call->start = start;
    call->coverage = Ref::borrow(wrapper->coverage).release();
    call->request_attr = wrapper->request_attr;
    call->recorder = wrapper->recorder;
    PyObject* request = wrapper->records_raised ? first_argument(args, nargsf, kwnames, "request") : nullptr;
    call->records_raised = wrapper->records_raised;
    call->request = request != nullptr ? Ref::borrow(request).release() : nullptr;
    new (&call->borrow) BorrowFlag(0);
    return object;
  });
}

template <ClassId Id>
PyObject* wrapped_name(PyObject* self, void*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = borrow_self<MethodWrapperObject>(self, Id, "MethodWrapper");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return get_attr(as_wrapper(self)->wrapped, name<"__name__">());
  });
}

template <ClassId Id>
PyObject* wrapped_itself(PyObject* self, void*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = borrow_self<MethodWrapperObject>(self, Id, "MethodWrapper");
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    return Ref::borrow(as_wrapper(self)->wrapped);
  });
}

// An instance's `__doc__` is the wrapped method's. The class keeps its own
// docstring, which the interpreter stores under the same name in the class
// dict, where a getter would be shadowed; so the instance lookup is
// intercepted here.
PyObject* wrapper_getattro(PyObject* self, PyObject* attribute) {
  PyObject* doc = name<"__doc__">();
  if (doc == nullptr) return nullptr;
  if (PyUnicode_Check(attribute) && PyUnicode_Compare(attribute, doc) == 0)
    return entry([&]() -> Result<Ref> {
      auto borrow = SharedBorrow::take(as_wrapper(self)->borrow);
      if (!borrow) return std::unexpected(std::move(borrow.error()));
      return get_attr(as_wrapper(self)->wrapped, doc);
    });
  return PyObject_GenericGetAttr(self, attribute);
}

int wrapper_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(as_wrapper(self)->coverage);
  Py_VISIT(as_wrapper(self)->wrapped);
  return 0;
}

int wrapper_clear(PyObject* self) {
  Py_CLEAR(as_wrapper(self)->coverage);
  Py_CLEAR(as_wrapper(self)->wrapped);
  return 0;
}

void wrapper_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  wrapper_clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// --- AsyncMethodCallAwaitable ------------------------------------------------

// The coroutine returned: record its response, then end this awaitable
// with the same value. The current exception is the StopIteration.
Result<Ref> finish_async_call(PyObject* self) {
  Ref stop = Ref::steal(PyErr_GetRaisedException());
  auto response = get_attr(stop.get(), name<"value">());
  if (!response) return std::unexpected(std::move(response.error()));
  MethodCallAwaitableObject* call = as_call(self);
  float elapsed = elapsed_seconds(call->start, monotonic_now());
  VARNITEL_TRY(record_response(call->coverage, call->request_attr, call->recorder, response->get(), elapsed));
  raise_stop_iteration(response->get());
  return python_error();
}

// One driving step: `coroutine.send(value)` or `coroutine.throw(exc)`.
Result<Ref> drive(PyObject* self, PyObject* method, PyObject* argument, PyObject* value = nullptr,
                  PyObject* traceback = nullptr) {
  if (method == nullptr) return python_error();
  auto borrow = SharedBorrow::take(as_call(self)->borrow);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  PyObject* coroutine = as_call(self)->coroutine;
  if (coroutine == nullptr) return fail(Error::Kind::RuntimeError, "the awaited call is gone");
  Ref yielded = Ref::steal(
      value == nullptr && traceback == nullptr
          ? PyObject_CallMethodOneArg(coroutine, method, argument)
          : PyObject_CallMethodObjArgs(coroutine, method, argument, value != nullptr ? value : Py_None,
                                       traceback, nullptr));
  if (yielded) return yielded;
  MethodCallAwaitableObject* call = as_call(self);
  if (call->records_raised) {
    // A transport's call: its response is the response hooks'; what it
    // raised counts here, once.
    Ref request = Ref::steal(std::exchange(call->request, nullptr));
    if (request && !PyErr_ExceptionMatches(PyExc_StopIteration))
      record_raised(call->coverage, call->recorder, [&] { return Result<Ref>(std::move(request)); }, nullptr, true);
    return python_error();
  }
  if (PyErr_ExceptionMatches(PyExc_StopIteration)) return finish_async_call(self);
  return python_error();
}

PyObject* call_next(PyObject* self) {
  return entry([&]() -> Result<Ref> { return drive(self, name<"send">(), Py_None); });
}

PyObject* call_send(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[1];
    VARNITEL_TRY(bind_fast(kSendSignature, args, nargs, kwnames, slots));
    return drive(self, name<"send">(), slots[0]);
  });
}

PyObject* call_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    PyObject* slots[3];
    VARNITEL_TRY(bind_fast(kThrowSignature, args, nargs, kwnames, slots));
    return drive(self, name<"throw">(), slots[0], slots[1], slots[2]);
  });
}

// Closing the call closes its coroutine: with `send` and `throw`, what
// makes it a `collections.abc.Coroutine`, which `asyncio.run` and
// `create_task` take as one.
PyObject* call_close(PyObject* self, PyObject*) {
  return entry([&]() -> Result<Ref> {
    auto borrow = SharedBorrow::take(as_call(self)->borrow);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    PyObject* coroutine = as_call(self)->coroutine;
    if (coroutine == nullptr) return none();
    return call_method(coroutine, name<"close">());
  });
}

PyObject* call_self(PyObject* self) { return Py_NewRef(self); }

int call_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(as_call(self)->coroutine);
  Py_VISIT(as_call(self)->coverage);
  Py_VISIT(as_call(self)->request);
  return 0;
}

int call_clear(PyObject* self) {
  Py_CLEAR(as_call(self)->coroutine);
  Py_CLEAR(as_call(self)->coverage);
  Py_CLEAR(as_call(self)->request);
  return 0;
}

void call_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  call_clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyMemberDef wrapper_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(MethodWrapperObject, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef method_wrapper_getters[] = {
    {"__name__", wrapped_name<ClassId::MethodWrapper>, nullptr, nullptr, nullptr},
    {"__wrapped__", wrapped_itself<ClassId::MethodWrapper>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef async_method_wrapper_getters[] = {
    {"__name__", wrapped_name<ClassId::AsyncMethodWrapper>, nullptr, nullptr, nullptr},
    {"__wrapped__", wrapped_itself<ClassId::AsyncMethodWrapper>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot method_wrapper_slots[] = {
    {Py_tp_doc, const_cast<char*>(kMethodWrapperDoc)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_members, wrapper_members},
    {Py_tp_getattro, reinterpret_cast<void*>(wrapper_getattro)},
    {Py_tp_getset, method_wrapper_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(wrapper_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(wrapper_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(wrapper_clear)},
    {0, nullptr},
};

PyType_Slot async_method_wrapper_slots[] = {
    {Py_tp_doc, const_cast<char*>(kAsyncMethodWrapperDoc)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_members, wrapper_members},
    {Py_tp_getattro, reinterpret_cast<void*>(wrapper_getattro)},
    {Py_tp_getset, async_method_wrapper_getters},
    {Py_tp_dealloc, reinterpret_cast<void*>(wrapper_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(wrapper_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(wrapper_clear)},
    {0, nullptr},
};

PyMethodDef call_methods[] = {
    {"send", method_cast(call_send), METH_FASTCALL | METH_KEYWORDS, "send($self, value)\n--\n\n"},
    {"throw", method_cast(call_throw), METH_FASTCALL | METH_KEYWORDS,
     "throw($self, typ, val=None, tb=None)\n--\n\n"},
    {"close", method_cast(call_close), METH_NOARGS, "close($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot call_slots[] = {
    {Py_tp_doc, const_cast<char*>(kAwaitableDoc)},
    {Py_am_await, reinterpret_cast<void*>(call_self)},
    {Py_tp_iter, reinterpret_cast<void*>(call_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(call_next)},
    {Py_tp_methods, call_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(call_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(call_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(call_clear)},
    {0, nullptr},
};

}  // namespace

PyType_Spec method_wrapper_spec = {"builtins.MethodWrapper", sizeof(MethodWrapperObject), 0, kWrapperFlags,
                                   method_wrapper_slots};
PyType_Spec async_method_wrapper_spec = {"builtins.AsyncMethodWrapper", sizeof(MethodWrapperObject), 0,
                                         kWrapperFlags, async_method_wrapper_slots};
PyType_Spec async_method_call_awaitable_spec = {"builtins.AsyncMethodCallAwaitable",
                                                sizeof(MethodCallAwaitableObject), 0, kFlags, call_slots};

Result<void> wrap_client_methods(PyObject* client, PyObject* coverage, PyObject* request_attr,
                                 WrapperRecorder recorder, std::span<const WrappedMethod> methods) {
  if (request_attr == nullptr) return python_error();
  std::uint64_t tracking = new_tracking();
  for (const WrappedMethod& method : methods) {
    Ref original = Ref::steal(PyObject_GetAttrString(client, method.name));
    if (!original) return python_error();
    auto replacement = new_wrapper(method.kind, coverage, original.get(), request_attr, recorder, tracking);
    if (!replacement) return std::unexpected(std::move(replacement.error()));
    if (PyObject_SetAttrString(client, method.name, replacement->get()) < 0) return python_error();
  }
  return {};
}

}  // namespace varnitel::binding

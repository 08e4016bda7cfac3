// The calls of a tracked werkzeug test client under way, and what each
// learns of an answer while the application gives it.
//
// The test client runs the application until it has the status and hands
// the user an iterator over the rest: a `chain` of the first chunk and the
// application's result, wrapped to close that result. Whether the body
// behind it is whole (a list, a werkzeug response holding one) or a stream
// only the user may read cannot be told from that iterator: middleware in
// between (a profiler that joins the body into a list, a tracer's
// generator, werkzeug's lint, a `ClosingIterator` with a cleanup of its own)
// hides what it wraps, and a list is gone into the chain. So two hooks
// watch each request a tracked call sends, and pass every other call on
// untouched:
//
// - werkzeug's `run_wsgi_app(app, environ, buffered)`, through which the
//   test client sends every request, is handed the call's frame in place
//   of the application: the frame calls the application and keeps a result
//   with a length (a list or tuple), whose items are the body the client
//   reads;
// - werkzeug's `Response.__call__`, through which the application's own
//   response becomes its WSGI answer, keeps that response and its environ.
//
// Both only keep references while the request runs, the cost a request
// pays whether or not the test reads its body; what the body is (whole,
// sent empty or a stream, as `get_app_iter` decides) is read when the call
// records, with the code that reads the client's response still warm. Each
// hook is an object of its own class that calls what it replaced as a
// vectorcall, the response's hook as a method descriptor, so calling
// either makes no bound method and no argument tuple.
//
// The tracked calls that sent the request keep its frame as `sent`, and
// record the body from it (client_werkzeug.cc). While the application
// answers, those calls are marked as serving it, which tells a request the
// application sends through the same client from a redirect werkzeug
// follows (method_wrappers.cc). A request the application answered by
// raising is noted too: the call records it without a response. Flask
// answers an HTTPException through `run_wsgi_app` from inside (run_inside
// below), which the hooks note on a frame of that run's own. Tested by
// tests/test_flask_middleware.py, tests/test_flask_integration.py and
// tests/test_warnings.py.

#include "binding/clients/werkzeug_calls.h"

#include <structmember.h>  // PyMemberDef, T_PYSSIZET

#include <algorithm>  // std::copy
#include <array>      // std::array
#include <atomic>     // std::atomic
#include <utility>    // std::exchange, std::move

#include "binding/clients/client_conversion.h"
#include "binding/clients/plugin_support.h"
#include "binding/names.h"
#include "binding/readers.h"
#include "binding/types.h"

namespace varnitel::binding {
namespace {

CallFrame* as_frame(PyObject* self) { return reinterpret_cast<CallFrame*>(self); }

[[gnu::noinline]] void clear_answer(CallFrame& frame) {
  Py_CLEAR(frame.answer);
  Py_CLEAR(frame.items);
  Py_CLEAR(frame.returned);
  Py_CLEAR(frame.response);
  Py_CLEAR(frame.answered);
  Py_CLEAR(frame.environ);
  Py_CLEAR(frame.failed);
  Py_CLEAR(frame.converted);
}

// The application's answer; a result with a length is the body itself.
PyObject* call_application(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  CallFrame* frame = as_frame(self);
  Ref application = Ref::borrow(frame->application);
  if (!application) {
    PyErr_SetString(PyExc_RuntimeError, "the request was answered already");
    return nullptr;
  }
  PyObject* result = PyObject_Vectorcall(application.get(), args, nargsf, kwnames);
  if (result != nullptr) {
    if (PyList_CheckExact(result) || PyTuple_CheckExact(result))
      Py_XSETREF(frame->items, Py_NewRef(result));
    else
      Py_XSETREF(frame->returned, Py_NewRef(result));
  }
  return result;
}

void frame_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  CallFrame* frame = as_frame(self);
  Py_CLEAR(frame->outer);
  Py_CLEAR(frame->sent);
  Py_CLEAR(frame->hop);
  Py_CLEAR(frame->application);
  clear_answer(*frame);
  type->tp_free(self);
  Py_DECREF(type);
}

PyMemberDef frame_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(CallFrame, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// Not collected: what it holds never leads back to it, but for the frame
// itself, or the frame of a call it runs inside, as its own `sent`, which
// end_call_frame lets go. What it noted goes with it, once the calls that
// read it have recorded.
PyType_Slot frame_slots[] = {
    {Py_tp_doc, const_cast<char*>("A call of a tracked test client under way.")},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_members, frame_members},
    {Py_tp_dealloc, reinterpret_cast<void*>(frame_dealloc)},
    {0, nullptr},
};

// --- the calls of a context ----------------------------------------------------

// The calls under way in one context: the innermost frame, which leads to
// the others. A context variable holds it, set once per context, and the
// calls push and pop their frames on it in place: setting the variable
// per call, as a context variable is meant to be used, made each request
// pay for two new mappings of the context and a token. A context copied
// from this one (a task's, a thread's given a copy) holds the same object
// but is not its owner: it sets its own on its first call, and until then
// sees no call under way, so no two contexts ever change one stack.
struct CallStack {
  PyObject_HEAD
  PyObject* owner;      // the context it was made for, compared only
  PyObject* innermost;  // the innermost frame, or nullptr between calls
};

void calls_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  Py_CLEAR(reinterpret_cast<CallStack*>(self)->innermost);
  type->tp_free(self);
  Py_DECREF(type);
}

// Not collected: it holds frames only while their calls run.
PyType_Slot calls_slots[] = {
    {Py_tp_doc, const_cast<char*>("The calls of tracked test clients under way in one context.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(calls_dealloc)},
    {0, nullptr},
};

PyObject* tracked_calls() {
  static std::atomic<PyObject*> cell{nullptr};
  if (PyObject* existing = cell.load(std::memory_order_acquire)) return existing;
  PyObject* created = PyContextVar_New("varnitel_tracked_calls", nullptr);
  if (created == nullptr) return nullptr;
  PyObject* expected = nullptr;
  if (cell.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) return created;
  Py_DECREF(created);  // another thread published its variable first
  return expected;
}

// A stack of its own for the running context: the variable is set once
// per context.
[[gnu::noinline]] Result<Ref> new_calls() {
  auto type = class_type_or_panic(ClassId::TrackedCalls);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref calls = Ref::steal((*type)->tp_alloc(*type, 0));
  if (!calls) return python_error();
  PyObject* variable = tracked_calls();
  if (variable == nullptr) return python_error();
  Ref token = Ref::steal(PyContextVar_Set(variable, calls.get()));
  if (!token) return python_error();
  reinterpret_cast<CallStack*>(calls.get())->owner = varnitel_current_context();
  return calls;
}

// --- the hooks -----------------------------------------------------------------

// What stands in a werkzeug function: it calls `original`, which it
// replaced. As a method descriptor, an instance's call passes the instance
// as the first argument, and an attribute read binds it as a function does.
struct HookObject {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  PyObject* original;
};

PyObject* original_of(PyObject* self) { return reinterpret_cast<HookObject*>(self)->original; }

PyObject* hook_get(PyObject* self, PyObject* instance, PyObject*) {
  if (instance == nullptr || instance == Py_None) return Py_NewRef(self);
  return PyMethod_New(self, instance);
}

// The hook reads as what it replaced: its name, qualified name, module and
// documentation are the original's, and `__wrapped__` is the original.
PyObject* hook_getattro(PyObject* self, PyObject* attribute) {
  if (PyUnicode_Check(attribute)) {
    if (PyUnicode_CompareWithASCIIString(attribute, "__wrapped__") == 0) return Py_NewRef(original_of(self));
    for (const char* forwarded : {"__name__", "__qualname__", "__module__", "__doc__"})
      if (PyUnicode_CompareWithASCIIString(attribute, forwarded) == 0)
        return PyObject_GetAttr(original_of(self), attribute);
  }
  return PyObject_GenericGetAttr(self, attribute);
}

int hook_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(original_of(self));
  return 0;
}

int hook_clear(PyObject* self) {
  Py_CLEAR(reinterpret_cast<HookObject*>(self)->original);
  return 0;
}

void hook_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  hook_clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyMemberDef hook_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(HookObject, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot hook_slots[] = {
    {Py_tp_doc, const_cast<char*>("A werkzeug function, watched for the requests of tracked test clients.")},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(hook_get)},
    {Py_tp_getattro, reinterpret_cast<void*>(hook_getattro)},
    {Py_tp_members, hook_members},
    {Py_tp_dealloc, reinterpret_cast<void*>(hook_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(hook_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(hook_clear)},
    {0, nullptr},
};

// The request's environ: the second positional argument, or the keyword
// `environ`.
PyObject* environ_argument(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  if (nargs >= 2) return args[1];
  Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t i = 0; i < keywords; ++i)
    if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, i), "environ") == 0) return args[nargs + i];
  return nullptr;
}

constexpr Py_ssize_t kMostArguments = 8;

// `original(*args)` with `stand_in` as the application (the first
// argument); at most kMostArguments arguments.
PyObject* run_with(PyObject* original, PyObject* stand_in, PyObject* const* args, Py_ssize_t nargs,
                   Py_ssize_t given, PyObject* kwnames) {
  std::array<PyObject*, kMostArguments + 1> sent;  // the first slot free for the callee's use
  sent[1] = stand_in;
  std::copy(args + 1, args + given, sent.begin() + 2);
  return PyObject_Vectorcall(original, sent.data() + 1, static_cast<size_t>(nargs) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                             kwnames);
}

// A WSGI callable run from inside the application while it answers for
// `frame`: Flask's `make_response` runs an `HTTPException` (abort(),
// get_json()'s refusal, routing's 404 and 405, each answered by Flask
// itself) or any other WSGI application it is given through
// `Response.force_type`, and makes its response of what the run returned,
// so the response the hooks see last holds an iterator over another
// response, which they saw from inside. The run gets a frame of its own,
// which notes its answer as a request's frame does and serves while it
// runs; the frame that served before keeps it as `converted`, where the
// recording finds what that iterator is. A request an untracked client
// sends from inside is such a run too, whose notes nothing reads unless
// the application answers with its body.
[[gnu::noinline]] PyObject* run_inside(CallFrame* frame, PyObject* original, PyObject* const* args, Py_ssize_t nargs,
                                       Py_ssize_t given, PyObject* kwnames) {
  auto made = new_call_frame(frame->tracking, frame->mark, RunningCalls{});
  if (!made) {
    raise(made.error());
    return nullptr;
  }
  CallFrame* run = as_frame(made->get());
  run->application = Py_NewRef(args[0]);
  Ref serving = Ref::borrow(frame->serving);
  frame->serving = made->get();
  PyObject* result = run_with(original, made->get(), args, nargs, given, kwnames);
  frame->serving = serving.get();
  Py_CLEAR(run->application);
  if (result == nullptr) return nullptr;
  if (PyTuple_Check(result) && PyTuple_GET_SIZE(result) > 0)
    run->answer = Py_NewRef(PyTuple_GET_ITEM(result, 0));
  Py_XSETREF(as_frame(serving.get())->converted, made->release());
  return result;
}

// `run_wsgi_app(app, environ, buffered=False)`.
PyObject* run_wsgi_app_hook(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  PyObject* original = original_of(self);
  Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  RunningCalls running;
  if (running_calls(running) < 0) return nullptr;
  CallFrame* frame = running.innermost;
  if (frame == nullptr) return PyObject_Vectorcall(original, args, nargsf, kwnames);
  Py_ssize_t given = nargs + (kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0);
  if (nargs < 1 || given > kMostArguments) return PyObject_Vectorcall(original, args, nargsf, kwnames);
  if (frame->serving != nullptr) return run_inside(frame, original, args, nargs, given, kwnames);
  // A redirect hop's request clears what the one before it left.
  if (frame->answer != nullptr || frame->items != nullptr || frame->returned != nullptr ||
      frame->response != nullptr || frame->answered != nullptr || frame->environ != nullptr ||
      frame->failed != nullptr || frame->converted != nullptr)
    clear_answer(*frame);
  Py_XSETREF(frame->application, Py_NewRef(args[0]));
  // The calls sending it: the innermost ones not serving a request yet
  // (several where maps track one client); the rest are outside the
  // application that answers.
  PyObject* self_frame = reinterpret_cast<PyObject*>(frame);
  for (CallFrame* at = frame; at != nullptr && at->serving == nullptr; at = outer_call(*at)) {
    at->serving = self_frame;
    Py_XSETREF(at->sent, Py_NewRef(self_frame));
  }
  PyObject* result = run_with(original, self_frame, args, nargs, given, kwnames);
  for (CallFrame* at = frame; at != nullptr && at->serving == self_frame; at = outer_call(*at))
    at->serving = nullptr;
  Py_CLEAR(frame->application);
  if (result == nullptr) {
    // The application raised: the call records the request without a
    // response, whatever it raised (`pytest.fail()` in a view raises no
    // `Exception`), as Starlette's client does.
    Py_XSETREF(frame->failed, Py_XNewRef(environ_argument(args, nargs, kwnames)));
    return nullptr;
  }
  if (PyTuple_Check(result) && PyTuple_GET_SIZE(result) > 0)
    Py_XSETREF(frame->answer, Py_NewRef(PyTuple_GET_ITEM(result, 0)));
  return result;
}

// `Response.__call__(self, environ, start_response)`.
PyObject* response_call_hook(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  PyObject* original = original_of(self);
  if (PyVectorcall_NARGS(nargsf) >= 2) {
    RunningCalls running;
    if (running_calls(running) < 0) return nullptr;
    CallFrame* frame = running.innermost;
    if (frame != nullptr && frame->serving != nullptr) {
      Ref held = Ref::borrow(frame->serving);
      CallFrame* serving = as_frame(held.get());
      Py_XSETREF(serving->response, Py_NewRef(args[0]));
      Py_XSETREF(serving->environ, Py_NewRef(args[1]));
      PyObject* answered = PyObject_Vectorcall(original, args, nargsf, kwnames);
      Py_XSETREF(serving->answered, Py_XNewRef(answered));
      return answered;
    }
  }
  return PyObject_Vectorcall(original, args, nargsf, kwnames);
}

// Puts a hook of `call`, calling what `owner.attribute` holds, in its
// place; for a class, what its own dict holds. Hooked once: a hook found
// there already is left.
Result<void> hook(PyObject* owner, const char* attribute, vectorcallfunc call, bool in_class) {
  Ref held;
  if (in_class) {
    Ref dict = Ref::steal(PyObject_GetAttrString(owner, "__dict__"));
    if (!dict) return python_error();
    held = Ref::steal(PyMapping_GetItemString(dict.get(), attribute));
  } else {
    held = Ref::steal(PyObject_GetAttrString(owner, attribute));
  }
  if (!held) {
    if (!PyErr_ExceptionMatches(PyExc_KeyError) && !PyErr_ExceptionMatches(PyExc_AttributeError))
      return python_error();
    PyErr_Clear();
    return {};
  }
  auto type = class_type_or_panic(ClassId::WerkzeugHook);
  if (!type) return std::unexpected(std::move(type.error()));
  if (Py_TYPE(held.get()) == *type) return {};
  Ref installed = Ref::steal((*type)->tp_alloc(*type, 0));
  if (!installed) return python_error();
  auto* made = reinterpret_cast<HookObject*>(installed.get());
  made->vectorcall = call;
  made->original = held.release();
  if (PyObject_SetAttrString(owner, attribute, installed.get()) < 0) return python_error();
  return {};
}

// A failure to read the application's response leaves its body unknown;
// what is no `Exception` passes.
Result<AnswerBody> unknown_unless_passing() {
  if (!PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
  PyErr_Clear();
  return AnswerBody::Unknown;
}

}  // namespace

PyType_Spec tracked_call_spec = {"builtins.TrackedCall", sizeof(CallFrame), 0,
                                 Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION |
                                     Py_TPFLAGS_HAVE_VECTORCALL,
                                 frame_slots};

PyType_Spec tracked_calls_spec = {"builtins.TrackedCalls", sizeof(CallStack), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                  calls_slots};

PyType_Spec werkzeug_hook_spec = {"builtins.WerkzeugHook", sizeof(HookObject), 0,
                                  Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC |
                                      Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_HAVE_VECTORCALL |
                                      Py_TPFLAGS_METHOD_DESCRIPTOR,
                                  hook_slots};

int running_calls(RunningCalls& out) {
  PyObject* variable = tracked_calls();
  if (variable == nullptr) return -1;
  PyObject* value = nullptr;
  if (PyContextVar_Get(variable, nullptr, &value) < 0) return -1;
  if (value == nullptr) return 0;
  Py_DECREF(value);  // the context holds it
  // A stack of this context's own: one put there from outside, or one of
  // the context this one was copied from, is no stack of its calls.
  if (Py_TYPE(value)->tp_dealloc != calls_dealloc) return 0;
  auto* calls = reinterpret_cast<CallStack*>(value);
  if (calls->owner != varnitel_current_context()) return 0;
  out.stack = value;
  out.innermost = reinterpret_cast<CallFrame*>(calls->innermost);
  return 0;
}

Result<Ref> new_call_frame(std::uint64_t tracking, const timespec& mark, const RunningCalls& running) {
  auto type = class_type_or_panic(ClassId::TrackedCall);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref object = Ref::steal((*type)->tp_alloc(*type, 0));
  if (!object) return python_error();
  CallFrame* frame = as_frame(object.get());
  frame->vectorcall = call_application;
  frame->tracking = tracking;
  frame->mark = mark;
  frame->outer = Py_XNewRef(reinterpret_cast<PyObject*>(running.innermost));
  return object;
}

Result<Ref> call_in_frame(const RunningCalls& running, PyObject* frame, PyObject* callable, PyObject* const* args,
                          size_t nargsf, PyObject* kwnames) {
  Ref stack = Ref::borrow(running.stack);
  if (!stack) {
    auto made = new_calls();
    if (!made) return made;
    stack = std::move(*made);
  }
  auto* calls = reinterpret_cast<CallStack*>(stack.get());
  PyObject* outer = std::exchange(calls->innermost, Py_NewRef(frame));
  Ref result = Ref::steal(PyObject_Vectorcall(callable, args, nargsf, kwnames));
  Py_XSETREF(calls->innermost, outer);
  if (!result) return python_error();
  return result;
}

void end_call_frame(CallFrame& frame) {
  Py_CLEAR(frame.sent);
  Py_CLEAR(frame.hop);
}

namespace {

// Whether the headers the test client got frame the body as the
// application's response does: middleware that makes a body of its own
// (compresses it, rewrites it) says so in its Content-Encoding,
// Content-Type or Content-Length. The length counts only where the
// application's headers hold it, since werkzeug adds it as it answers.
Result<bool> framed_alike(PyObject* application, PyObject* delivered) {
  auto own = get_attr(application, name<"headers">());
  if (!own) return std::unexpected(std::move(own.error()));
  auto got = get_attr(delivered, name<"headers">());
  if (!got) return std::unexpected(std::move(got.error()));
  PyObject* get = name<"get">();
  PyObject* names[] = {name<"Content-Encoding">(), name<"Content-Type">(), name<"Content-Length">()};
  for (PyObject* header : names) {
    if (header == nullptr || get == nullptr) return python_error();
    Ref mine = Ref::steal(PyObject_CallMethodOneArg(own->get(), get, header));
    if (!mine) return python_error();
    if (header == names[2] && mine.get() == Py_None) break;
    Ref theirs = Ref::steal(PyObject_CallMethodOneArg(got->get(), get, header));
    if (!theirs) return python_error();
    int same = PyObject_RichCompareBool(mine.get(), theirs.get(), Py_EQ);
    if (same < 0) return python_error();
    if (same == 0) return false;
  }
  return true;
}

// The status of a werkzeug response, read as the client reads it.
Result<std::uint16_t> status_of(PyObject* response) {
  auto read = werkzeug_status_code(response);
  return read ? std::move(*read) : read_status(response);
}

// The same, for the response of a run from inside, which few requests
// have: a copy of its own, kept out of the common path.
[[gnu::noinline]] Result<std::uint16_t> run_status(const CallFrame& run) { return status_of(run.response); }

// What the body of the application's response noted on `noted`, with its
// status `code`, is, as `get_app_iter` decides: nothing for HEAD and the
// statuses without a body, else the items of the response's list or
// tuple, else a stream; unless it is what a run from inside the
// application made (`converted`), whose own notes then say what it is.
Result<AnswerBody> noted_body(const CallFrame* noted, std::uint16_t code, Ref& items) {
  for (;;) {
    bool head = false;
    if (PyDict_Check(noted->environ)) {
      PyObject* method = nullptr;
      if (PyDict_GetItemRef(noted->environ, name<"REQUEST_METHOD">(), &method) < 0) return unknown_unless_passing();
      head = method != nullptr && PyUnicode_Check(method) && PyUnicode_CompareWithASCIIString(method, "HEAD") == 0;
      Py_XDECREF(method);
    }
    if (head || (code >= 100 && code < 200) || code == 204 || code == 304) return AnswerBody::Empty;
    Ref body = Ref::steal(PyObject_GetAttr(noted->response, name<"response">()));
    if (!body) return unknown_unless_passing();
    if (PyList_CheckExact(body.get()) || PyTuple_CheckExact(body.get())) {
      items = std::move(body);
      return AnswerBody::Items;
    }
    const CallFrame* run = as_frame(noted->converted);
    if (run == nullptr || run->answer != body.get()) return AnswerBody::Stream;
    if (run->items != nullptr) {
      items = Ref::borrow(run->items);
      return AnswerBody::Items;
    }
    // What the run returned is its response's own answer, or the run's
    // body is no more known than a stream's.
    if (run->response == nullptr || run->returned != run->answered) return AnswerBody::Stream;
    auto status = run_status(*run);
    if (!status) {
      raise(status.error());
      return unknown_unless_passing();
    }
    noted = run;
    code = *status;
  }
}

}  // namespace

Result<AnswerBody> sent_answer(PyObject* sent, PyObject* iterable, PyObject* delivered, std::uint16_t status,
                               Ref& items) {
  if (sent == nullptr) return AnswerBody::Unknown;
  CallFrame* noted = as_frame(sent);
  if (noted->answer != iterable) return AnswerBody::Unknown;
  if (noted->items != nullptr) {
    items = Ref::borrow(noted->items);
    return AnswerBody::Items;
  }
  PyObject* response = noted->response;
  if (response == nullptr) return AnswerBody::Unknown;
  auto code = status_of(response);
  if (!code) {
    raise(code.error());
    return unknown_unless_passing();
  }
  if (*code != status) return AnswerBody::Unknown;  // middleware answered in its place
  if (noted->returned != noted->answered) {
    // Middleware stood between: one that made a body of its own is told
    // by its headers.
    auto alike = framed_alike(response, delivered);
    if (!alike) {
      raise(alike.error());
      return unknown_unless_passing();
    }
    if (!*alike) return AnswerBody::Unknown;
  }
  return noted_body(noted, *code, items);
}

Result<Ref> failed_request(PyObject* sent) {
  PyObject* environ = as_frame(sent)->failed;
  // The test client's request keeps itself in its environ.
  if (PyDict_Check(environ)) {
    PyObject* found = nullptr;
    if (PyDict_GetItemRef(environ, name<"werkzeug.request">(), &found) < 0) return python_error();
    Ref request = Ref::steal(found);
    if (request) {
      auto own = attribute_if_given(request.get(), name<"environ">());
      if (!own) return std::unexpected(std::move(own.error()));
      if (own->get() == environ) return request;
    }
  }
  auto request_class = import_attr("werkzeug.wrappers.request", "Request");
  if (!request_class) return std::unexpected(std::move(request_class.error()));
  PyObject* keywords = name<"populate_request">();
  if (keywords == nullptr) return python_error();
  Ref names = Ref::steal(PyTuple_Pack(1, keywords));
  if (!names) return python_error();
  PyObject* arguments[] = {environ, Py_False};
  Ref request = Ref::steal(PyObject_Vectorcall(request_class->get(), arguments, 1, names.get()));
  if (!request) return python_error();
  return request;
}

Result<void> watch_werkzeug_requests() {
  Ref test = Ref::steal(PyImport_ImportModule("werkzeug.test"));
  if (!test) return python_error();
  VARNITEL_TRY(hook(test.get(), "run_wsgi_app", run_wsgi_app_hook, false));
  auto response = import_attr("werkzeug.wrappers.response", "Response");
  if (!response) return std::unexpected(std::move(response.error()));
  return hook(response->get(), "__call__", response_call_hook, true);
}

}  // namespace varnitel::binding

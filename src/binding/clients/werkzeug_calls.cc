// What a tracked werkzeug test client learns of an answer while the
// application gives it.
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
//   test client sends every request, is handed a `WsgiCall` in place of the
//   application: it calls the application and notes a result with a
//   length (a list or tuple), whose items are the body the client reads;
// - werkzeug's `Response.__call__`, through which the application's own
//   response becomes its WSGI answer, notes whether that body is whole, sent
//   empty or a stream, as `get_app_iter` decides it.
//
// The tracked calls that sent the request keep its `WsgiCall`, and record
// the body from it (client_werkzeug.cc). While the application answers,
// those calls are marked as serving it, which tells a request the
// application sends through the same client from a redirect werkzeug
// follows (method_wrappers.cc). Tested by tests/test_flask_middleware.py.

#include "binding/clients/werkzeug_calls.h"

#include <structmember.h>  // PyMemberDef, T_PYSSIZET

#include <algorithm>  // std::copy
#include <array>      // std::array
#include <utility>    // std::exchange, std::move

#include "binding/clients/client_conversion.h"
#include "binding/clients/plugin_support.h"
#include "binding/entry.h"
#include "binding/method_wrappers.h"
#include "binding/names.h"

namespace varnitel::binding {
namespace {

WsgiCallObject* as_call(PyObject* self) { return reinterpret_cast<WsgiCallObject*>(self); }

// The application's answer; a result with a length is the body itself.
PyObject* call_application(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  WsgiCallObject* call = as_call(self);
  Ref application = Ref::borrow(call->application);
  if (!application) {
    PyErr_SetString(PyExc_RuntimeError, "the request was answered already");
    return nullptr;
  }
  PyObject* result = PyObject_Vectorcall(application.get(), args, nargsf, kwnames);
  if (result != nullptr && (PyList_CheckExact(result) || PyTuple_CheckExact(result))) {
    Py_XSETREF(call->items, Py_NewRef(result));
    call->body = AnswerBody::Items;
    call->status = 0;
  }
  return result;
}

void call_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  Py_CLEAR(as_call(self)->application);
  Py_CLEAR(as_call(self)->answer);
  Py_CLEAR(as_call(self)->items);
  type->tp_free(self);
  Py_DECREF(type);
}

PyMemberDef call_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(WsgiCallObject, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// Not collected: it holds the application only while it answers, and what
// the answer left, which never leads back to it.
PyType_Slot call_slots[] = {
    {Py_tp_doc, const_cast<char*>("The application of one request a tracked test client sends.")},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_members, call_members},
    {Py_tp_dealloc, reinterpret_cast<void*>(call_dealloc)},
    {0, nullptr},
};

Result<Ref> new_call(PyObject* application) {
  auto type = class_type_or_panic(ClassId::WsgiCall);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref object = Ref::steal((*type)->tp_alloc(*type, 0));
  if (!object) return python_error();
  WsgiCallObject* call = as_call(object.get());
  call->vectorcall = call_application;
  call->application = Py_NewRef(application);
  call->body = AnswerBody::Unknown;
  return object;
}

Result<Ref> pass_on(PyObject* original, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
  Ref result = Ref::steal(PyObject_Vectorcall(original, args, nargsf, kwnames));
  if (!result) return python_error();
  return result;
}

// `run_wsgi_app(app, environ, buffered=False)`, the original bound as
// `original`.
PyObject* run_wsgi_app_hook(PyObject* original, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    Ref chain;
    auto innermost = innermost_call(chain);
    if (!innermost) return std::unexpected(std::move(innermost.error()));
    CallFrame* frame = *innermost;
    Py_ssize_t given = nargs + (kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0);
    std::array<PyObject*, 9> sent;  // the first slot free for the callee's use
    if (frame == nullptr || nargs < 1 || given >= static_cast<Py_ssize_t>(sent.size()))
      return pass_on(original, args, static_cast<size_t>(nargs), kwnames);
    if (frame->serving != nullptr) {
      // Sent from inside the application by no tracked call: its answer is
      // none of the serving request's.
      PyObject* serving = std::exchange(frame->serving, kForeignRequest);
      auto result = pass_on(original, args, static_cast<size_t>(nargs), kwnames);
      frame->serving = serving;
      return result;
    }
    auto call = new_call(args[0]);
    if (!call) return std::unexpected(std::move(call.error()));
    // The calls sending it: the innermost ones not serving a request yet
    // (several where maps track one client); the rest are outside the
    // application that answers.
    for (CallFrame* at = frame; at != nullptr && at->serving == nullptr; at = outer_call(*at)) {
      at->serving = call->get();
      at->sent = Ref::borrow(call->get());
    }
    sent[1] = call->get();
    std::copy(args + 1, args + given, sent.begin() + 2);
    Ref result = Ref::steal(PyObject_Vectorcall(
        original, sent.data() + 1, static_cast<size_t>(nargs) | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
    for (CallFrame* at = frame; at != nullptr && at->serving == call->get(); at = outer_call(*at))
      at->serving = nullptr;
    WsgiCallObject* made = as_call(call->get());
    Py_CLEAR(made->application);
    if (!result) return python_error();
    if (PyTuple_Check(result.get()) && PyTuple_GET_SIZE(result.get()) > 0)
      made->answer = Py_NewRef(PyTuple_GET_ITEM(result.get(), 0));
    return result;
  });
}

// What `response` sends as the answer to `environ`, as `get_app_iter`
// decides it: nothing for HEAD and the statuses without a body, else the
// items of its list or tuple, else a stream. What cannot be read leaves it
// Unknown; a failure that is no `Exception` passes.
Result<void> note_answer(WsgiCallObject& call, PyObject* response, PyObject* environ) {
  call.body = AnswerBody::Unknown;
  auto unread = []() -> Result<void> {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
    PyErr_Clear();
    return {};
  };
  auto status = werkzeug_status_code(response);
  Result<std::uint16_t> code = status ? std::move(*status) : read_status(response);
  if (!code) {
    raise(code.error());
    return unread();
  }
  bool head = false;
  if (PyDict_Check(environ)) {
    PyObject* method = nullptr;
    if (PyDict_GetItemRef(environ, name<"REQUEST_METHOD">(), &method) < 0) return unread();
    head = method != nullptr && PyUnicode_Check(method) && PyUnicode_CompareWithASCIIString(method, "HEAD") == 0;
    Py_XDECREF(method);
  }
  call.status = *code;
  if (head || (*code >= 100 && *code < 200) || *code == 204 || *code == 304) {
    call.body = AnswerBody::Empty;
    return {};
  }
  Ref body = Ref::steal(PyObject_GetAttr(response, name<"response">()));
  if (!body) return unread();
  if (PyList_CheckExact(body.get()) || PyTuple_CheckExact(body.get())) {
    Py_XSETREF(call.items, body.release());
    call.body = AnswerBody::Items;
  } else {
    call.body = AnswerBody::Stream;
  }
  return {};
}

// `Response.__call__(self, environ, start_response)`, the original bound
// as `original`.
PyObject* response_call_hook(PyObject* original, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&]() -> Result<Ref> {
    if (nargs >= 2) {
      Ref chain;
      auto innermost = innermost_call(chain);
      if (!innermost) return std::unexpected(std::move(innermost.error()));
      CallFrame* frame = *innermost;
      if (frame != nullptr && frame->serving != nullptr && frame->serving != kForeignRequest)
        VARNITEL_TRY(note_answer(*as_call(frame->serving), args[0], args[1]));
    }
    return pass_on(original, args, static_cast<size_t>(nargs), kwnames);
  });
}

PyMethodDef run_wsgi_app_def = {"run_wsgi_app", method_cast(run_wsgi_app_hook), METH_FASTCALL | METH_KEYWORDS,
                                nullptr};
PyMethodDef response_call_def = {"__call__", method_cast(response_call_hook), METH_FASTCALL | METH_KEYWORDS,
                                 nullptr};

// Puts the hook of `def`, bound to what `owner.attribute` holds, in its
// place; as a method (which binds `self` as a function does) for a class.
// Hooked once: a hook found there already is left.
Result<void> hook(PyObject* owner, const char* attribute, PyMethodDef& def, bool method) {
  Ref held;
  if (method) {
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
  PyObject* function = method && PyInstanceMethod_Check(held.get()) ? PyInstanceMethod_GET_FUNCTION(held.get())
                                                                   : held.get();
  if (PyCFunction_Check(function) && PyCFunction_GET_FUNCTION(function) == def.ml_meth) return {};
  Ref installed = Ref::steal(PyCFunction_New(&def, held.get()));
  if (installed && method) installed = Ref::steal(PyInstanceMethod_New(installed.get()));
  if (!installed || PyObject_SetAttrString(owner, attribute, installed.get()) < 0) return python_error();
  return {};
}

}  // namespace

PyType_Spec wsgi_call_spec = {"builtins.WsgiCall", sizeof(WsgiCallObject), 0,
                              Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION |
                                  Py_TPFLAGS_HAVE_VECTORCALL,
                              call_slots};

Result<void> watch_werkzeug_requests() {
  Ref test = Ref::steal(PyImport_ImportModule("werkzeug.test"));
  if (!test) return python_error();
  VARNITEL_TRY(hook(test.get(), "run_wsgi_app", run_wsgi_app_def, false));
  auto response = import_attr("werkzeug.wrappers.response", "Response");
  if (!response) return std::unexpected(std::move(response.error()));
  return hook(response->get(), "__call__", response_call_def, true);
}

}  // namespace varnitel::binding

// A werkzeug response whose body may be a stream (a view's generator,
// `stream_with_context`, `send_file`'s file, left unbuffered by the test
// client) is never read here: an endless stream would never return, a slow
// one would make the user's call wait for all of it. Its
// body iterator is wrapped instead by a `TrackedBodyIterator`, which hands
// on every chunk as it comes and keeps a copy: every way werkzeug reads a
// body (`get_data()`, `iter_encoded()`, iterating `response.response`)
// passes through it. Reaching the end records the exchange with the bytes
// read; a close the response calls (`call_on_close`), or the map's next
// flush, records it without a body when it was not read to its end. What
// the open exchanges of a map keep is bounded for all of them together
// (open_interaction.h), and a body read in part is let go with its reader.

#include <memory>   // std::shared_ptr, std::make_shared
#include <new>      // placement new
#include <utility>  // std::move

#include "binding/clients/client_conversion.h"
#include "binding/entry.h"
#include "binding/names.h"
#include "binding/types.h"
#include "openapi/recorders/open_interaction.h"

namespace varnitel::binding {
namespace {

struct TrackedBodyObject {
  PyObject_HEAD
  PyObject* inner;     // the iterable the response held
  PyObject* iterator;  // its iterator, made when first read, as werkzeug makes it
  PyObject* coverage;  // the map it records into
  std::shared_ptr<OpenInteraction> open;
};

TrackedBodyObject* as_body(PyObject* self) { return reinterpret_cast<TrackedBodyObject*>(self); }

// A chunk as werkzeug hands it on: bytes, or text that `iter_encoded()`
// encodes as UTF-8. Anything else cannot be kept exactly.
void keep_chunk(OpenInteraction& open, PyObject* chunk) {
  if (PyBytes_Check(chunk)) {
    open.keep({PyBytes_AS_STRING(chunk), static_cast<std::size_t>(PyBytes_GET_SIZE(chunk))});
    return;
  }
  if (PyUnicode_Check(chunk)) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(chunk, &size)) {
      open.keep({data, static_cast<std::size_t>(size)});
      return;
    }
    PyErr_Clear();  // encoding it fails for the user too
  }
  open.drop();
}

// Records the exchange unless recorded already; a failure is a warning.
bool recorded(PyObject* self) {
  TrackedBodyObject* body = as_body(self);
  if (body->coverage == nullptr || body->open->taken()) return true;
  Ref keep = Ref::borrow(self);
  PyObject* done = entry([&]() -> Result<Ref> {
    VARNITEL_TRY(recorded_or_warned(close_open_interaction(body->coverage, *body->open)));
    return none();
  });
  bool said = done != nullptr;
  Py_XDECREF(done);
  return said;
}

PyObject* body_iter(PyObject* self) { return Py_NewRef(self); }

PyObject* body_next(PyObject* self) {
  TrackedBodyObject* body = as_body(self);
  Ref iterator;
  Py_BEGIN_CRITICAL_SECTION(self);
  if (body->iterator == nullptr && body->inner != nullptr) body->iterator = PyObject_GetIter(body->inner);
  iterator = Ref::borrow(body->iterator);
  Py_END_CRITICAL_SECTION();
  if (!iterator) return nullptr;  // the iterable's failure, or cleared
  PyObject* chunk = PyIter_Next(iterator.get());
  if (chunk != nullptr) {
    keep_chunk(*body->open, chunk);
    return chunk;
  }
  if (PyErr_Occurred()) return nullptr;  // the stream's own failure: left open
  body->open->end();
  recorded(self);
  return nullptr;  // the end, or the warning a filter turned into an error
}

// The wrapped iterator's `close`, when it has one: `Response.close` calls
// it, and `make_sequence` keeps it for the response's close.
PyObject* body_close(PyObject* self, PyObject*) {
  PyObject* inner = as_body(self)->inner;
  if (inner == nullptr) Py_RETURN_NONE;
  auto close = attribute_if_present(inner, name<"close">());
  if (!close) {
    raise(close.error());
    return nullptr;
  }
  if (!*close) Py_RETURN_NONE;
  return PyObject_CallNoArgs(close->get());
}

// What the response's close calls: the exchange is recorded as it stands.
PyObject* body_closed(PyObject* self, PyObject*) {
  if (!recorded(self)) return nullptr;
  Py_RETURN_NONE;
}

PyMethodDef closed_def = {"record_on_close", body_closed, METH_NOARGS, nullptr};

int body_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(as_body(self)->inner);
  Py_VISIT(as_body(self)->iterator);
  Py_VISIT(as_body(self)->coverage);
  return 0;
}

int body_clear(PyObject* self) {
  Py_CLEAR(as_body(self)->inner);
  Py_CLEAR(as_body(self)->iterator);
  Py_CLEAR(as_body(self)->coverage);
  return 0;
}

void body_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  body_clear(self);
  // Nobody reads on: what was kept of a body read in part is freed now,
  // not at the flush that records the exchange.
  as_body(self)->open->abandon();
  as_body(self)->open.~shared_ptr();
  type->tp_free(self);
  Py_DECREF(type);
}

PyMethodDef body_methods[] = {
    {"close", body_close, METH_NOARGS, "close($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot body_slots[] = {
    {Py_tp_doc, const_cast<char*>("The body of a werkzeug response, handed on as the user reads it.")},
    {Py_tp_iter, reinterpret_cast<void*>(body_iter)},
    {Py_tp_iternext, reinterpret_cast<void*>(body_next)},
    {Py_tp_methods, body_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(body_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(body_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(body_clear)},
    {0, nullptr},
};

}  // namespace

PyType_Spec tracked_body_iterator_spec = {
    "builtins.TrackedBodyIterator", sizeof(TrackedBodyObject), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    body_slots};

Result<void> follow_werkzeug_stream(PyObject* coverage, PyObject* response,
                                    std::unique_ptr<DeferredInteraction> exchange) {
  auto open = std::make_shared<OpenInteraction>(std::move(exchange));
  PyObject* response_name = name<"response">();
  PyObject* hook_name = name<"call_on_close">();
  if (response_name == nullptr || hook_name == nullptr) return python_error();
  auto type = class_type_or_panic(ClassId::TrackedBodyIterator);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref inner = Ref::steal(PyObject_GetAttr(response, response_name));
  Ref tracked = inner ? Ref::steal((*type)->tp_alloc(*type, 0)) : Ref();
  if (!tracked) return python_error();
  TrackedBodyObject* body = as_body(tracked.get());
  new (&body->open) std::shared_ptr<OpenInteraction>(open);
  body->inner = inner.release();
  body->coverage = Ref::borrow(coverage).release();
  // Known to the map before the user can read: from here on its next flush
  // records it, whatever else fails.
  VARNITEL_TRY(commit_open_interaction(coverage, open));
  if (PyObject_SetAttr(response, response_name, tracked.get()) < 0) {
    open->take();  // never to be read: not recorded, as the warning says
    return python_error();
  }
  // Without the hook, a response closed unread is recorded by the flush
  // all the same.
  Ref closed = Ref::steal(PyCFunction_New(&closed_def, tracked.get()));
  Ref hooked = closed ? Ref::steal(PyObject_CallMethodOneArg(response, hook_name, closed.get())) : Ref();
  if (!hooked) {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return python_error();
    PyErr_Clear();
  }
  return {};
}

}  // namespace varnitel::binding

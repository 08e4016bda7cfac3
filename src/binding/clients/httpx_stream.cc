// The wrapper that records an open httpx response when the client closes
// it. httpx reads a body once, and closes the response at the end of that
// read, just before it keeps the bytes it read: so the wrapper keeps the
// raw bytes as they pass on their way to the client, and its `close()` (or
// `aclose()`) records them once the stream has run to its end, still in
// their Content-Encoding, which the recorder undoes within its bound.
// Nothing is read ahead of the client: a stream closed early records its
// body as absent, and one never closed records it so when it is collected.
//
// httpx checks a response's stream against its own `SyncByteStream` or
// `AsyncByteStream`, so the wrapper is an instance of a class made once
// per base: `TrackedSyncByteStream` (`TrackedSyncStream`, that base) or
// `TrackedAsyncByteStream` (`TrackedAsyncStream`, that base). Chunks go
// through `TrackedStreamIterator`; the steps of an asynchronous one and
// `aclose()` are `TrackedStreamStep` awaitables that drive the wrapped
// awaitable (send, throw, close) and see its result.

#include <atomic>       // std::atomic
#include <cstddef>      // std::size_t
#include <cstring>      // std::strcmp, std::strrchr
#include <memory>       // std::unique_ptr, std::shared_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::exchange

#include "binding/clients/client_conversion.h"
#include "binding/clients/httpx_exchange.h"
#include "binding/clients/imported_objects.h"
#include "binding/clients/plugin_support.h"
#include "binding/entry.h"
#include "binding/names.h"
#include "binding/readers.h"
#include "openapi/recorders/open_interaction.h"

namespace varnitel::binding {
namespace {

// The raw bytes the client reads are kept as an open exchange's are
// (`KeptBody`): at most 64 MiB, counted on the map's bound for open
// exchanges.
struct StreamState {
  std::unique_ptr<Interaction> pending;  // until recorded
  KeptBody body;                         // the raw bytes the client read
  bool ended = false;                    // the wrapped stream ran to its end
  bool application = false;              // the body of an application run in process
  bool raised = false;                   // the wrapped stream raised
};

struct TrackedStreamObject {
  PyObject_HEAD
  PyObject* inner;     // the stream the client gave the response
  PyObject* coverage;
  PyObject* response;
  StreamState* state;  // nullptr only in an instance not made here
  BorrowFlag borrow;
};

struct StreamIteratorObject {
  PyObject_HEAD
  PyObject* stream;    // the TrackedStream
  PyObject* iterator;  // the wrapped stream's iterator or asynchronous iterator
};

struct StreamStepObject {
  PyObject_HEAD
  PyObject* stream;
  PyObject* awaited;  // the iterator of the wrapped awaitable
  bool closing;       // aclose(): records once done; otherwise one chunk
};

constexpr unsigned kFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC |
                            Py_TPFLAGS_DISALLOW_INSTANTIATION;

TrackedStreamObject* as_stream(PyObject* self) { return reinterpret_cast<TrackedStreamObject*>(self); }
StreamIteratorObject* as_iterator(PyObject* self) { return reinterpret_cast<StreamIteratorObject*>(self); }
StreamStepObject* as_step(PyObject* self) { return reinterpret_cast<StreamStepObject*>(self); }

// An instance made other than by `track_httpx_stream` wraps nothing.
Result<PyObject*> inner_of(PyObject* self) {
  PyObject* inner = as_stream(self)->inner;
  if (inner == nullptr) return fail(Error::Kind::RuntimeError, "the stream wraps nothing");
  return inner;
}

Result<StreamState*> state_of(PyObject* self) {
  StreamState* state = as_stream(self)->state;
  if (state == nullptr) return fail(Error::Kind::RuntimeError, "the stream wraps nothing");
  return state;
}

// --- the bytes kept and the recording ---------------------------------------

Result<void> keep_chunk(PyObject* stream, PyObject* chunk) {
  auto borrow = ExclusiveBorrow::take(as_stream(stream)->borrow);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  auto state = state_of(stream);
  if (!state) return std::unexpected(std::move(state.error()));
  StreamState& kept = **state;
  // httpx's streams give bytes; anything else cannot be kept exactly.
  if (!PyBytes_Check(chunk)) {
    kept.body.forget();
    return {};
  }
  kept.body.keep(std::string_view(PyBytes_AS_STRING(chunk), static_cast<std::size_t>(PyBytes_GET_SIZE(chunk))));
  return {};
}

Result<void> mark_ended(PyObject* stream, bool raised = false) {
  auto borrow = ExclusiveBorrow::take(as_stream(stream)->borrow);
  if (!borrow) return std::unexpected(std::move(borrow.error()));
  auto state = state_of(stream);
  if (!state) return std::unexpected(std::move(state.error()));
  if (raised)
    (*state)->raised = true;
  else
    (*state)->ended = true;
  return {};
}

// Records the exchange once: the first call takes the pending interaction.
Result<void> finish(PyObject* stream) {
  TrackedStreamObject* tracked = as_stream(stream);
  std::unique_ptr<Interaction> interaction;
  std::optional<std::string> raw;
  {
    auto borrow = ExclusiveBorrow::take(tracked->borrow);
    if (!borrow) return std::unexpected(std::move(borrow.error()));
    if (tracked->state == nullptr || !tracked->state->pending) return {};
    StreamState& state = *tracked->state;
    interaction = std::move(state.pending);
    // An application that raised while it wrote its body answered nothing
    // (over ASGITransport it never answers at all): the request counts
    // without a response, as where it raises before.
    if (state.application && state.raised) {
      interaction->response.reset();
    } else {
      // A body taken leaves the open ones' bytes for the queue's.
      if (state.ended && state.body.kept()) raw = state.body.take();
      if (state.ended && state.body.over_limit()) interaction->response->coding = BodyCoding::OverLimit;
      interaction->response->body_over_bound = state.body.over_bound();
    }
    state.body.forget();
  }
  if (!interaction->response) return commit_httpx_exchange(tracked->coverage, std::move(interaction));
  RecordedResponse& response = *interaction->response;
  auto elapsed = httpx_elapsed_or_zero(tracked->response);
  if (!elapsed) return std::unexpected(std::move(elapsed.error()));
  response.elapsed = *elapsed;
  response.body = std::move(raw);
  return commit_httpx_exchange(tracked->coverage, std::move(interaction));
}

// The automatic path's rule: a failure to record is a warning.
PyObject* finished_then(PyObject* stream, Ref result) {
  return entry([&]() -> Result<Ref> {
    VARNITEL_TRY(recorded_or_warned(finish(stream)));
    return std::move(result);
  });
}

// --- TrackedSyncStream and TrackedAsyncStream ---------------------------------

Result<Ref> new_iterator(PyObject* stream, Ref iterator) {
  auto type = class_type_or_panic(ClassId::TrackedStreamIterator);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref object = Ref::steal((*type)->tp_alloc(*type, 0));
  if (!object) return python_error();
  as_iterator(object.get())->stream = Ref::borrow(stream).release();
  as_iterator(object.get())->iterator = iterator.release();
  return object;
}

// The iterator of an awaitable, as `await` takes it.
Result<Ref> awaitable_iterator(PyObject* awaitable) {
  PyAsyncMethods* async = Py_TYPE(awaitable)->tp_as_async;
  if (async == nullptr || async->am_await == nullptr)
    return fail(Error::Kind::TypeError,
                std::string("object ") + Py_TYPE(awaitable)->tp_name + " can't be used in 'await' expression");
  Ref iterator = Ref::steal(async->am_await(awaitable));
  if (!iterator) return python_error();
  return iterator;
}

Result<Ref> new_step(PyObject* stream, PyObject* awaitable, bool closing) {
  auto iterator = awaitable_iterator(awaitable);
  if (!iterator) return std::unexpected(std::move(iterator.error()));
  auto type = class_type_or_panic(ClassId::TrackedStreamStep);
  if (!type) return std::unexpected(std::move(type.error()));
  Ref object = Ref::steal((*type)->tp_alloc(*type, 0));
  if (!object) return python_error();
  as_step(object.get())->stream = Ref::borrow(stream).release();
  as_step(object.get())->awaited = iterator->release();
  as_step(object.get())->closing = closing;
  return object;
}

PyObject* stream_iter(PyObject* self) {
  return entry([&]() -> Result<Ref> {
    auto inner = inner_of(self);
    if (!inner) return std::unexpected(std::move(inner.error()));
    Ref iterator = Ref::steal(PyObject_GetIter(*inner));
    if (!iterator) return python_error();
    return new_iterator(self, std::move(iterator));
  });
}

// The wrapped stream's close() or aclose() raised: WSGITransport's, when
// the result of the application it ran raises from its own close() once its
// body is out; a server's connection that cannot be let go.
// The exchange is recorded now, as one whose stream raised (an
// application's answered nothing), never left to the collector: the
// response that holds the stream lives on in the exception's traceback.
// The exception passes on as raise_after_recording lets it.
PyObject* close_raised(PyObject* stream) {
  Ref raised = Ref::steal(PyErr_GetRaisedException());
  raise_after_recording(std::move(raised), recorded_or_warned([&]() -> Result<void> {
                          VARNITEL_TRY(mark_ended(stream, true));
                          return finish(stream);
                        }()));
  return nullptr;
}

PyObject* stream_close(PyObject* self, PyObject*) {
  Ref closed = Ref::steal(entry([&]() -> Result<Ref> {
    auto inner = inner_of(self);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return call_method(*inner, name<"close">());
  }));
  if (!closed) return as_stream(self)->state != nullptr ? close_raised(self) : nullptr;
  return finished_then(self, std::move(closed));
}

PyObject* stream_aiter(PyObject* self) {
  return entry([&]() -> Result<Ref> {
    auto inner = inner_of(self);
    if (!inner) return std::unexpected(std::move(inner.error()));
    PyAsyncMethods* async = Py_TYPE(*inner)->tp_as_async;
    if (async == nullptr || async->am_aiter == nullptr)
      return fail(Error::Kind::TypeError,
                  std::string("'") + Py_TYPE(*inner)->tp_name + "' object is not an async iterable");
    Ref iterator = Ref::steal(async->am_aiter(*inner));
    if (!iterator) return python_error();
    return new_iterator(self, std::move(iterator));
  });
}

PyObject* stream_aclose(PyObject* self, PyObject*) {
  return entry([&]() -> Result<Ref> {
    auto inner = inner_of(self);
    if (!inner) return std::unexpected(std::move(inner.error()));
    auto closing = call_method(*inner, name<"aclose">());
    if (!closing) return std::unexpected(std::move(closing.error()));
    return new_step(self, closing->get(), true);
  });
}

// A stream collected without being closed records what it has: the request
// was sent and answered even if its body was left unread.
void stream_finalize(PyObject* self) {
  if (as_stream(self)->state == nullptr || !as_stream(self)->state->pending) return;
  PyObject* saved = PyErr_GetRaisedException();
  if (PyObject* done = finished_then(self, none())) {
    Py_DECREF(done);
  } else {
    PyErr_WriteUnraisable(self);
  }
  PyErr_SetRaisedException(saved);
}

int stream_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(as_stream(self)->inner);
  Py_VISIT(as_stream(self)->coverage);
  Py_VISIT(as_stream(self)->response);
  return 0;
}

int stream_clear(PyObject* self) {
  Py_CLEAR(as_stream(self)->inner);
  Py_CLEAR(as_stream(self)->coverage);
  Py_CLEAR(as_stream(self)->response);
  return 0;
}

void stream_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  if (PyObject_CallFinalizerFromDealloc(self) < 0) return;  // resurrected
  PyObject_GC_UnTrack(self);
  stream_clear(self);
  delete std::exchange(as_stream(self)->state, nullptr);
  type->tp_free(self);
  Py_DECREF(type);
}

// --- TrackedStreamIterator ----------------------------------------------------

PyObject* iterator_next(PyObject* self) {
  StreamIteratorObject* iterator = as_iterator(self);
  Ref chunk = Ref::steal(PyIter_Next(iterator->iterator));
  return entry([&]() -> Result<Ref> {
    if (chunk) {
      VARNITEL_TRY(keep_chunk(iterator->stream, chunk.get()));
      return std::move(chunk);
    }
    if (PyErr_Occurred()) {
      Error raised = python_error().error();
      VARNITEL_TRY(mark_ended(iterator->stream, true));
      return std::unexpected(std::move(raised));
    }
    VARNITEL_TRY(mark_ended(iterator->stream));
    return Ref();  // the end, without an exception
  });
}

PyObject* iterator_anext(PyObject* self) {
  return entry([&]() -> Result<Ref> {
    PyObject* inner = as_iterator(self)->iterator;
    PyAsyncMethods* async = Py_TYPE(inner)->tp_as_async;
    Ref awaitable = async != nullptr && async->am_anext != nullptr
                        ? Ref::steal(async->am_anext(inner))
                        : Ref();
    if (!awaitable) {
      if (PyErr_Occurred()) return python_error();
      auto called = call_method(inner, name<"__anext__">());
      if (!called) return std::unexpected(std::move(called.error()));
      awaitable = std::move(*called);
    }
    return new_step(as_iterator(self)->stream, awaitable.get(), false);
  });
}

PyObject* iterator_self(PyObject* self) { return Py_NewRef(self); }

int iterator_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(as_iterator(self)->stream);
  Py_VISIT(as_iterator(self)->iterator);
  return 0;
}

int iterator_clear(PyObject* self) {
  Py_CLEAR(as_iterator(self)->stream);
  Py_CLEAR(as_iterator(self)->iterator);
  return 0;
}

// --- TrackedStreamStep ----------------------------------------------------------

// The wrapped awaitable returned `value`: a chunk, or the end of aclose().
PyObject* step_returned(PyObject* self, Ref value) {
  StreamStepObject* step = as_step(self);
  if (step->closing) {
    PyObject* done = finished_then(step->stream, none());
    if (done == nullptr) return nullptr;
    Py_DECREF(done);
  } else {
    PyObject* kept = entry([&]() -> Result<Ref> {
      VARNITEL_TRY(keep_chunk(step->stream, value.get()));
      return none();
    });
    if (kept == nullptr) return nullptr;
    Py_DECREF(kept);
  }
  raise_stop_iteration(value.get());
  return nullptr;
}

// The wrapped awaitable raised: StopAsyncIteration ends the stream.
PyObject* step_raised(PyObject* self) {
  StreamStepObject* step = as_step(self);
  if (step->closing) return close_raised(step->stream);
  if (PyErr_ExceptionMatches(PyExc_StopAsyncIteration)) {
    Ref stop = Ref::steal(PyErr_GetRaisedException());
    PyObject* ended = entry([&]() -> Result<Ref> {
      VARNITEL_TRY(mark_ended(step->stream));
      return none();
    });
    if (ended == nullptr) return nullptr;
    Py_DECREF(ended);
    PyErr_SetRaisedException(stop.release());
  }
  return nullptr;
}

PyObject* step_send_value(PyObject* self, PyObject* value) {
  PyObject* result = nullptr;
  switch (PyIter_Send(as_step(self)->awaited, value, &result)) {
    case PYGEN_NEXT: return result;
    case PYGEN_RETURN: return step_returned(self, Ref::steal(result));
    case PYGEN_ERROR: break;
  }
  return step_raised(self);
}

PyObject* step_next(PyObject* self) { return step_send_value(self, Py_None); }

PyObject* step_send(PyObject* self, PyObject* value) { return step_send_value(self, value); }

PyObject* step_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  PyObject* awaited = as_step(self)->awaited;
  auto found = attribute_if_present(awaited, name<"throw">());
  if (!found) {
    raise(found.error());
    return nullptr;
  }
  Ref thrower = std::move(*found);
  if (!thrower) {
    // An iterator without throw(): the exception is raised where it awaits.
    if (nargs < 1) return PyErr_Format(PyExc_TypeError, "throw expected at least 1 argument, got 0");
    PyObject* exception = args[0];
    if (PyExceptionInstance_Check(exception))
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
    else
      PyErr_SetObject(exception, nargs > 1 ? args[1] : nullptr);
    return step_raised(self);
  }
  Ref yielded = Ref::steal(PyObject_Vectorcall(thrower.get(), args, static_cast<size_t>(nargs), nullptr));
  if (yielded) return yielded.release();
  if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return step_raised(self);
  Ref stop = Ref::steal(PyErr_GetRaisedException());
  Ref value = Ref::steal(PyObject_GetAttrString(stop.get(), "value"));
  if (!value) return nullptr;
  return step_returned(self, std::move(value));
}

PyObject* step_close(PyObject* self, PyObject*) {
  auto closer = attribute_if_present(as_step(self)->awaited, name<"close">());
  if (!closer) {
    raise(closer.error());
    return nullptr;
  }
  if (!*closer) Py_RETURN_NONE;
  return PyObject_CallNoArgs(closer->get());
}

int step_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(as_step(self)->stream);
  Py_VISIT(as_step(self)->awaited);
  return 0;
}

int step_clear(PyObject* self) {
  Py_CLEAR(as_step(self)->stream);
  Py_CLEAR(as_step(self)->awaited);
  return 0;
}

template <int (*Clear)(PyObject*)>
void plain_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  Clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyMethodDef sync_stream_methods[] = {
    {"close", stream_close, METH_NOARGS, "close($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef async_stream_methods[] = {
    {"aclose", stream_aclose, METH_NOARGS, "aclose($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef step_methods[] = {
    {"send", step_send, METH_O, "send($self, value)\n--\n\n"},
    {"throw", method_cast(step_throw), METH_FASTCALL, "throw($self, typ, val=None, tb=None)\n--\n\n"},
    {"close", step_close, METH_NOARGS, "close($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot sync_stream_slots[] = {
    {Py_tp_doc, const_cast<char*>("The stream of an open response of a tracked `Client`.")},
    {Py_tp_iter, reinterpret_cast<void*>(stream_iter)},
    {Py_tp_methods, sync_stream_methods},
    {Py_tp_finalize, reinterpret_cast<void*>(stream_finalize)},
    {Py_tp_dealloc, reinterpret_cast<void*>(stream_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(stream_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(stream_clear)},
    {0, nullptr},
};

PyType_Slot async_stream_slots[] = {
    {Py_tp_doc, const_cast<char*>("The stream of an open response of a tracked `AsyncClient`.")},
    {Py_am_aiter, reinterpret_cast<void*>(stream_aiter)},
    {Py_tp_methods, async_stream_methods},
    {Py_tp_finalize, reinterpret_cast<void*>(stream_finalize)},
    {Py_tp_dealloc, reinterpret_cast<void*>(stream_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(stream_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(stream_clear)},
    {0, nullptr},
};

PyType_Slot iterator_slots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(iterator_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(iterator_next)},
    {Py_am_aiter, reinterpret_cast<void*>(iterator_self)},
    {Py_am_anext, reinterpret_cast<void*>(iterator_anext)},
    {Py_tp_dealloc, reinterpret_cast<void*>(plain_dealloc<iterator_clear>)},
    {Py_tp_traverse, reinterpret_cast<void*>(iterator_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(iterator_clear)},
    {0, nullptr},
};

PyType_Slot step_slots[] = {
    {Py_am_await, reinterpret_cast<void*>(iterator_self)},
    {Py_tp_iter, reinterpret_cast<void*>(iterator_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(step_next)},
    {Py_tp_methods, step_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(plain_dealloc<step_clear>)},
    {Py_tp_traverse, reinterpret_cast<void*>(step_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(step_clear)},
    {0, nullptr},
};

// --- the classes made per httpx base ------------------------------------------

// {httpx's stream class: the tracked class made on it}, for the process.
std::atomic<PyObject*> made_classes{nullptr};

PyObject* made_classes_dict() {
  if (PyObject* existing = made_classes.load(std::memory_order_acquire)) return existing;
  PyObject* created = PyDict_New();
  if (created == nullptr) return nullptr;
  PyObject* expected = nullptr;
  if (made_classes.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) return created;
  Py_DECREF(created);
  return expected;
}

// httpx's own stream class among the bases of the stream's class, found by
// name, so "httpx" and "httpx2" alike are served without importing either.
PyObject* httpx_stream_base(PyObject* stream, const char* base_name) {
  PyObject* mro = Py_TYPE(stream)->tp_mro;
  if (mro == nullptr || !PyTuple_Check(mro)) return nullptr;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
    auto* type = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i));
    const char* dot = std::strrchr(type->tp_name, '.');
    if (std::strcmp(dot != nullptr ? dot + 1 : type->tp_name, base_name) == 0) return reinterpret_cast<PyObject*>(type);
  }
  return nullptr;
}

Result<Ref> tracked_class(PyObject* base, ClassId own, const char* class_name) {
  PyObject* classes = made_classes_dict();
  if (classes == nullptr) return python_error();
  PyObject* found = nullptr;
  if (PyDict_GetItemRef(classes, base, &found) < 0) return python_error();
  if (found != nullptr) return Ref::steal(found);
  auto own_type = class_type_or_panic(own);
  if (!own_type) return std::unexpected(std::move(own_type.error()));
  Ref made = Ref::steal(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s(OO){ss}", class_name,
                                              reinterpret_cast<PyObject*>(*own_type), base, "__module__", "builtins"));
  if (!made) return python_error();
  PyObject* kept = nullptr;  // a class another thread made first wins
  if (PyDict_SetDefaultRef(classes, base, made.get(), &kept) < 0) return python_error();
  return Ref::steal(kept);
}

}  // namespace

PyType_Spec tracked_sync_stream_spec = {"builtins.TrackedSyncStream", sizeof(TrackedStreamObject), 0,
                                        kFlags | Py_TPFLAGS_BASETYPE, sync_stream_slots};
PyType_Spec tracked_async_stream_spec = {"builtins.TrackedAsyncStream", sizeof(TrackedStreamObject), 0,
                                         kFlags | Py_TPFLAGS_BASETYPE, async_stream_slots};
PyType_Spec tracked_stream_iterator_spec = {"builtins.TrackedStreamIterator", sizeof(StreamIteratorObject), 0,
                                            kFlags, iterator_slots};
PyType_Spec tracked_stream_step_spec = {"builtins.TrackedStreamStep", sizeof(StreamStepObject), 0, kFlags,
                                        step_slots};

// WSGITransport's, and Starlette's TestClient's, which streams an ASGI
// application's answer and passes on what it raised when closed.
bool is_application_stream(PyObject* stream) {
  return is_imported_class<"httpx._transports.wsgi", "WSGIByteStream">(stream) ||
         is_imported_class<"httpx2._transports.wsgi", "WSGIByteStream">(stream) ||
         is_imported_class<"starlette.testclient", "_TestClientResponseStream">(stream);
}

// Whether `stream` is the body of an application's answer run in process,
// as the client binds it to its response, or as another map's wrapper (of
// a client two maps track) holds it.
Result<bool> runs_application(PyObject* stream) {
  auto tracked = is_instance_of(stream, ClassId::TrackedSyncStream);
  if (!tracked) return std::unexpected(std::move(tracked.error()));
  if (*tracked) return as_stream(stream)->state != nullptr && as_stream(stream)->state->application;
  Ref bound;
  if (is_imported_class<"httpx._client", "BoundSyncStream">(stream) ||
      is_imported_class<"httpx2._client", "BoundSyncStream">(stream)) {
    auto found = attribute_if_present(stream, name<"_stream">());
    if (!found) return std::unexpected(std::move(found.error()));
    bound = std::move(*found);
    if (!bound) return false;
    stream = bound.get();
  }
  return is_application_stream(stream);
}

Result<bool> track_httpx_stream(PyObject* coverage, PyObject* response, std::unique_ptr<Interaction>& pending,
                                bool async_client) {
  auto found = attribute_if_present(response, name<"stream">());
  if (!found) return std::unexpected(std::move(found.error()));
  Ref inner = std::move(*found);
  if (!inner) return false;
  PyObject* base = httpx_stream_base(inner.get(), async_client ? "AsyncByteStream" : "SyncByteStream");
  if (base == nullptr) return false;
  auto made = async_client ? tracked_class(base, ClassId::TrackedAsyncStream, "TrackedAsyncByteStream")
                           : tracked_class(base, ClassId::TrackedSyncStream, "TrackedSyncByteStream");
  if (!made) return std::unexpected(std::move(made.error()));
  auto* type = reinterpret_cast<PyTypeObject*>(made->get());
  Ref wrapper = Ref::steal(type->tp_alloc(type, 0));
  if (!wrapper) return python_error();
  TrackedStreamObject* tracked = as_stream(wrapper.get());
  tracked->inner = inner.release();
  tracked->coverage = Ref::borrow(coverage).release();
  tracked->response = Ref::borrow(response).release();
  new (&tracked->borrow) BorrowFlag(0);
  tracked->state = new StreamState{std::move(pending), {}, false};
  auto application = runs_application(tracked->inner);
  if (!application) return std::unexpected(std::move(application.error()));
  tracked->state->application = *application;
  if (auto bytes = map_open_bytes(coverage)) tracked->state->body.count_on(std::move(bytes));
  PyObject* stream_name = name<"stream">();
  if (stream_name == nullptr || PyObject_SetAttr(response, stream_name, wrapper.get()) < 0) {
    pending = std::move(tracked->state->pending);  // the caller records it now
    return python_error();
  }
  return true;
}

}  // namespace varnitel::binding

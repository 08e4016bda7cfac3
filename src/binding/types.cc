// Type objects, the warning class and the panic exception: one process-wide cell each, filled
// on first need. Two threads racing to create a class both build one; the
// first compare-and-swap wins and the loser drops its copy.

#include "binding/types.h"

#include <array>   // std::array
#include <atomic>  // std::atomic
#include <string>  // std::string

namespace varnitel::binding {
namespace {

// Takes over the caller's reference to `created` and gives back a borrowed pointer to whatever the
// cell holds. The winner's reference stays with the cell and nothing here releases it, so callers
// must not drop the result.
PyObject* publish(std::atomic<PyObject*>& cell, PyObject* created) {
  PyObject* expected = nullptr;
  // The strong form matters: a weak exchange may fail spuriously with `expected` still null, and
  // the code below would then drop the new object and return nullptr. On a real failure `expected`
  // receives the winner's pointer.
  if (cell.compare_exchange_strong(expected, created, std::memory_order_acq_rel)) return created;
  Py_DECREF(created);
  return expected;
}

// Indexed by the numeric value of `ClassId`, from 0 for `CoverageMap` to 19 for `WerkzeugHook`, so
// `kClassCount` must grow with the enumeration. A null cell means not created yet.
std::array<std::atomic<PyObject*>, kClassCount> type_cells{};
std::atomic<PyObject*> panic_cell{nullptr};
std::atomic<PyObject*> warning_cell{nullptr};

// A new `ClassId` needs its case here: without one its specification is nullptr, which
// `class_type` hands straight to `PyType_FromSpec`.
PyType_Spec* spec_of(ClassId id) {
  switch (id) {
    case ClassId::CoverageMap: return &coverage_map_spec;
    case ClassId::RequestsPlugin: return &requests_plugin_spec;
    case ClassId::HttpxPlugin: return &httpx_plugin_spec;
    case ClassId::FlaskPlugin: return &flask_plugin_spec;
    case ClassId::DjangoPlugin: return &django_plugin_spec;
    case ClassId::ResponseHook: return &response_hook_spec;
    case ClassId::SyncResponseHook: return &sync_response_hook_spec;
    case ClassId::AsyncResponseHook: return &async_response_hook_spec;
    case ClassId::AsyncResponseHookAwaitable: return &async_response_hook_awaitable_spec;
    case ClassId::MethodWrapper: return &method_wrapper_spec;
    case ClassId::AsyncMethodWrapper: return &async_method_wrapper_spec;
    case ClassId::AsyncMethodCallAwaitable: return &async_method_call_awaitable_spec;
    case ClassId::TrackedSyncStream: return &tracked_sync_stream_spec;
    case ClassId::TrackedAsyncStream: return &tracked_async_stream_spec;
    case ClassId::TrackedStreamIterator: return &tracked_stream_iterator_spec;
    case ClassId::TrackedStreamStep: return &tracked_stream_step_spec;
    case ClassId::TrackedBodyIterator: return &tracked_body_iterator_spec;
    case ClassId::TrackedCall: return &tracked_call_spec;
    case ClassId::TrackedCalls: return &tracked_calls_spec;
    case ClassId::WerkzeugHook: return &werkzeug_hook_spec;
  }
  return nullptr;
}

constexpr const char kPanicDoc[] =
    "Raised when native code called from Python fails an internal check.\n"
    "\n"
    "Like SystemExit, it derives from BaseException, so that it typically\n"
    "propagates all the way up and ends the interpreter instead of being\n"
    "caught by handlers of Exception.";

constexpr const char kWarningDoc[] =
    "Warns of what a coverage map leaves out: a part of the API description\n"
    "that could not be built, or a request that matched no operation.";

}  // namespace

// The result is borrowed from the cell. A failed creation stores nothing, so the next call tries
// again.
PyObject* coverage_warning_class() {
  if (PyObject* existing = warning_cell.load(std::memory_order_acquire)) return existing;
  PyObject* created =
      PyErr_NewExceptionWithDoc("varnitel_community.CoverageWarning", kWarningDoc, PyExc_UserWarning, nullptr);
  if (created == nullptr) return nullptr;
  return publish(warning_cell, created);
}

PyTypeObject* class_type(ClassId id) {
  auto& cell = type_cells[static_cast<std::size_t>(id)];
  // The acquire load pairs with the release half of the exchange in `publish`, so a thread that
  // sees the pointer also sees the finished type.
  if (PyObject* existing = cell.load(std::memory_order_acquire)) return reinterpret_cast<PyTypeObject*>(existing);
  PyObject* created = PyType_FromSpec(spec_of(id));
  if (created == nullptr) return nullptr;
  return reinterpret_cast<PyTypeObject*>(publish(cell, created));
}

Result<PyTypeObject*> class_type_or_panic(ClassId id) {
  if (PyTypeObject* type = class_type(id)) return type;
  // Prints the pending Python error and clears it, so that only the returned panic describes the
  // failure.
  PyErr_WriteUnraisable(nullptr);
  const char* full = spec_of(id)->name;  // "builtins.Name"
  // `sizeof` counts the terminating zero, so it is 9: eight letters plus one for the dot.
  // "builtins.CoverageMap" thus yields "CoverageMap"; a specification name without that prefix
  // would be cut wrongly.
  std::string name = full + sizeof("builtins");
  return fail(Error::Kind::Panic, "An error occurred while initializing class " + name);
}

// May create the class just to answer, so the check itself can fail with a panic.
Result<bool> is_instance_of(PyObject* object, ClassId id) {
  auto type = class_type_or_panic(id);
  if (!type) return std::unexpected(std::move(type.error()));
  return static_cast<bool>(PyObject_TypeCheck(object, *type));
}

// Returns with a Python error set on every path: the panic, or the error that kept its class from
// being made.
void raise_panic(const char* message) {
  PyObject* type = panic_cell.load(std::memory_order_acquire);
  if (type == nullptr) {
    PyObject* created = PyErr_NewExceptionWithDoc("varnitel_community.PanicException", kPanicDoc,
                                                  PyExc_BaseException, nullptr);
    if (created == nullptr) return;  // that failure is already set
    type = publish(panic_cell, created);
  }
  PyErr_SetString(type, message && *message ? message : "native code failed an internal check");
}

}  // namespace varnitel::binding

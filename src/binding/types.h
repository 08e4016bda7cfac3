#pragma once
// The module's twelve classes, the four that stand in the streams of
// tracked httpx responses, the one that stands in the body of a streamed
// werkzeug response and the three that follow the calls of a tracked
// werkzeug test client: heap types made from type specifications,
// created once per process on first need and published with a
// compare-and-swap. Only `CoverageMap` is created at import.

#include "binding/compat.h"
#include "binding/error.h"

namespace varnitel::binding {

enum class ClassId : unsigned char {
  CoverageMap,
  RequestsPlugin,
  HttpxPlugin,
  FlaskPlugin,
  DjangoPlugin,
  ResponseHook,
  SyncResponseHook,
  AsyncResponseHook,
  AsyncResponseHookAwaitable,
  MethodWrapper,
  AsyncMethodWrapper,
  AsyncMethodCallAwaitable,
  TrackedSyncStream,
  TrackedAsyncStream,
  TrackedStreamIterator,
  TrackedStreamStep,
  TrackedBodyIterator,
  TrackedCall,
  TrackedCalls,
  WerkzeugHook,
};
inline constexpr int kClassCount = 20;

/// The class, created on first call; nullptr with the Python error set when
/// creation fails.
PyTypeObject* class_type(ClassId id);

/// As `class_type`, for callers that cannot report the interpreter's error:
/// it is printed as unraisable and the result is the panic "An error
/// occurred while initializing class {}".
Result<PyTypeObject*> class_type_or_panic(ClassId id);

/// Whether `object` is an instance of the class (subclasses too).
Result<bool> is_instance_of(PyObject* object, ClassId id);

/// The warning class `CoverageWarning` (a subclass of UserWarning), made on
/// first call; nullptr with the Python error set when that fails.
PyObject* coverage_warning_class();

/// Sets the panic exception (derived from BaseException) with `message`, or
/// a generic text when it is empty.
void raise_panic(const char* message);

// The specifications, one per class, each beside its methods.
extern PyType_Spec coverage_map_spec;
extern PyType_Spec requests_plugin_spec;
extern PyType_Spec httpx_plugin_spec;
extern PyType_Spec flask_plugin_spec;
extern PyType_Spec django_plugin_spec;
extern PyType_Spec response_hook_spec;
extern PyType_Spec sync_response_hook_spec;
extern PyType_Spec async_response_hook_spec;
extern PyType_Spec async_response_hook_awaitable_spec;
extern PyType_Spec method_wrapper_spec;
extern PyType_Spec async_method_wrapper_spec;
extern PyType_Spec async_method_call_awaitable_spec;
extern PyType_Spec tracked_sync_stream_spec;
extern PyType_Spec tracked_async_stream_spec;
extern PyType_Spec tracked_stream_iterator_spec;
extern PyType_Spec tracked_stream_step_spec;
extern PyType_Spec tracked_body_iterator_spec;
extern PyType_Spec tracked_call_spec;
extern PyType_Spec tracked_calls_spec;
extern PyType_Spec werkzeug_hook_spec;

}  // namespace varnitel::binding

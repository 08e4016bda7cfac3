#pragma once
// The wrappers that stand in a test client's request methods.

#include "binding/objects.h"

namespace varnitel::binding {

/// Replaces the client's "get", "post", "put", "patch", "delete", "head",
/// "options" and "trace" with wrappers of class `wrapper` (MethodWrapper or
/// AsyncMethodWrapper) that record through `recorder`, finding the request
/// on the response's attribute `request_attr` (an interned name that lives
/// as long as the process). A failure leaves the methods
/// before it replaced.
Result<void> wrap_client_methods(PyObject* client, PyObject* coverage, PyObject* request_attr,
                                 WrapperRecorder recorder, ClassId wrapper);

}  // namespace varnitel::binding

#pragma once
// Instance layouts of the classes that hold Python references: the object
// header, the class's own fields, then the borrow flag. `CoverageMap`'s
// layout is in coverage_map.h, beside the recorder state it owns.

#include <cstdint>  // std::uint64_t
#include <ctime>    // timespec

#include "binding/borrow.h"
#include "binding/compat.h"
#include "binding/error.h"
#include "binding/ref.h"
#include "binding/types.h"

namespace varnitel::binding {

/// The four plugins and the three response hooks.
struct PluginObject {
  PyObject_HEAD
  PyObject* coverage;  // strong, a CoverageMap
  BorrowFlag borrow;
};

/// Pending while `coverage` is set; done (every field cleared) after the
/// first `__next__`.
struct HookAwaitableObject {
  PyObject_HEAD
  PyObject* coverage;
  PyObject* request;  // nullptr: read from the response when awaited
  PyObject* response;
  PyObject* result;
  BorrowFlag borrow;
};

/// Records one test-client exchange: the map, the request found on the
/// response, the response (nullptr for none), the measured seconds, and
/// what the werkzeug hooks learnt of the request the response answers (the
/// `TrackedCall` that noted it, or nullptr; for a request an httpx
/// transport raised on, the client that sent it).
using WrapperRecorder = Result<void> (*)(PyObject* coverage, PyObject* request, PyObject* response, float elapsed,
                                         PyObject* sent);

struct MethodWrapperObject {
  PyObject_HEAD
  vectorcallfunc vectorcall;  // calls pass their arguments on without a tuple
  PyObject* coverage;
  PyObject* wrapped;          // the client's bound method before tracking
  PyObject* request_attr;     // interned, process-wide: "request", "wsgi_request", "asgi_request"
  WrapperRecorder recorder;
  std::uint64_t tracking;     // shared by the wrappers one `track_client` call installs
  bool records_raised;        // an asynchronous transport's call (`AsyncTransportRaised`)
  BorrowFlag borrow;
};

struct MethodCallAwaitableObject {
  PyObject_HEAD
  PyObject* coroutine;
  timespec start;
  PyObject* coverage;
  PyObject* request_attr;
  WrapperRecorder recorder;
  // A transport's call: the request it was handed, recorded only if the
  // coroutine raises (its response is the hooks'), and let go when it ends.
  bool records_raised;
  PyObject* request;
  BorrowFlag borrow;
};

/// A new plugin or hook object of class `id` bound to `coverage`.
Result<Ref> new_plugin_object(ClassId id, PyObject* coverage);

/// `__new__(cls, coverage)` of the plugins and hooks.
PyObject* plugin_new(PyTypeObject* type, PyObject* args, PyObject* kwargs);
/// Shared deallocation, traversal and clearing of plugins and hooks.
void plugin_dealloc(PyObject* self);
int plugin_traverse(PyObject* self, visitproc visit, void* arg);
int plugin_clear(PyObject* self);

/// The readings of the monotonic clock, and the seconds between two, as the
/// wrappers measure them (zero when the later is not after the earlier).
timespec monotonic_now();
float elapsed_seconds(const timespec& start, const timespec& end);

}  // namespace varnitel::binding

#pragma once
// The calls of a tracked werkzeug test client under way, and what they
// learn of the answer to each request while the application gives it
// (werkzeug_calls.cc).

#include <cstdint>  // std::uint16_t, std::uint64_t
#include <ctime>    // timespec

#include "binding/compat.h"
#include "binding/error.h"
#include "binding/ref.h"

namespace varnitel::binding {

/// What the body of an answer is, as far as it can be told without running
/// any of it.
enum class AnswerBody : unsigned char {
  /// Neither a werkzeug response nor a WSGI result with a length was seen.
  Unknown,
  /// The application's response holds no list (a generator, a file): only
  /// the user may read it.
  Stream,
  /// Nothing is sent (HEAD, 1xx, 204, 304).
  Empty,
  /// The body is the items of a list or tuple.
  Items,
};

/// An outermost call of a tracked client under way (a `TrackedCall`): its
/// tracking, when the request now under way began, and the call it runs
/// inside. Kept on the running context's stack of calls (a context
/// variable), so threads, asyncio tasks and greenlets each see their own
/// calls. The same object is what werkzeug's
/// test client calls as the application for each request the call sends:
/// it calls the client's application and, with the werkzeug hooks, notes
/// what the answer was, which the call's recording reads. One object per
/// call, so a request costs one allocation for all of it.
struct CallFrame {
  PyObject_HEAD
  vectorcallfunc vectorcall;  // as the application
  std::uint64_t tracking;
  timespec mark;
  PyObject* outer;  // the frame of the call this one runs inside, or nullptr
  /// The frame noting the answer the application is giving right now: the
  /// one this call sent (held by `sent`), or that of a WSGI callable run
  /// from inside the application (held by the frame serving before it);
  /// nullptr between requests.
  PyObject* serving;
  PyObject* sent;  // the frame noting the answer to the last request this call sent
  /// The response the last redirect hop returned, until the next hop
  /// records it: werkzeug may raise on it (a redirect loop) before the call
  /// returns it.
  PyObject* hop;
  // What the application answered, for the request sent with this frame as
  // the application; each request sent clears it.
  PyObject* application;  // the client's, while it answers
  PyObject* answer;       // the iterable the test client made of the answer's body
  PyObject* items;        // a WSGI result with a length: the body itself
  PyObject* returned;     // any other WSGI result
  PyObject* response;     // the application's werkzeug response, as it became the answer
  PyObject* answered;     // what that response answered with
  PyObject* environ;      // the environ that response answered
  PyObject* failed;       // the request's environ, when the application raised
  /// The frame of the last WSGI callable run through `run_wsgi_app` from
  /// inside the application while it answered: Flask making its response
  /// of an `HTTPException` or another WSGI application it was given, whose
  /// body is what that run made; or a request an untracked client sent.
  PyObject* converted;
};

/// The calls under way in the running context: the context's own stack of
/// them (nullptr before its first call) and the innermost frame on it
/// (nullptr between calls), which holds the frames outside it.
struct RunningCalls {
  PyObject* stack = nullptr;
  CallFrame* innermost = nullptr;
};
/// Reads them into `out`; -1 with the error set when the context variable
/// cannot be read.
int running_calls(RunningCalls& out);
/// A frame for a call of `tracking` that began at `mark`, inside the
/// innermost call of `running`.
Result<Ref> new_call_frame(std::uint64_t tracking, const timespec& mark, const RunningCalls& running);
/// The call `frame` runs inside, or nullptr.
inline CallFrame* outer_call(const CallFrame& frame) { return reinterpret_cast<CallFrame*>(frame.outer); }
/// `callable(*args)` with `frame` as the innermost call of the running
/// context (`running` as read before); the context's calls are restored
/// whether it returns or raises.
Result<Ref> call_in_frame(const RunningCalls& running, PyObject* frame, PyObject* callable, PyObject* const* args,
                          size_t nargsf, PyObject* kwnames);
/// Lets go of the frame whose notes the call read, once it has recorded.
void end_call_frame(CallFrame& frame);

/// What the hooks saw of the answer whose body the test client made into
/// `iterable`, with the status the client read, in the response
/// `delivered` (`sent` is a frame's `sent`): Unknown where they saw another
/// answer or nothing, or the application's response had another status
/// (middleware answered in its place) or other framing headers (middleware
/// made a body of its own). `items` gets the body's list or tuple (Items).
/// A failure that is no `Exception` passes.
Result<AnswerBody> sent_answer(PyObject* sent, PyObject* iterable, PyObject* delivered, std::uint16_t status,
                               Ref& items);

/// The request whose sending raised in the application (a frame's `sent`
/// whose `failed` is set): the werkzeug request the test client made of
/// that environ, or one made of it now.
Result<Ref> failed_request(PyObject* sent);

/// Hooks werkzeug's `run_wsgi_app` and `Response.__call__` once per process:
/// inside a tracked call they note on its frame what the answer's body is,
/// and otherwise pass every call on as it came. An attribute werkzeug
/// lacks is left as it is.
Result<void> watch_werkzeug_requests();

}  // namespace varnitel::binding

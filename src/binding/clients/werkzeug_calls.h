#pragma once
// What a tracked werkzeug test client learns of the answer to a request
// while the application gives it (werkzeug_calls.cc).

#include <cstdint>  // std::uint16_t

#include "binding/compat.h"
#include "binding/error.h"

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

/// A `WsgiCall`: werkzeug's test client calls it as the application, and it
/// calls the client's application, for one request of a tracked call.
struct WsgiCallObject {
  PyObject_HEAD
  vectorcallfunc vectorcall;
  PyObject* application;  // the client's, while the application answers
  PyObject* answer;       // the iterable the test client made of the answer's body
  PyObject* items;        // the body's list or tuple (Items)
  std::uint16_t status;   // the application's response's; 0 where the WSGI result itself was read
  AnswerBody body;
};

/// Hooks werkzeug's `run_wsgi_app` and `Response.__call__` once per process:
/// inside a tracked call they note on a `WsgiCall` what the answer's body
/// is, and otherwise pass every call on as it came. An attribute werkzeug
/// lacks is left as it is.
Result<void> watch_werkzeug_requests();

}  // namespace varnitel::binding

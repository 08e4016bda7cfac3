#pragma once
// The wrappers that stand in a test client's request methods.

#include <span>  // std::span

#include "binding/objects.h"

namespace varnitel::binding {

/// When a wrapper records. Each client has one method through which every
/// request it sends passes, whichever method the test called; that method
/// is wrapped, so a request is recorded once however many of the client's
/// methods it went through.
enum class WrapperKind : unsigned char {
  /// Every call sends one request: its response is recorded (Django's
  /// `Client.request`).
  EachCall,
  /// The same for a method that returns a coroutine (Django's
  /// `AsyncClient.request`); an `AsyncMethodWrapper`.
  EachAsyncCall,
  /// A call may send several requests by calling the method again, one per
  /// redirect it follows (werkzeug's `open`): the calls it makes itself pass
  /// through, and it records the response it returns, or, where the
  /// application raised, the request without a response. A call the
  /// application makes while it answers (a view sending a request through
  /// the same client) is a request of its own and records itself. The
  /// calls under way are frames (clients/werkzeug_calls.h).
  OutermostCall,
  /// Inside an outermost call, hands over a redirect response before the
  /// next request goes out (werkzeug's `resolve_redirect`): that response
  /// is recorded then, while its request's body can still be read.
  RedirectHop,
  /// Handed each response, raises the exception the view raised in its
  /// place (Django's `check_exception`, whose raising the wrapped request
  /// method lets through unrecorded): the request is recorded then,
  /// without a response, and the exception passes on as it is.
  ViewRaised,
  /// Hands one request, its first argument, to the client's transport
  /// (httpx's `_send_single_request`, Django's handler's `get_response`) and
  /// passes the response on, which the client's response hooks or request
  /// method record; what the transport raises never reaches them, so the
  /// recorder is handed the request then, without a response and with the
  /// object the method is bound to as `sent`, and the exception passes on
  /// as it is.
  TransportRaised,
  /// The same for a method that returns a coroutine (httpx's
  /// `AsyncClient`, Django's `get_response_async`); an `AsyncMethodWrapper`.
  AsyncTransportRaised,
};

struct WrappedMethod {
  const char* name;
  WrapperKind kind;
};

/// Replaces the client's methods named in `methods`, in order, with wrappers
/// that record through `recorder`, finding the request on the response's
/// attribute `request_attr` (an interned name that lives as long as the
/// process). The wrappers of one call form one tracking. A failure leaves
/// the methods before it replaced.
Result<void> wrap_client_methods(PyObject* client, PyObject* coverage, PyObject* request_attr,
                                 WrapperRecorder recorder, std::span<const WrappedMethod> methods);

}  // namespace varnitel::binding

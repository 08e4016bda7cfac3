#pragma once
// The httpx side of a recorded exchange, read as the client holds it: the
// request's body and the response's body and elapsed time are what httpx
// has already read or measured, never read here, so no stream is consumed
// ahead of the client and a response that cannot give them records them
// as absent (elapsed 0.0).

#include <memory>    // std::unique_ptr
#include <optional>  // std::optional
#include <string>    // std::string

#include "binding/compat.h"
#include "binding/error.h"
#include "openapi/recorders/core.h"

namespace varnitel::binding {

/// The request, its status and headers; no response body, elapsed 0.0,
/// no timestamp yet.
Result<std::unique_ptr<Interaction>> httpx_exchange_head(PyObject* request, PyObject* response);

/// `response.elapsed` in seconds, or 0.0 where the response cannot give it
/// (httpx raises until the response is closed, and forever for a response
/// a mock transport built already read).
Result<float> httpx_elapsed_or_zero(PyObject* response);

/// The body of a request or response as httpx holds it once read; absent
/// where it has none (`content` raises until the body is read).
Result<std::optional<std::string>> httpx_content_if_read(PyObject* object);

/// Stamps the interaction now and queues it.
Result<void> commit_httpx_exchange(PyObject* coverage, std::unique_ptr<Interaction> interaction);

/// What the response hooks do with an exchange (both clients): a response
/// that is already closed is recorded now; an open one gets its stream
/// wrapped (`httpx_stream.cc`) and is recorded when the client closes it,
/// with the body if the stream was read to its end. `async_client`: the
/// stream is an asynchronous one. Failures are the caller's to turn into a
/// warning.
Result<void> record_httpx_when_closed(PyObject* coverage, PyObject* request, PyObject* response, bool async_client);

/// A request whose sending raised `raised` (handed as what was sent),
/// counted without a response where the exception came through
/// an application run in process (by httpx's `WSGITransport` or
/// `ASGITransport`, or Starlette's TestClient's transport, which pass on
/// what the application raised); any other failure reached no application
/// known to have answered, and counts nothing, as requests' adapters'
/// failures count nothing. A `WrapperRecorder`.
Result<void> record_httpx_raised(PyObject* coverage, PyObject* request, PyObject* response, float elapsed,
                                 PyObject* raised);

/// Wraps the open response's stream so that its close records `pending`:
/// false when the stream is not one of httpx's stream classes (nothing is
/// changed then, and `pending` is left to the caller).
Result<bool> track_httpx_stream(PyObject* coverage, PyObject* response, std::unique_ptr<Interaction>& pending,
                                bool async_client);

}  // namespace varnitel::binding

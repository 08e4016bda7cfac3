#pragma once
// The conversions of the four client families' request and response
// objects into one interaction, recorded into a `CoverageMap`. Everything
// is read before the map is borrowed, and the borrow is held only while the
// recorder runs; a map found borrowed fails the one call with RuntimeError
// "Already borrowed" (two threads recording at once, or a hook firing while
// the map is busy) and the interaction is dropped.
//
// `response` and `timestamp` may be nullptr (absent); the callers turn
// Python's None into nullptr first.

#include <memory>    // std::unique_ptr, std::shared_ptr
#include <optional>  // std::optional
#include <string>    // std::string

#include "binding/compat.h"
#include "binding/error.h"
#include "binding/ref.h"
#include "openapi/recorders/core.h"

namespace varnitel::binding {

/// `without_body`: the response's body is recorded as absent, unread (a
/// streamed one is the user's to read).
Result<void> record_requests_interaction(PyObject* coverage, PyObject* request, PyObject* response,
                                         PyObject* timestamp, bool without_body = false);
/// The hooks' recording of httpx exchanges is in httpx_exchange.h.
Result<void> record_httpx_interaction(PyObject* coverage, PyObject* request, PyObject* response,
                                      PyObject* timestamp);
/// `sent`: what the werkzeug hooks saw of the answer (the `TrackedCall`
/// that noted it), or nullptr.
Result<void> record_flask_interaction(PyObject* coverage, PyObject* request, PyObject* response, PyObject* timestamp,
                                      float elapsed, PyObject* sent = nullptr);
Result<void> record_django_interaction(PyObject* coverage, PyObject* request, PyObject* response,
                                       PyObject* timestamp, float elapsed);

/// For the paths that record on their own (hooks and method wrappers),
/// which must never turn the user's request into an exception: a failure to
/// record becomes a `CoverageWarning` naming the failure, and the call goes
/// on. What passes through: a warning a filter turned into an exception
/// (`Error::Kind::Warning`: the interaction was recorded, and the warning is
/// the call's own), a `BaseException` that is no `Exception`
/// (KeyboardInterrupt), and panics.
Result<void> recorded_or_warned(Result<void> recorded);
/// For a call whose wrapped work raised `raised` (taken off the error
/// indicator), once the exchange is recorded: puts `raised` back as it is
/// (the same object, its own traceback), or, where the recording failed (a
/// warning a filter raised), that failure in its place, with `raised` as
/// its context.
void raise_after_recording(Ref raised, Result<void> recorded);

// --- shared steps ----------------------------------------------------------

/// `new_recorded_request`, with ValueError "Invalid URL: {}" on a bad URL.
Result<RecordedRequest> recorded_request(HttpMethod method, const std::string& url,
                                         std::optional<std::string> body, CaseInsensitiveHeaders headers);

/// Takes the map's exclusive borrow and hands the interaction to the
/// recorder's queue (recorded with the next batch or flush), then says the
/// warnings found, that of the interaction's own arrival among them.
Result<void> commit_interaction(PyObject* coverage, std::unique_ptr<Interaction> interaction);
Result<void> commit_interaction(PyObject* coverage, std::unique_ptr<DeferredInteraction> interaction);
/// Hands the map an exchange whose response body is still open, and
/// records it now unless recorded already (open_interaction.h); a map
/// found borrowed then records it at its next flush.
Result<void> commit_open_interaction(PyObject* coverage, std::shared_ptr<OpenInteraction> open);
Result<void> close_open_interaction(PyObject* coverage, OpenInteraction& open);
/// The count of the bytes the map's open exchanges keep together, for a
/// client that keeps a stream's bytes itself; none while the map is busy
/// (the stream then keeps its own bound alone).
std::shared_ptr<OpenBytes> map_open_bytes(PyObject* coverage);

/// Leaves a werkzeug response's streamed body to the user: the exchange
/// (without its response body) is recorded when the user has read the body
/// to its end, with what was read, or, without a body, when the user closes
/// the response or the map next flushes (werkzeug_stream.cc).
Result<void> follow_werkzeug_stream(PyObject* coverage, PyObject* response,
                                    std::unique_ptr<DeferredInteraction> exchange);

/// `getattr(object, name)`, or an empty `Ref` where reading it raises an
/// `Exception` (a property of what the object does not hold); anything
/// that is no `Exception` (KeyboardInterrupt) passes through.
Result<Ref> attribute_if_given(PyObject* object, PyObject* name);
/// `getattr(object, name)`, or an empty `Ref` where it has no such
/// attribute (AttributeError); any other failure is the error.
Result<Ref> attribute_if_present(PyObject* object, PyObject* name);

/// The response's `status_code` as an unsigned 16-bit code.
Result<std::uint16_t> read_status(PyObject* response);

/// werkzeug's request headers read from the WSGI environ they view into
/// `out` (empty): the pairs of `headers.items()`; false, `out` left empty,
/// when `headers` is not werkzeug's view of a plain environ or holds what
/// only `items()` reads exactly (client_werkzeug.cc).
bool read_werkzeug_environ_headers(PyObject* headers, CaseInsensitiveHeaders& out);
/// The pairs `read_werkzeug_environ_headers` reads, left as the environ's own
/// texts: a tuple of keys and values, one after the other; nothing where that
/// reader reads nothing either. `insert_environ_headers` reads the tuple as
/// the reader reads the environ.
Ref capture_werkzeug_environ_headers(PyObject* headers);
void insert_environ_headers(PyObject* pairs, CaseInsensitiveHeaders& out);

/// `read_headers` of a response into `out` (empty), walking werkzeug's own
/// `Headers` directly. With `capture`, pairs that need no more than their
/// reading are kept there instead, as a tuple of (name, value) tuples, for
/// `insert_header_pairs` to read into `out` later.
Result<void> read_werkzeug_response_headers(PyObject* response, CaseInsensitiveHeaders& out, Ref* capture = nullptr);
void insert_header_pairs(PyObject* pairs, CaseInsensitiveHeaders& out);
/// What werkzeug's own `get_data()` gives (a body, or none where it
/// raises), read from the list it joins without running it (so no second
/// run of it costs the suite's next call): the response's own list, or,
/// where the test client left the response unbuffered, the list the
/// application answered with, found through `sent` (what the hooks saw of
/// the answer, given the `status` the client read) or, without it, behind
/// the client's iterators. A body that may be a stream is never read here:
/// `streamed` is set and the body given as none. Nothing when the
/// response's class holds another `get_data` or `iter_encoded` than
/// werkzeug's, or the list
/// holds other than exact bytes and texts. With `capture`, a body that is
/// one exact `bytes` object is kept there instead of copied (and given as
/// none).
std::optional<Result<std::optional<std::string>>> werkzeug_response_data(PyObject* response, Ref* capture,
                                                                        bool& streamed, PyObject* sent,
                                                                        std::uint16_t status);
/// The status werkzeug's `status_code` property reads (`_status_code`),
/// without running it; nothing when the response's class holds another.
std::optional<Result<std::uint16_t>> werkzeug_status_code(PyObject* response);

/// The test clients' "items()" walk of header pairs: pairs refused by the
/// pair reader are skipped; a failing `items` call gives no headers.
Result<CaseInsensitiveHeaders> header_pairs(PyObject* mapping, bool django_meta);

}  // namespace varnitel::binding

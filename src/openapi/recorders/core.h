#pragma once
// The recorder: the state inside every coverage map, and the calls through
// which the binding hands it interactions, errors and the API testing tool's
// interaction lists. All of it runs on the caller's thread while the caller
// holds the map's exclusive borrow.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t, std::uint16_t
#include <memory>       // std::unique_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "http/headers.h"
#include "http/methods.h"
#include "http/request.h"
#include "json/value.h"
#include "openapi/operations/operations_map.h"

namespace varnitel {

class OpenInteraction;  // open_interaction.h
class OpenBytes;        // open_interaction.h

/// Where a response body stands against its Content-Encoding.
enum class BodyCoding : std::uint8_t {
  AsSent,     // the bytes as they came: the recorder undoes the coding
  Decoded,    // the client undid it already (requests' and httpx's `content`)
  OverLimit,  // the client's bytes passed the kept bound: absent, and said so
};

struct RecordedResponse {
  std::uint16_t status = 0;
  std::optional<std::string> body;  // absent and empty are distinct
  CaseInsensitiveHeaders headers;
  float elapsed = 0.0f;  // seconds; 0 when the client gave none
  BodyCoding coding = BodyCoding::AsSent;
  /// Absent because the streamed bodies left open passed what a map keeps
  /// of them (open_interaction.h): said once per operation.
  bool body_over_bound = false;
};

struct Interaction {
  RecordedRequest request;
  std::optional<RecordedResponse> response;
  double timestamp = 0.0;  // seconds since the Unix epoch
};

struct BufferedInteraction {
  Interaction interaction;
  /// Set only for interactions recorded against a named operation (the API
  /// testing tool's lists): they are replayed the same way, without routing.
  std::optional<std::string> path;
};

/// What routing reads of a request: its method, and the path and fragment
/// of its URL as the URL parser gives them.
struct RequestLine {
  std::string_view path;
  std::optional<std::string_view> fragment;
  HttpMethod method = HttpMethod::None;
};

/// The line of a made request, viewing its texts.
RequestLine request_line_of(const RecordedRequest& request) noexcept;

/// One side of an exchange as the read on arrival takes it: the body and
/// the two headers that say how to read it (a request's only with a
/// body, a response's whether or not it has one).
struct BodyHead {
  std::optional<std::string_view> body;
  std::optional<std::string_view> content_type;
  std::optional<std::string_view> content_encoding;
};

/// What the read on arrival takes of an exchange, viewing its reader's
/// texts.
struct ExchangeHead {
  BodyHead request;
  std::optional<BodyHead> response;
  std::uint16_t status = 0;
  BodyCoding coding = BodyCoding::AsSent;
  bool body_over_bound = false;
};

/// The head of a made interaction, viewing its texts.
ExchangeHead exchange_head(const Interaction& interaction);

/// An interaction made only when its batch is recorded: a client
/// integration reads what it needs from its objects at once and leaves the
/// conversion of what cannot fail to then, when the recorder's code is in
/// the processor's caches (the binding's test-client readers).
class DeferredInteraction {
 public:
  virtual ~DeferredInteraction() = default;
  /// The interaction, made once and kept here; nullptr when none can be
  /// made (what the reader deferred cannot fail, so that does not happen).
  virtual Interaction* make() = 0;
  /// The same for its batch, which counts it: what nothing counted reads
  /// (the response's headers, read on arrival already) may be left out.
  virtual Interaction* make_counted() { return make(); }
  /// The bytes of its bodies and its URL, for the queue's bound.
  virtual std::size_t held_bytes() const noexcept = 0;
  /// The request's line, known before `make`: the interaction is routed
  /// when it arrives. Its texts stay valid, and equal to the made
  /// request's, as long as the object lives.
  virtual RequestLine request_line() const noexcept = 0;
  /// The bodies and the headers that say how to read them, known before
  /// `make` alike: they are read when the interaction arrives. Making may
  /// move a body its views point into; taken after `make`, it views the
  /// made exchange's.
  virtual ExchangeHead head() const = 0;
};

/// Where routing sent a request.
struct RoutedOperation {
  Operation* operation = nullptr;
  const std::string* template_text = nullptr;  // the key of its path item
  RouteParams params;                          // views into the routed path and the map
};

/// A body as the read on arrival left it for the checking.
struct ReadBody {
  /// The request body record (its index among the operation's parameters)
  /// or the response's content entry that counts it.
  std::size_t parameter = 0;
  ContentEntry* entry = nullptr;
  /// Its value, to trace; none where it is not traced or cannot be read.
  std::optional<Json> value;
  /// A short JSON body, checked on arrival and read into its value by the
  /// batch (arrival.cc says why).
  bool json = false;
};

/// What the read on arrival found of an interaction's bodies: each is
/// decoded and checked once, there, and its batch counts and traces what
/// it found.
struct ReadBodies {
  /// The request body the parameters read, where it is not the request's
  /// own: decoded of its Content-Encoding, or none (empty, or lost).
  enum class Request : std::uint8_t { AsSent, Decoded, None };
  Request request = Request::AsSent;
  std::string decoded;
  /// The body record that took the request body, and the others of media
  /// types sharing its essence (rare).
  std::optional<ReadBody> taken;
  std::vector<ReadBody> also_taken;
  /// The declared response the status counts on (none: an unexpected
  /// status), the content entry that took the response body, when one did,
  /// and the body decoded of its Content-Encoding, where it was.
  ResponseEntry* status_entry = nullptr;
  std::optional<ReadBody> response;
  std::optional<std::string> response_decoded;

  /// A record that took the request body, to fill.
  ReadBody& take() { return taken ? also_taken.emplace_back() : taken.emplace(); }
};

/// A queued interaction with the route it was given on arrival: its batch
/// records it there without routing it again, with what its read found.
struct QueuedInteraction {
  std::unique_ptr<DeferredInteraction> interaction;
  RoutedOperation route;
  ReadBodies read;
  /// The routed path where it is no view of the request line's (a map
  /// with "#" in its templates): on the heap, so the views survive moves.
  std::unique_ptr<std::string> storage;
};

struct BufferedError {
  std::string path;  // exactly as the caller passed it
  std::string message;
  HttpMethod method = HttpMethod::None;
};

/// One keyword counter that grew while an interaction of the API testing
/// tool was recorded.
struct KeywordOutcome {
  enum class Kind : std::uint8_t { Valid = 0, Invalid = 1, Skipped = 2 };
  std::string key;
  Kind outcome = Kind::Valid;
};

struct RecorderState {
  OperationsMap operations;
  /// Present only when buffering is on.
  std::optional<std::vector<BufferedInteraction>> interactions;
  std::size_t processed = 0;  // buffered entries already recorded
  std::vector<BufferedError> errors;  // filled only when buffering is on
  /// Interactions handed to `queue_interaction` and not yet recorded (only
  /// with buffering off), and the bytes of their bodies.
  std::vector<QueuedInteraction> queued;
  std::size_t queued_bytes = 0;
  /// The bytes of the queued bodies the read on arrival may have read into
  /// values, which a batch bounds apart.
  std::size_t held_value_bytes = 0;
  /// Exchanges whose response body the client is still reading, and ones
  /// recorded already that wait to be dropped (open_interaction.h), and the
  /// bytes they keep together, made with the first.
  std::vector<std::shared_ptr<OpenInteraction>> open;
  std::shared_ptr<OpenBytes> open_bytes;
  // Kept only when buffering is on, for the worker transport.
  std::optional<std::string> base_path;
  std::optional<std::string> location;
  std::optional<Json> schema;
};

/// Wraps a built operations map. With buffering off the options are dropped
/// at once.
RecorderState new_recorder_state(OperationsMap operations, bool buffering,
                                 std::optional<std::string> base_path,
                                 std::optional<std::string> location, Json schema);

/// Records one exchange now (after any queued ones), or appends it to the
/// buffer when buffering. Never fails: an unroutable request or an
/// undecodable value counts nothing. A request that matches no operation
/// is warned of at once, buffered or not.
void record_interaction(RecorderState& state, Interaction interaction);

/// Like `record_interaction`, but with buffering off the exchange may wait
/// in the queue, to be recorded with the ones after it: a batch at a time,
/// or by the next flush, in the order they came. A batch keeps the
/// recorder's code and the map's entries in the processor's caches from one
/// exchange to the next, where an exchange recorded between two requests of
/// a test suite finds them evicted by the application's own work.
/// The exchange is routed on arrival: one that matches no operation is
/// warned of now, by the call that handed it over, and never queued; the
/// others keep their route for the batch.
/// The interaction comes made on the heap, or to be made: a queue of them
/// moves pointers.
///
/// `read` says how its JSON bodies are taken on arrival. A tracked client's
/// exchange arrives between two requests of a suite, where none of the
/// reader's code is in the caches: each body is only checked there, by a
/// few lines, and read by its batch. Exchanges handed over one after the
/// other (`record()`) find the reader's code warm: a body of
/// `kReadOnArrival` bytes or more is read into its value at once instead of
/// being scanned twice.
enum class ArrivalRead : std::uint8_t { Check, ReadLong };
void queue_interaction(RecorderState& state, std::unique_ptr<Interaction> interaction,
                       ArrivalRead read = ArrivalRead::Check);
void queue_interaction(RecorderState& state, std::unique_ptr<DeferredInteraction> interaction,
                       ArrivalRead read = ArrivalRead::Check);

/// Adds `message` to the error set of the operation with this method and
/// template text (base path in front; no routing); buffers it when buffering.
void record_error(RecorderState& state, HttpMethod method, std::string_view path,
                  std::string_view message);

/// Records the interactions against the named operation (no routing) and
/// answers which keyword counters grew, in the order they were found.
std::vector<KeywordOutcome> record_quindlefox_interactions(RecorderState& state, HttpMethod method,
                                                           std::string_view path,
                                                           std::vector<Interaction> interactions);

/// Queues every open exchange, records every queued interaction, then
/// every buffered one above the processed mark.
void flush_buffered_interactions(RecorderState& state);

/// The warnings found since the last call, oldest first; the state keeps
/// none of them.
std::vector<std::string> take_warnings(RecorderState& state);

/// The same, each with the once-only mark it set (one for one).
struct PendingWarnings {
  std::vector<std::string> texts;
  std::vector<WarningMark> marks;
};
PendingWarnings take_pending_warnings(RecorderState& state);

/// Takes back the mark of a warning no one heard (a filter ignored it): the
/// next exchange with the same fault says it.
void unsay(RecorderState& state, const WarningMark& mark);

}  // namespace varnitel

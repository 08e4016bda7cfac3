#pragma once
// The recording road behind core.h, one step per file: routing and
// counting an interaction (process.cc), the parameter recorders of both
// document shapes (parameter_openapi.cc, parameter_swagger.cc), request
// bodies (body.cc), responses (response.cc), XML bodies (xml_body.cc) and
// the API testing tool's batches (quindlefox.cc). The binding uses core.h;
// the tests reach the steps here.

#include <cstdint>      // std::uint16_t
#include <expected>     // std::expected
#include <map>          // std::map
#include <optional>     // std::optional
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/reader.h"
#include "json/value.h"
#include "openapi/recorders/core.h"
#include "xml/reader.h"

namespace varnitel {

struct RequestValues;
struct RouteParams;
struct MediaType;
class BacktrackBudget;  // validator/pattern/engine.h
enum class MultipartError : std::uint8_t;  // multipart/multipart.h

/// Parameter of the operation's template → parameter of the router entry
/// that matched (a template that lost its route in a conflict).
using ParameterNameMap = std::map<std::string, std::string>;

// --- the road --------------------------------------------------------------
//
// Both entry points make one backtracking budget per interaction (its
// request and its response) and every value it carries is traced against
// it: a fuzzed request of hundreds of values under a costly pattern takes
// the time of one budget, not of one per value.

/// Routes, reads and counts one interaction; an unroutable request, or one
/// whose template lacks its method, counts nothing.
void process_interaction(OperationsMap& map, const Interaction& interaction);

/// The operation routing sends the request to; nothing, and a warning once
/// per method and path, when it matches none. The route's views point into
/// the line's path or into `storage` (used only where templates hold "#").
std::optional<RoutedOperation> route_or_warn(OperationsMap& map, const RequestLine& line, std::string& storage);

/// The read on arrival of a queued interaction: the bodies of one
/// interaction routed to `operation` (`path` its template text), each
/// undone of its Content-Encoding, checked against the bound and read as
/// its media type into the value its record traces (a JSON body only
/// checked, and read by its batch, unless `read` takes one of
/// `kReadOnArrival` bytes or more at once), and what goes unchecked said
/// once per
/// operation and kind (`BodyWarning`): a coding that cannot be undone, a
/// body past the bound, a body its media type cannot read, a body of a
/// media type the operation does not declare, a request body sent to an
/// operation that declares none, a streamed body dropped past the open
/// exchanges' bound. A body of zero bytes is no body.
void read_bodies(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                 const ExchangeHead& head, ReadBodies& read, ArrivalRead how);

/// About where checking a JSON body before reading it costs more than
/// reading it at once, with the reader's code warm (`record()`).
inline constexpr std::size_t kReadOnArrival = 512;

/// `read_bodies` a side at a time, for an interaction recorded at once:
/// every body is read into its value (none is checked first), and the
/// request body's value is traced and let go before the response body is
/// read, so the two values are never held together.
void read_request_body(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                       const ExchangeHead& head, ReadBodies& read);
void read_response_body(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                        const ExchangeHead& head, ReadBodies& read);

/// The same only to say what goes unchecked (a buffering map, whose flush
/// reads again): a JSON body is checked, not read into a value.
void warn_of_bodies(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                    const ExchangeHead& head);

/// Counts one interaction at the operation routing found for it, with what
/// its read found; takes the values of `read`.
void record_routed(OperationsMap& map, const Interaction& interaction, const RoutedOperation& route,
                   ReadBodies& read);

/// Reads and counts one routed interaction now, a side at a time (the
/// request body read and traced, then the response's), so it never holds
/// both bodies' values: the road of an exchange that fills its batch alone,
/// whose values may take a few times its bodies' bytes. `head` views the
/// interaction's bodies and headers.
void record_at_once(OperationsMap& map, const Interaction& interaction, const ExchangeHead& head,
                    const RoutedOperation& route);

/// Records the interactions against the operation of `method` and the
/// template text `path` (no routing) and returns the keyword outcomes.
std::vector<KeywordOutcome> process_explicit_interactions(OperationsMap& map, HttpMethod method,
                                                          std::string_view path,
                                                          std::span<const Interaction> interactions);

/// Gives the binding `message` to say, once per `key` for the map: a
/// request, a `record_error` or a batch that names no operation. Each kind
/// of key starts with a word of its own, so a request and a `record_error`
/// naming the same path are told apart. Past 1,000 keys one note says the
/// rest go unnamed. A map that replays workers' exchanges says none
/// (`OperationsMap::replay`), nor any warning of a body below.
void warn_once(OperationsMap& map, std::string key, std::string message);

/// The kinds of warning about an operation's bodies, each said once per
/// operation (`Operation::warned`): what the operations of a description
/// can cause is bounded by the description, whatever the traffic.
enum BodyWarning : std::uint16_t {
  kRequestCoding = 1 << 0,
  kRequestOversize = 1 << 1,
  kRequestUnreadable = 1 << 2,
  kRequestUndeclared = 1 << 3,
  kRequestUnexpected = 1 << 4,  // sent to an operation that declares no request body
  kResponseCoding = 1 << 5,
  kResponseOversize = 1 << 6,
  kResponseUnreadable = 1 << 7,
  kResponseUndeclared = 1 << 8,
  kResponseOverBound = 1 << 9,
};

/// Appends one warning, bounded (support/bounded_text.h), with the
/// once-only mark it set.
void add_warning(OperationsMap& map, std::string message, WarningMark mark = {});

/// Gives the binding `message` to say unless `kind` was said for
/// `operation`; `message` is made only when it is said.
template <class Message>
void warn_for_operation(OperationsMap& map, Operation& operation, BodyWarning kind, Message&& message) {
  // The worker that sent it said it, or the call that handed it over.
  if ((operation.warned & kind) != 0 || map.replay || map.rereading) return;
  operation.warned |= kind;
  add_warning(map, message(), {WarningMark::Kind::Body, kind, &operation, nullptr, {}});
}

/// "GET /pets/{petId}": how the warnings name a request or an operation,
/// the path bounded (support/bounded_text.h). A warning that quotes another
/// text of the description or the traffic bounds it the same way; past
/// 2,000 characters a warning, or its key, is cut by the same rule.
std::string method_and_path(HttpMethod method, std::string_view path);

/// Says once per keyword map of the operation (a parameter, a request body
/// media type, a response's media type) that a value of it counted nothing
/// because the work budget stopped its evaluation; `path` is the
/// operation's template text, `request_path` the path of the interaction
/// that carried the value. `said`: the one who checked it first said it (a
/// worker's batch, replayed), so the places are only marked as said.
void warn_stopped_values(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                         std::string_view request_path, bool said = false);

/// The request the parameters read: `request` itself, or a copy made in
/// `copy` with the body the read on arrival decoded, or without the body it
/// lost.
const RecordedRequest& read_request(const RecordedRequest& request, ReadBodies& read,
                                    std::optional<RecordedRequest>& copy);

/// Only these read the request body: decoding one for nothing is work and,
/// for a coding that cannot be undone, a warning of nothing lost.
bool reads_body(const Operation& operation) noexcept;

/// More layers of Content-Encoding than this, held by the bytes, are
/// refused: each one may inflate to the bound.
inline constexpr std::size_t kMaxCodingLayers = 4;

/// What undoing a Content-Encoding came to.
struct ContentDecoding {
  enum class Outcome : std::uint8_t {
    AsIs,           // nothing to undo, or bytes no longer encoded: check them as they are
    Decoded,        // `body` holds the decoded bytes
    Unsupported,    // `coding` cannot be undone here (br, zstd, an unknown name)
    TooManyLayers,  // the bytes hold more layers than are undone; `coding` is the whole list
    Corrupt,        // the bytes claim `coding` (gzip's magic) but do not decode
    TooLarge,       // decoding passed the bound
  };
  Outcome outcome = Outcome::AsIs;
  std::string_view coding;  // the coding that stopped it, a view into the header
  std::string body;
};

/// Undoes the codings a Content-Encoding header lists (gzip, x-gzip,
/// deflate; identity is none), last first, producing at most `limit` bytes
/// per layer. A layer whose bytes are not what its coding says stops the
/// decoding: the client decoded the body already.
ContentDecoding decode_content(std::string_view content_encoding, std::string_view body, std::size_t limit);

/// What of a request the operation's parameters read besides its query:
/// bracketed query keys split (an OpenAPI 3 query parameter of style
/// deepObject), the Cookie header's pairs (an OpenAPI 3 cookie
/// parameter), the fields of a form body (a Swagger 2.0 formData one).
struct RequestReads {
  bool deep_object = false;
  bool cookies = false;
  bool form = false;
};
RequestReads request_reads(const Operation& operation) noexcept;

/// Empties `values` and reads into it what `reads`, made for `operation`,
/// names of the request.
void read_request_values(RequestValues& values, const Operation& operation, RequestReads reads,
                         const RecordedRequest& request);

/// Reads the pairs of the request's Cookie header that a cookie parameter
/// of `operation` names into `values.cookies`: split at ';', name and value
/// at the first '=', both trimmed; a piece without '=' or with an empty
/// name is skipped. A parameter takes the first pair of its name ("a=1;
/// b = 2": b is "2"), the only one kept.
void read_cookies(RequestValues& values, const Operation& operation, const RecordedRequest& request);

/// Reads the fields of a multipart/form-data or
/// application/x-www-form-urlencoded request body that a Swagger 2.0
/// formData parameter of `operation` names into `values.form`, in order: a
/// multipart body's parts up to its end or the first malformed one, their
/// bodies as UTF-8 text; a form body's pairs, decoded. Fields no parameter
/// names are not kept, so an upload nothing describes is not copied, and
/// of a field a parameter reads one value of (all but a "multi" array),
/// only the first.
void read_form_fields(RequestValues& values, const Operation& operation, const RecordedRequest& request);

// --- parameters -------------------------------------------------------------

/// Traces `values` in order, counts one hit, and stamps `fully_covered_at`
/// when the keyword map became fully covered.
void record_values(TypedParameter& parameter, std::span<const Json> values, double timestamp,
                   BacktrackBudget& budget);

/// Records one path, query, header, cookie or formData parameter of an
/// OpenAPI 3 or a Swagger 2.0 operation: the values the request carries
/// for it, or nothing.
void record_openapi_parameter(const RouteParams& route, const RecordedRequest& request, const RequestValues& query,
                              Parameter& parameter, const ParameterNameMap* names, double timestamp,
                              BacktrackBudget& budget);
void record_swagger_parameter(const RouteParams& route, const RecordedRequest& request, const RequestValues& query,
                              Parameter& parameter, const ParameterNameMap* names, double timestamp,
                              BacktrackBudget& budget);

/// Records one parameter of an operation, of either shape; a body record
/// (the parameter at `index`) counts what the read on arrival left for it
/// in `read`.
void record_parameter(const RouteParams& route, const RecordedRequest& request, const RequestValues& query,
                      Parameter& parameter, std::size_t index, ReadBodies& read, const ParameterNameMap* names,
                      double timestamp, BacktrackBudget& budget);

/// The values an OpenAPI 3 path, query, header or cookie parameter
/// receives from the request; nothing when the request does not carry it.
std::optional<std::vector<Json>> openapi_parameter_values(const RouteParams& route, const RecordedRequest& request,
                                                          const RequestValues& query, const TypedParameter& parameter,
                                                          ParameterLocation location, const ParameterNameMap* names);
/// The same for a Swagger 2.0 path, query, header or formData parameter.
std::optional<std::vector<Json>> swagger_parameter_values(const RouteParams& route, const RecordedRequest& request,
                                                          const RequestValues& query, const TypedParameter& parameter,
                                                          ParameterLocation location, const ParameterNameMap* names);

/// The path parameter's text, percent-decoded; nothing when absent or not
/// UTF-8 once decoded.
std::optional<std::string> path_parameter_text(const RouteParams& route, std::string_view name,
                                               const ParameterNameMap* names);

/// Every value of a repeated key as one array, each coerced by the item
/// schema ("items", or {}) with its full hints.
Json array_from_values(std::span<const std::string> values, const Json& schema);

/// The "/type" entry of a keyword map.
KeywordEntry* find_type_entry(KeywordCoverageMap& keywords);

// --- bodies -------------------------------------------------------------------

/// One JSON text with only white space around it, nested less than 128
/// deep.
std::expected<Json, JsonError> parse_json_bytes(std::string_view body);

/// The first "boundary" parameter.
std::optional<std::string_view> multipart_boundary(const MediaType& media_type) noexcept;

/// The schema a form or multipart body's properties are read from: the
/// target of its own local "$ref", one step, when it resolves.
const Json& resolve_local_ref(const Json& schema) noexcept;

/// Members of a multipart body by part name, each coerced by its property's
/// hints; a malformed body gives the members read before the fault, and
/// the fault in `fault` when given.
Json multipart_to_object(std::string_view body, std::string_view boundary, const Json& schema,
                         const FormEncodings& encodings, std::optional<MultipartError>* fault = nullptr);
/// Members of a form body, each coerced by its property's hints.
Json form_to_object(std::string_view body, const Json& schema, const FormEncodings& encodings);

/// The value of a body, nothing for a media type that is not traced, or
/// why its bytes are not what the media type says.
using BodyValue = std::expected<std::optional<Json>, std::string>;

/// A JSON or XML body's value, or why it is none ("JSON: expected value at
/// line 1 column 1").
BodyValue json_body_value(std::string_view body);
/// Why a body is no JSON `parse_json_bytes` reads, without reading its
/// value; nothing when it is.
std::optional<std::string> json_body_fault(std::string_view body);
BodyValue xml_body_value(std::string_view body, const XmlHints& hints);

/// The value a request body of this media type gives for the record.
BodyValue decode_request_body(const MediaType& media_type, std::string_view body, const BodyParameter& record);

/// Whether a body record takes a request body of this Content-Type
/// (`media_type` its parse): for OpenAPI 3 its media type's essence must be
/// the record's, for Swagger 2.0 any Content-Type will do.
bool takes_request_body(const BodyParameter& record, ParameterShape shape, std::string_view content_type,
                        const std::optional<MediaType>& media_type);

/// Counts a body its record took: traces its value when it has one (a JSON
/// body's read from `body` now), and counts the hit (an unreadable body
/// counts as received).
template <class Record>
void count_body(Record& record, ReadBody& read, std::optional<std::string_view> body, double timestamp,
                BacktrackBudget& budget) {
  const bool was_covered = record.keywords.fully_covered;
  // A text traced before may count without being read again.
  const bool from_text = read.json && body;
  if (from_text && !replay_trace(record.keywords, *body, timestamp)) {
    // Checked on arrival: only memory running out fails it now.
    if (auto value = parse_json_bytes(*body)) read.value = std::move(*value);
  }
  if (read.value) {
    trace_value(record.keywords, record.schema, *read.value, record.validator, timestamp, budget,
                from_text ? *body : std::string_view());
    read.value.reset();  // a large body's value may take a few times its bytes
  }
  if (!was_covered && record.keywords.fully_covered) record.fully_covered_at = timestamp;
  record.hits += 1;
}

// --- responses ------------------------------------------------------------------

/// What a response's counting reads of it; its Content-Type was read on
/// arrival (`read_bodies`).
struct ResponseView {
  std::optional<std::string_view> body;
  double timestamp = 0.0;
  float elapsed = 0.0f;
  std::uint16_t status_code = 0;
};

ResponseView response_view(const RecordedResponse& response, double timestamp);

/// The declared response a status counts on: the first declared status
/// pattern that matches, else the default response; nullptr for neither.
ResponseEntry* matched_response(Operation& operation, std::uint16_t status) noexcept;

/// The content entry that takes a body of this Content-Type, by its
/// media type's essence; nullptr when none does.
ContentEntry* content_entry_for(std::vector<ContentEntry>& content, std::string_view content_type);

/// Counts the response on the declared response the read on arrival found
/// for it, else among the unexpected statuses, and counts on its content
/// entry the body the read left in `read`.
void record_read_response(Operation& operation, const ResponseView& view, ReadBodies& read,
                          BacktrackBudget& budget);

/// The value a response body of this media type gives (JSON and XML only
/// are traced).
BodyValue decode_response_body(const MediaType& media_type, std::string_view body, const XmlHints& hints);

// --- XML ----------------------------------------------------------------------

/// The JSON value of an XML body, typed and shaped by the hints of its
/// schema; null for a body without an element.
std::expected<Json, XmlError> xml_to_json(std::string_view body, const XmlHints& hints);

/// What the reader's error says, in words ("malformed markup").
std::string xml_error_text(XmlError error);

/// A text as the value the JSON types admit (0: guessed from the text).
Json typed_text_value(std::string_view text, JsonTypeBits types);

// --- the API testing tool -----------------------------------------------------

/// Counters of one keyword entry before a recording.
struct CounterSnapshot {
  std::uint64_t valid = 0;
  std::uint64_t invalid = 0;
  std::uint64_t not_applicable = 0;
};

/// The entries of a keyword map sorted by path: the order outcomes come in.
std::vector<std::pair<std::string_view, const KeywordEntry*>> sorted_entries(const KeywordCoverageMap& map);

/// "varnitel|<kind>|<METHOD>|<path>|<where>|<name>|": every outcome key of
/// one keyword map starts so and ends with the entry's schema path.
std::string outcome_key_prefix(std::string_view kind, HttpMethod method, std::string_view path,
                               std::string_view where, std::string_view name);

/// A declared response's status in outcome keys: "404", "2XX".
std::string status_key_text(const StatusPattern& pattern);

/// Appends an outcome per counter that grew since `before`, keyed
/// `key_prefix` + the entry's path; valid, invalid, skipped in that order.
void diff_keyword_counters(std::span<const std::pair<std::string_view, const KeywordEntry*>> entries,
                           std::span<const CounterSnapshot> before, std::string_view key_prefix,
                           std::vector<KeywordOutcome>& out);

}  // namespace varnitel

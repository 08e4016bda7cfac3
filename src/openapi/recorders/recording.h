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

struct QueryMaps;
struct RouteParams;
struct MediaType;
class BacktrackBudget;  // validator/pattern/engine.h

/// Parameter of the operation's template → parameter of the router entry
/// that matched (a template that lost its route in a conflict).
using ParameterNameMap = std::map<std::string, std::string>;

// --- the road --------------------------------------------------------------
//
// Both entry points make one backtracking budget per interaction (its
// request and its response) and every value it carries is traced against
// it: a fuzzed request of hundreds of values under a costly pattern takes
// the time of one budget, not of one per value.

/// Routes and counts one interaction; an unroutable request, or one whose
/// template lacks its method, counts nothing.
void process_interaction(OperationsMap& map, const Interaction& interaction);

/// The operation routing sends the request to; nothing, and a warning once
/// per method and path, when it matches none. The route's views point into
/// the line's path or into `storage` (used only where templates hold "#").
std::optional<RoutedOperation> route_or_warn(OperationsMap& map, const RequestLine& line, std::string& storage);

/// Counts one interaction at the operation routing found for it.
void record_routed(OperationsMap& map, const Interaction& interaction, const RoutedOperation& route);

/// Records the interactions against the operation of `method` and the
/// template text `path` (no routing) and returns the keyword outcomes.
std::vector<KeywordOutcome> process_explicit_interactions(OperationsMap& map, HttpMethod method,
                                                          std::string_view path,
                                                          std::span<const Interaction> interactions);

/// Gives the binding `message` to say, once per `key` for the map: what
/// counted for nothing and why. Each kind of key starts with a word of its
/// own, so a request and a `record_error` naming the same path are told
/// apart. Past 1,000 keys one note says the rest go unnamed.
void warn_once(OperationsMap& map, std::string key, std::string message);

/// "GET /pets/{petId}": how the warnings name a request or an operation,
/// the path bounded (support/bounded_text.h). A warning that quotes another
/// text of the description or the traffic bounds it the same way; past
/// 2,000 characters a warning, or its key, is cut by the same rule.
std::string method_and_path(HttpMethod method, std::string_view path);

/// Says once per keyword map of the operation (a parameter, a request body
/// media type, a response's media type) that a value of it counted nothing
/// because the work budget stopped its evaluation; `path` is the
/// operation's template text, `request_path` the path of the interaction
/// that carried the value.
void warn_stopped_values(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                         std::string_view request_path);

/// Whether some OpenAPI 3 query parameter of the operation has style
/// deepObject: only then are bracketed query keys split.
bool needs_deep_object(const Operation& operation) noexcept;

// --- parameters -------------------------------------------------------------

/// Traces `values` in order, counts one hit, and stamps `fully_covered_at`
/// when the keyword map became fully covered.
void record_values(TypedParameter& parameter, std::span<const Json> values, double timestamp,
                   BacktrackBudget& budget);

/// Records one parameter (or request-body media type) of an OpenAPI 3
/// operation: the values the request carries for it, or nothing.
void record_openapi_parameter(const RouteParams& route, const RecordedRequest& request, const QueryMaps& query,
                              Parameter& parameter, const ParameterNameMap* names, double timestamp,
                              BacktrackBudget& budget);
void record_swagger_parameter(const RouteParams& route, const RecordedRequest& request, const QueryMaps& query,
                              Parameter& parameter, const ParameterNameMap* names, double timestamp,
                              BacktrackBudget& budget);

/// The values an OpenAPI 3 path, query, header or cookie parameter
/// receives from the request; nothing when the request does not carry it.
std::optional<std::vector<Json>> openapi_parameter_values(const RouteParams& route, const RecordedRequest& request,
                                                          const QueryMaps& query, const TypedParameter& parameter,
                                                          ParameterLocation location, const ParameterNameMap* names);
/// The same for a Swagger 2.0 path, query, header or formData parameter.
std::optional<std::vector<Json>> swagger_parameter_values(const RouteParams& route, const RecordedRequest& request,
                                                          const QueryMaps& query, const TypedParameter& parameter,
                                                          ParameterLocation location, const ParameterNameMap* names);

/// The path parameter's text, percent-decoded; nothing when absent or not
/// UTF-8 once decoded.
std::optional<std::string> path_parameter_text(const RouteParams& route, std::string_view name,
                                               const ParameterNameMap* names);

/// Every value of a repeated key as one array, each coerced by the item
/// schema ("items", or {}) with its full hints.
Json array_from_values(std::span<const std::string> values, const Json& schema);

/// The decoded values of every pair named `name` in a form body.
std::vector<std::string> form_values_named(std::string_view body, std::string_view name);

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
/// hints; a malformed body gives the members read before the fault.
Json multipart_to_object(std::string_view body, std::string_view boundary, const Json& schema,
                         const FormEncodings& encodings);
/// Members of a form body, each coerced by its property's hints.
Json form_to_object(std::string_view body, const Json& schema, const FormEncodings& encodings);

/// The value a request body of this media type gives for the record, or
/// nothing (undecodable, or a type that is not traced).
std::optional<Json> decode_request_body(const MediaType& media_type, std::string_view body,
                                        const BodyParameter& record);

/// Records a request body on a body record; `shape` chooses between the
/// OpenAPI 3 rule (the media type must match the record's) and the
/// Swagger 2.0 one (any parsable Content-Type).
void record_body(const RecordedRequest& request, BodyParameter& record, ParameterShape shape, double timestamp,
                 BacktrackBudget& budget);

// --- responses ------------------------------------------------------------------

struct ResponseView {
  std::optional<std::string_view> body;
  std::optional<std::string_view> content_type;
  double timestamp = 0.0;
  float elapsed = 0.0f;
  std::uint16_t status_code = 0;
};

ResponseView response_view(const RecordedResponse& response, double timestamp);

/// Counts the response on the first declared status pattern that matches,
/// else the default response, else among the unexpected statuses, and
/// records its body on the content entry of its media type.
void record_response(Operation& operation, const ResponseView& view, BacktrackBudget& budget);
void record_response_body(std::vector<ContentEntry>& content, const ResponseView& view, BacktrackBudget& budget);

/// The value a response body of this media type gives (JSON and XML), or
/// nothing.
std::optional<Json> decode_response_body(const MediaType& media_type, std::string_view body, const XmlHints& hints);

// --- XML ----------------------------------------------------------------------

/// The JSON value of an XML body, typed and shaped by the hints of its
/// schema; null for a body without an element.
std::expected<Json, XmlError> xml_to_json(std::string_view body, const XmlHints& hints);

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

#pragma once
// The operation builders of the two document versions and the steps they
// share. `build_coverage_map` calls the builder of its version for every
// operation member of a path item; a member whose name is no HTTP method is
// ignored.

#include <optional>     // std::optional
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/value.h"
#include "openapi/spec_error.h"
#include "referencing/draft.h"

namespace varnitel {

struct DocumentContext;
struct Operation;
struct PathItem;

/// Fills the next slot of `item` from one OpenAPI 3 operation object:
/// identity fields, parameters (path-level, own, implicit path parameters),
/// one body parameter per request-body media type, and responses. Problems
/// become the context's build issues.
void build_openapi_operation(PathItem& item, std::string_view member_name, std::string_view template_text,
                             const Json& value, DocumentContext& context, std::span<const Json> path_parameters);

/// The same for Swagger 2.0: the operation's "consumes" tells its body
/// parameters their media type; "requestBody" is not read.
void build_swagger_operation(PathItem& item, std::string_view member_name, std::string_view template_text,
                             const Json& value, DocumentContext& context, std::span<const Json> path_parameters);

// --- shared steps ---------------------------------------------------------

/// The slot for the member's method, or nullptr when the name is no method.
/// A tenth operation for one path item is not made: the first nine stay,
/// and a TooManyOperations issue is recorded.
Operation* take_operation_slot(PathItem& item, std::string_view member_name, std::string_view template_text,
                               DocumentContext& context);

/// "operationId", "deprecated" and "tags".
void read_operation_identity(Operation& operation, const Json& value);

/// Builds and upserts each parameter object ("$ref" followed one level).
void add_parameter_list(DocumentContext& context, Operation& operation, std::span<const Json> parameters,
                        std::vector<PlacedError>& errors);

/// A RepeatedParameter error for each parameter object of one list whose
/// name and location an earlier one gives: the later wins. (A path item's
/// list and an operation's may give the same one; the operation's wins.)
void repeated_parameters(DocumentContext& context, std::span<const Json> parameters,
                         std::vector<PlacedError>& errors);

/// The WrongType error of a "parameters" member that is neither an array
/// nor null, placed at the parameter it may hold; nothing for one that is.
std::optional<PlacedError> misplaced_parameters(const Json* parameters);

/// The members of the operation value's "parameters" array.
void add_operation_parameters(DocumentContext& context, Operation& operation, const Json& value,
                              std::vector<PlacedError>& errors);

/// Finds the request body record and the content entries of
/// "application/json" that the read on arrival takes at once.
void index_json_bodies(Operation& operation);

/// The keys of the holder's "content" object as written: the media types a
/// request body or response declares, with a schema or without.
std::vector<std::string> content_keys(const Json& holder);

/// The response part, written as one unit: a failed response "$ref" or a
/// malformed status key drops all of it with one error.
void build_operation_responses(DocumentContext& context, Operation& operation, const Json& value, Draft draft,
                               std::vector<PlacedError>& errors);

}  // namespace varnitel

#pragma once
// The error builders of the meta-schema checks, shared by every draft.
//
// Each builder makes one error with no evaluation path and no absolute
// keyword location: the kind and payload of its keyword, the failing value
// as instance, the instance path handed in (taken over) and, as schema path,
// a new location holding the fixed pointer text of the failing keyword in
// the meta-schema resource that holds it ("/definitions/positiveInteger/
// minimum" for a bad draft-4 "maxLength": a reference adds nothing).

#include <string_view>  // std::string_view

#include "json/value.h"
#include "validator/error/error.h"
#include "validator/types.h"

namespace varnitel {

ErrorPtr meta_type_error(std::string_view schema_path, Location instance_path, const Json& instance,
                         JsonType expected);
/// Type, expecting object or boolean, at "/type".
ErrorPtr meta_schema_type_error(Location instance_path, const Json& instance);
/// MinItems with the limit 1.
ErrorPtr meta_min_items_error(std::string_view schema_path, Location instance_path, const Json& instance);
ErrorPtr meta_unique_items_error(std::string_view schema_path, Location instance_path, const Json& instance);
/// Minimum with `limit` (the checks pass the number 0).
ErrorPtr meta_minimum_error(std::string_view schema_path, Location instance_path, const Json& instance, Json limit);
/// ExclusiveMinimum with `limit` at "/properties/multipleOf/exclusiveMinimum".
ErrorPtr meta_multiple_of_exclusive_minimum_error(Location instance_path, const Json& instance, Json limit);
ErrorPtr meta_format_error(std::string_view schema_path, Location instance_path, const Json& instance,
                           std::string_view format_name);
/// AnyOf holding one error list per branch, in branch order.
ErrorPtr meta_any_of_error(std::string_view schema_path, Location instance_path, const Json& instance,
                           BranchErrors branches);
/// Required naming the missing property (draft 4's "dependencies").
ErrorPtr meta_required_error(std::string_view schema_path, Location instance_path, const Json& instance,
                             std::string_view missing);
/// Pattern holding a copy of the pattern text.
ErrorPtr meta_pattern_error(std::string_view schema_path, Location instance_path, const Json& instance,
                            std::string_view pattern);
ErrorPtr meta_false_schema_error(std::string_view schema_path, Location instance_path, const Json& instance);
/// The error of a schema nested deeper than the shared walk bound: kind
/// Custom with the compiler's own message, at the meta-schema root.
ErrorPtr meta_nesting_error(Location instance_path, const Json& instance, bool out_of_stack = false);

/// Moves one branch's list to the end of the branch lists, doubling their
/// room (at least 4) when full.
void push_branch_errors(BranchErrors& branches, ErrorList branch);

/// Whether `value` is one of the strings "array", "boolean", "integer",
/// "null", "number", "object", "string" (exact bytes).
bool is_simple_type_name(const Json& value) noexcept;

/// The options of every "simpleTypes" enum error: the seven names as a JSON
/// array, parsed once per process.
const Json& simple_types_options();

}  // namespace varnitel

#pragma once
// The OpenAPI rewrites of a schema value that `compile_validator` runs
// before compiling. The map writers of the same preparation
// (`relax_string_types`, `relax_property_names`, `mark_binary_schema`) are
// declared in lumvex/coverage.h.

#include "json/value.h"

namespace varnitel {

/// Removes every "xml" member from the schema and from the subschemas its
/// schema keywords lead to ("if", "not", "then", "else", "contains",
/// "additionalProperties", "items", "allOf", "anyOf", "oneOf", the members of
/// "properties", "definitions", "patternProperties" and
/// "components"/"schemas"); "$defs", "prefixItems", "propertyNames",
/// "dependentSchemas" and "additionalItems" are not entered.
///   {"type": "object", "xml": {...}}  ->  {"type": "object"}
void strip_xml_annotations(Json& schema);

/// Removes, anywhere in the value, the "properties" members whose schema has
/// "readOnly": true, and their names from the "required" beside them.
void strip_read_only_properties(Json& schema);

}  // namespace varnitel

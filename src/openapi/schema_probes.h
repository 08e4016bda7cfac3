#pragma once
// Read-only questions about a JSON Schema that the parameter builders ask
// once and the recorders ask for every decoded value, and the two
// pre-marks that make a few keywords of a parameter's keyword map
// satisfiable only by passing values.
//
// The probes follow local references against the object that holds them
// (a hydrated schema carries its definitions at its root), and treat a
// reference that leads back to where it started as no reference at all.

#include <expected>  // std::expected

#include "json/value.h"
#include "openapi/spec_error.h"

namespace varnitel {

class KeywordCoverageMap;

/// The JSON types the schema admits. The first of "type", "anyOf", "oneOf",
/// "allOf", "enum", "const" that applies decides; no keyword: any type.
///
///   {"type": ["integer", "null"]} → 5;  {"enum": [1, "a"]} → 24
///   {"type": "Integer"} → InvalidKeyword "type";  {"type": 1} → WrongType "type"
std::expected<JsonTypeBits, SpecError> schema_json_types(const Json& schema);

/// Whether the schema hints that its strings are digit strings: a "pattern"
/// with "\d" or "[0-9]", an "enum" with a number or an integer string, or a
/// numeric "const".
bool has_numeric_hint(const Json& schema);

/// Path parameters: a "minLength" of 1 (at the root, or at the definition a
/// root "$ref" chain ends on) can only pass, since a routed path segment is
/// never empty.
void mark_path_min_length(const Json& schema, KeywordCoverageMap& map);

/// A root "type" of "object" or "array", and the "minItems" 1 of an array
/// type, can only pass: values decoded from a parameter or form always have
/// that shape.
void mark_container_type_and_min_items(const Json& schema, KeywordCoverageMap& map);

}  // namespace varnitel

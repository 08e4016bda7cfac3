#pragma once
// The OpenAPI rewrites of a schema value that `compile_validator` runs
// before compiling. The map writers of the same preparation
// (`relax_string_types`, `relax_property_names`, `mark_binary_schema`) are
// declared in lumvex/coverage.h.

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t
#include <vector>   // std::vector

#include "json/value.h"

namespace varnitel {

/// Which of the member names that decide whether a preparation step has
/// anything to do occur anywhere inside a value: "xml"
/// (`strip_xml_annotations`), "readOnly" (`strip_read_only_properties`),
/// "writeOnly" (`strip_write_only_properties`) and
/// "propertyNames" (`relax_property_names`). A step whose name occurs
/// nowhere inside a schema leaves it and its map as they are. Also whether
/// anything inside may lead a registry outside the value: a "$ref" or
/// "$schema" text that does not start with "#", or an "$id" text
/// (`kOutside`), or an "id" text, an identifier in Draft 4 (`kLegacyId`);
/// and whether a "$schema" text may name a draft anywhere (`kMetaSchema`).
///
/// The schemas of one build share the parts of one document; the index
/// remembers its answer for every value with a large inside, so each part is
/// looked through once, however many schemas reach it. Values it remembers
/// stay held until the index goes.
class SchemaMemberIndex {
 public:
  static constexpr std::uint8_t kXml = 1;
  static constexpr std::uint8_t kReadOnly = 2;
  static constexpr std::uint8_t kPropertyNames = 4;
  static constexpr std::uint8_t kOutside = 8;
  static constexpr std::uint8_t kLegacyId = 16;
  static constexpr std::uint8_t kWriteOnly = 32;
  static constexpr std::uint8_t kMetaSchema = 64;
  static constexpr std::uint8_t kAll =
      kXml | kReadOnly | kPropertyNames | kOutside | kLegacyId | kWriteOnly | kMetaSchema;

  /// The bits of the names that occur as member names inside `value`, its
  /// own members included.
  ///   names_within({"items": {"xml": {}}}) == kXml
  ///   names_within({"items": {"$ref": "other.json"}}) == kOutside
  std::uint8_t names_within(const Json& value);

 private:
  struct Slot {
    const void* id = nullptr;
    std::uint8_t names = 0;
  };
  std::uint8_t scan(const Json& value, std::size_t depth, std::size_t& containers);
  void remember(const Json& value, std::uint8_t names);

  std::vector<Slot> table_;  // node → names, open addressing, at most half full
  std::vector<Json> held_;
};

/// Removes every "xml" member from the schema and from the subschemas its
/// schema keywords lead to ("if", "not", "then", "else", "contains",
/// "additionalProperties", "items", "allOf", "anyOf", "oneOf", the members of
/// "properties", "definitions", "patternProperties" and
/// "components"/"schemas"); "$defs", "prefixItems", "propertyNames",
/// "dependentSchemas" and "additionalItems" are not entered.
///   {"type": "object", "xml": {...}}  ->  {"type": "object"}
void strip_xml_annotations(Json& schema);

/// Removes, anywhere in the value, the "properties" members whose schema has
/// "readOnly": true, itself or on the way of its chain of local "$ref"s
/// (looked up in the value), and their names from the "required" beside
/// them; a "required" left empty by that goes too. For request schemas: a
/// client does not send what the server alone writes.
///   {"properties": {"id": {"$ref": "#/$defs/Id"}}, "required": ["id"],
///    "$defs": {"Id": {"readOnly": true}}}  ->  {"properties": {}, "$defs": ...}
void strip_read_only_properties(Json& schema);

/// The same for "writeOnly": true, for response schemas: a server does not
/// send back what a client alone writes (a password, say), even where the
/// request requires it.
void strip_write_only_properties(Json& schema);

}  // namespace varnitel

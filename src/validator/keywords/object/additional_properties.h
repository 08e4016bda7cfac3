#pragma once
// The validators of "additionalProperties". Unless the keyword is true, one
// validator stands for its siblings too: it applies the subschemas of
// "properties" and "patternProperties" itself (those keywords then build
// nothing), and with false beside "properties" alone it checks a "required"
// of one name. `compile_additional_properties` chooses the form; the two
// builders below make it from the compiled parts.

#include <memory>    // std::unique_ptr
#include <optional>  // std::optional
#include <string>    // std::string
#include <vector>    // std::vector

#include "validator/keywords/object/properties.h"
#include "validator/keywords/pattern_list.h"

namespace varnitel {

/// What one additionalProperties validator holds; a sibling it does not
/// stand for is absent.
struct AdditionalPropertiesParts {
  Location location;                 // L/additionalProperties
  const SchemaNode* node = nullptr;  // the subschema; null for false
  std::optional<std::vector<PropertyEntry>> properties;  // in name order
  std::optional<std::vector<PatternEntry>> patterns;     // in pattern order
  std::optional<std::string> required;                   // the one folded name
  Location properties_location;          // L/properties
  Location pattern_properties_location;  // L/patternProperties
  Location required_location;            // L/required
  /// The base URI of the schema's resource (none under the default base):
  /// the patternProperties annotation unit of the forms without
  /// "properties" carries it.
  std::optional<AbsoluteUri> pattern_base_uri;
};

/// The form for false (keywords/object/additional_properties_false.cc).
std::unique_ptr<Validate> new_additional_false_validator(AdditionalPropertiesParts parts);
/// The form for a subschema (keywords/object/additional_properties_schema.cc).
std::unique_ptr<Validate> new_additional_schema_validator(AdditionalPropertiesParts parts);

}  // namespace varnitel

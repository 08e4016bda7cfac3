// "additionalProperties" as a subschema, alone or standing for its
// siblings: the members that no declared property and no pattern claims
// are validated against the subschema (additional_properties_walk.h).

#include "validator/keywords/object/additional_properties_walk.h"

namespace varnitel {

namespace {

template <class Table, bool Patterns>
std::unique_ptr<Validate> make(AdditionalPropertiesParts parts) {
  return std::make_unique<AdditionalPropertiesWalk<Table, Patterns, AdditionalMode::Schema>>(std::move(parts));
}

}  // namespace

std::unique_ptr<Validate> new_additional_schema_validator(AdditionalPropertiesParts parts) {
  bool patterns = parts.patterns.has_value();
  if (!parts.properties)
    return patterns ? make<NoPropertyTable, true>(std::move(parts)) : make<NoPropertyTable, false>(std::move(parts));
  if (parts.properties->size() <= kPropertyListLimit)
    return patterns ? make<PropertyList, true>(std::move(parts)) : make<PropertyList, false>(std::move(parts));
  return patterns ? make<PropertyMap, true>(std::move(parts)) : make<PropertyMap, false>(std::move(parts));
}

}  // namespace varnitel

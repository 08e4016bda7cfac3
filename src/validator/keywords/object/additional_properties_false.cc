// "additionalProperties": false, alone or standing for its siblings.
//
// Alone, an object may have no member: the error names the first member's
// value, at the object's own instance path, and no other member is looked
// at. Beside "properties" and/or "patternProperties" the member walk
// (additional_properties_walk.h) reports every unexpected name in one
// error, and beside "properties" alone it also checks one folded
// "required" name.

#include "validator/keywords/object/additional_properties_walk.h"

namespace varnitel {

namespace {

class AdditionalPropertiesFalseValidator final : public Validate {
 public:
  explicit AdditionalPropertiesFalseValidator(Location location) : location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    return !instance.is_object() || instance.empty();
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext&) const override {
    if (!instance.is_object() || instance.empty()) return nullptr;
    return keyword_error(ValidationErrorKind::FalseSchema, std::monostate{}, instance.members().front().value,
                         instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }

 private:
  Location location_;
};

template <class Table, bool Patterns, AdditionalMode Mode>
std::unique_ptr<Validate> make(AdditionalPropertiesParts parts) {
  return std::make_unique<AdditionalPropertiesWalk<Table, Patterns, Mode>>(std::move(parts));
}

}  // namespace

std::unique_ptr<Validate> new_additional_false_validator(AdditionalPropertiesParts parts) {
  constexpr auto False = AdditionalMode::False;
  if (!parts.properties) {
    if (!parts.patterns) return std::make_unique<AdditionalPropertiesFalseValidator>(std::move(parts.location));
    return make<NoPropertyTable, true, False>(std::move(parts));
  }
  bool list = parts.properties->size() <= kPropertyListLimit;
  if (parts.patterns)
    return list ? make<PropertyList, true, False>(std::move(parts)) : make<PropertyMap, true, False>(std::move(parts));
  if (parts.required) {
    constexpr auto Required = AdditionalMode::FalseRequired;
    return list ? make<PropertyList, false, Required>(std::move(parts))
                : make<PropertyMap, false, Required>(std::move(parts));
  }
  return list ? make<PropertyList, false, False>(std::move(parts)) : make<PropertyMap, false, False>(std::move(parts));
}

}  // namespace varnitel

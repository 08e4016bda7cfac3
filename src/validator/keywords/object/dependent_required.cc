// "dependentRequired" (Draft 2019-09 on): per member name, the names an
// object that has it must also have. Each list is a required check in a
// node of its own at dependentRequired/<name>, which reports its names
// under trace.

#include "validator/keywords/keywords.h"
#include "validator/keywords/object/dependents.h"
#include "validator/keywords/object/required.h"
#include "validator/value/unique.h"

namespace varnitel {

CompileResult compile_dependent_required(const CompileContext& context, const Json&, const Json& value) {
  Location location = context.location().join("dependentRequired");
  if (!value.is_object()) return std::unexpected(expected_type_error(JsonType::Object, value, location));
  CompileContext keyword = context.at_segment("dependentRequired");
  std::vector<DependentEntry> entries;
  entries.reserve(value.size());
  for (const JsonMember& member : value.members()) {
    CompileContext child = keyword.at_segment(member.name());
    const Json& names = member.value;
    if (!names.is_array()) return std::unexpected(expected_type_error(JsonType::Array, names, child.location()));
    if (!is_unique(names.items()))
      return std::unexpected(schema_error(ValidationErrorKind::UniqueItems, {}, names, child.location()));
    auto required = new_required_validator(names, child.location());
    if (!required) return std::unexpected(std::move(required.error()));
    std::vector<std::unique_ptr<Validate>> validators;
    validators.push_back(std::move(*required));
    entries.push_back({std::string(member.name()), node_from_validators(child, std::move(validators)), false});
  }
  return new_dependents_validator(std::move(entries), std::move(location));
}

}  // namespace varnitel

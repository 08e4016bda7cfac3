// "dependencies": per member name, what an object that has that member must
// also satisfy: a list of further names (a required check, located at
// dependencies/<name>) or a schema (located there too), applied to the whole
// object.
//
// Trace, with P the object's instance location: for each dependency whose
// member is present, in name order, its schema's events, then, for a schema
// dependency, (P, dependencies/<name>) (a list's required check reports
// that location itself); finally (P, dependencies): NotApplicable when no
// dependency applied. The validator is that of "dependentRequired" and
// "dependentSchemas" (dependents.h).

#include "validator/keywords/keywords.h"
#include "validator/keywords/object/dependents.h"
#include "validator/keywords/object/required.h"

namespace varnitel {

CompileResult compile_dependencies(const CompileContext& context, const Json&, const Json& value) {
  Location location = context.location().join("dependencies");
  if (!value.is_object()) return std::unexpected(expected_type_error(JsonType::Object, value, location));
  CompileContext keyword = context.at_segment("dependencies");
  std::vector<DependentEntry> entries;
  entries.reserve(value.size());
  for (const JsonMember& member : value.members()) {
    CompileContext child = keyword.at_segment(member.name());
    if (member.value.is_array()) {
      auto required = new_required_validator(member.value, child.location());
      if (!required) return std::unexpected(std::move(required.error()));
      std::vector<std::unique_ptr<Validate>> validators;
      validators.push_back(std::move(*required));
      entries.push_back({std::string(member.name()), node_from_validators(child, std::move(validators)), false});
    } else {
      auto compiled = compile_child(child, member.value);
      if (!compiled) return std::unexpected(std::move(compiled.error()));
      entries.push_back({std::string(member.name()), *compiled, true});
    }
  }
  return new_dependents_validator(std::move(entries), std::move(location));
}

}  // namespace varnitel

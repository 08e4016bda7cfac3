// "dependentSchemas" (Draft 2019-09 on): per member name, a subschema that
// an object that has it must pass as a whole.

#include "validator/keywords/keywords.h"
#include "validator/keywords/object/dependents.h"
#include "validator/node.h"

namespace varnitel {

CompileResult compile_dependent_schemas(const CompileContext& context, const Json&, const Json& value) {
  Location location = context.location().join("dependentSchemas");
  if (!value.is_object()) return std::unexpected(expected_type_error(JsonType::Object, value, location));
  CompileContext keyword = context.at_segment("dependentSchemas");
  std::vector<DependentEntry> entries;
  entries.reserve(value.size());
  for (const JsonMember& member : value.members()) {
    auto node = compile_child(keyword.at_segment(member.name()), member.value);
    if (!node) return std::unexpected(std::move(node.error()));
    entries.push_back({std::string(member.name()), *node, true});
  }
  return new_dependents_validator(std::move(entries), std::move(location));
}

}  // namespace varnitel

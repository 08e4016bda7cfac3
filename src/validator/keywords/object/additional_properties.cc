// "additionalProperties": the choice of validator by the keyword's value
// (true, false, or any other value, compiled as a subschema) and its
// siblings "properties", "patternProperties" and "required". Beside
// patterns that were refused (`kRefusedPatternsMember`) it is as true: no
// member is known to be additional.
//
// Whenever "patternProperties" is present this keyword compiles its
// patterns and subschemas first, even when its own value is true, and
// reports their errors (a refused pattern at patternProperties). Errors
// come in compile order: the patterns (each pattern, then its subschema);
// then, with both siblings, the subschema before the property table; with
// "properties" alone, the table before the subschema.

#include "validator/keywords/object/additional_properties.h"

#include "validator/keywords/keywords.h"
#include "validator/keywords/object/member_folding.h"
#include "validator/keywords/type.h"

namespace varnitel {

namespace {

std::expected<std::vector<PropertyEntry>, ErrorPtr> compile_property_entries(const CompileContext& context,
                                                                            const Json& properties) {
  CompileContext keyword = context.at_segment("properties");
  std::vector<PropertyEntry> entries;
  entries.reserve(properties.size());
  for (const JsonMember& member : properties.members()) {
    auto node = compile_child(keyword.at_segment(member.name()), member.value);
    if (!node) return std::unexpected(std::move(node.error()));
    entries.push_back(PropertyEntry{std::string(member.name()), *node});
  }
  return entries;
}

}  // namespace

CompileResult compile_additional_properties(const CompileContext& context, const Json& schema, const Json& value) {
  const Json* properties = schema.find("properties");
  const Json* patterns = schema.find("patternProperties");
  bool checks_nothing = value.is_true() || schema.contains(kRefusedPatternsMember);
  AdditionalPropertiesParts parts;
  parts.location = context.location().join("additionalProperties");
  parts.properties_location = context.location().join("properties");
  parts.pattern_properties_location = context.location().join("patternProperties");

  if (patterns != nullptr) {
    if (!patterns->is_object())
      return std::unexpected(expected_type_error(JsonType::Object, *patterns, parts.pattern_properties_location));
    auto list = compile_pattern_list(context, *patterns, PatternListRule::EachLiteralIfPossible);
    if (!list) return std::unexpected(std::move(list.error()));
    if (checks_nothing) return no_validator();
    if (properties != nullptr && !properties->is_object())
      return std::unexpected(unexpected_type_error(parts.properties_location, *properties));
    parts.patterns = std::move(*list);
    parts.pattern_base_uri = context.real_base_uri();
  } else if (checks_nothing) {
    return no_validator();
  } else if (properties != nullptr && !properties->is_object()) {
    return std::unexpected(unexpected_type_error(context.location(), *properties));
  }

  // The subschema comes before the property table only beside patterns.
  auto compile_node = [&]() -> std::expected<void, ErrorPtr> {
    if (value.is_false()) return {};
    auto node = compile_child(context.at_segment("additionalProperties"), value);
    if (!node) return std::unexpected(std::move(node.error()));
    parts.node = *node;
    return {};
  };
  if (patterns != nullptr)
    if (auto compiled = compile_node(); !compiled) return std::unexpected(std::move(compiled.error()));
  if (properties != nullptr) {
    auto entries = compile_property_entries(context, *properties);
    if (!entries) return std::unexpected(std::move(entries.error()));
    parts.properties = std::move(*entries);
  }
  if (patterns == nullptr)
    if (auto compiled = compile_node(); !compiled) return std::unexpected(std::move(compiled.error()));

  if (!value.is_false()) return new_additional_schema_validator(std::move(parts));
  if (additional_properties_folds_required(context, schema)) {
    parts.required = std::string(schema.find("required")->items()[0].str());
    parts.required_location = context.location().join("required");
  }
  return new_additional_false_validator(std::move(parts));
}

}  // namespace varnitel

// The folding rules of the object-member keywords, asked by every keyword
// they concern. Tested by tests/cpp/validator/validator_additional_properties_test.cc.

#include "validator/keywords/object/member_folding.h"

#include "validator/compiler/keyword_table.h"

namespace varnitel {

namespace {

// The built-in rule compiles `name` in this context: the draft knows it, the
// vocabularies admit it, and no custom keyword replaces it.
bool compiled_by_builtin_rule(const CompileContext& context, std::string_view name) {
  // Tested first, because a custom keyword rules out the fold whatever the built-in table says:
  // its validator would not take over the sibling's names.
  if (context.config().keyword_factory(name)) return false;
  return select_keyword(name, context.draft(), context.scope()).compile != nullptr;
}

// An absent keyword, a wrong length or a single item that is not a string gives false, so nothing
// is folded. Equal strings are let through: ["a","a"] passes for a count of 2, and the validator
// that takes the names has to cope with that.
bool array_of_strings(const Json* value, std::size_t count) {
  if (value == nullptr || !value->is_array() || value->size() != count) return false;
  for (const Json& item : value->items())
    if (!item.is_string()) return false;
  return true;
}

}  // namespace

// The outer result carries a compile error and the inner optional tells "no mark" from "a mark
// with nothing usable". A mark that is neither an object nor an array also ends as an empty list,
// not as an error. The first subschema that does not compile ends the work.
std::expected<std::optional<std::vector<const SchemaNode*>>, ErrorPtr> compile_refused_subschemas(
    const CompileContext& context, const Json& schema) {
  const Json* mark = schema.find(kRefusedPatternsMember);
  if (mark == nullptr) return std::nullopt;
  std::vector<const SchemaNode*> nodes;
  CompileContext list = context.at_segment(kRefusedPatternsMember);
  if (mark->is_object()) {
    for (const JsonMember& name : mark->members()) {
      auto node = compile_child(list.at_segment(name.name()), name.value);
      if (!node) return std::unexpected(std::move(node.error()));
      nodes.push_back(*node);
    }
  } else if (mark->is_array()) {
    std::size_t index = 0;
    for (const Json& subschema : mark->items()) {
      auto node = compile_child(list.at_index(index++), subschema);
      if (!node) return std::unexpected(std::move(node.error()));
      nodes.push_back(*node);
    }
  }
  return nodes;
}

// Text i belongs to node i of compile_refused_subschemas, since both follow the mark's own order.
// A bare list of three yields three empty strings, which keeps the indexes aligned.
std::vector<std::string> refused_pattern_texts(const Json& schema) {
  std::vector<std::string> texts;
  const Json* mark = schema.find(kRefusedPatternsMember);
  if (mark != nullptr && mark->is_object())
    for (const JsonMember& name : mark->members()) texts.emplace_back(name.name());
  else if (mark != nullptr && mark->is_array())
    texts.resize(mark->size());
  return texts;
}

// Only the literal `true` is excluded: an empty schema {} stands in as well, although it accepts
// any value.
bool additional_properties_stands_in(const CompileContext& context, const Json& schema) {
  const Json* additional = schema.find("additionalProperties");
  return additional != nullptr && !additional->is_true() && !schema.contains(kRefusedPatternsMember) &&
         compiled_by_builtin_rule(context, "additionalProperties");
}

bool additional_properties_folds_required(const CompileContext& context, const Json& schema) {
  const Json* additional = schema.find("additionalProperties");
  return additional != nullptr && additional->is_false() && !schema.contains("patternProperties") &&
         schema.contains("properties") && array_of_strings(schema.find("required"), 1) &&
         additional_properties_stands_in(context, schema);
}

// The limit of 14 must match the one in compile_properties. Above it that function builds the map
// validator, which is not handed the required names, so a higher limit here would leave them
// unchecked.
bool properties_folds_required(const CompileContext& context, const Json& schema) {
  const Json* properties = schema.find("properties");
  return properties != nullptr && properties->is_object() && properties->size() <= 14 &&
         !schema.contains("patternProperties") && array_of_strings(schema.find("required"), 2) &&
         !additional_properties_stands_in(context, schema) && compiled_by_builtin_rule(context, "properties");
}

}  // namespace varnitel

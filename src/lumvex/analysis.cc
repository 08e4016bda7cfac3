// Schema analysis: always-valid and unsatisfiable schemas.
//
// The rules are tried in a fixed order; each helper carries the
// recursion depth, and a schema deeper than kMaxSchemaWalkDepth is not
// proven either way, so a hostile schema costs time proportional to its size
// and never the stack. The pattern tests live in pattern_analysis.cc.
//
// Tested by tests/cpp/lumvex/lumvex_analysis_test.cc.

#include "lumvex/analysis.h"

#include <unordered_map>  // std::unordered_map

#include "json/pointer.h"
#include "lumvex/reference.h"
#include "support/limits.h"
#include "validator/types.h"

namespace varnitel {

namespace {

constexpr std::string_view kAnnotationKeywords[] = {
    "$id",      "title",    "$defs",     "example",    "default",     "$schema",     "$anchor",     "$comment",
    "examples", "readOnly", "writeOnly", "deprecated", "description", "definitions", "$vocabulary",
};

bool too_deep(std::size_t depth) noexcept { return schema_walk_stops(depth); }

// A member that no rule of `is_always_valid` lets pass: not an annotation,
// not one of the keywords rules 2 to 6 look at, and never trivial. Any such
// member makes every rule answer false (each ends in "every other member is
// an annotation or trivial"), so one pass over the keys decides most schemas
// ("type", "$ref", "format", ...) without running the rules.
bool blocks_always_valid(std::string_view key) noexcept {
  if (is_annotation_keyword(key)) return false;
  static constexpr std::string_view kPassable[] = {
      "not",   "anyOf",           "allOf",            "oneOf",
      "items", "nullable",        "additionalItems",  "unevaluatedItems",
      "properties", "patternProperties", "additionalProperties", "unevaluatedProperties",
  };
  for (auto name : kPassable)
    if (key == name) return false;
  return true;
}

bool has_blocking_member(const Json& schema) noexcept {
  for (const auto& member : schema.members())
    if (blocks_always_valid(member.name())) return true;
  return false;
}

bool always_valid(const Json& schema, std::size_t depth);
bool unsatisfiable(const Json& schema, std::size_t depth);

bool trivial_member(std::string_view key, const Json& value, std::size_t depth) {
  if (key == "not") return unsatisfiable(value, depth + 1);
  if (key == "items" || key == "additionalItems" || key == "unevaluatedItems" || key == "additionalProperties" ||
      key == "unevaluatedProperties")
    return always_valid(value, depth + 1);
  if (key == "properties" || key == "patternProperties") return value.is_object() && value.empty();
  return false;
}

bool trivial_besides(const Json& object, std::string_view keyword, std::size_t depth) {
  for (const auto& member : object.members()) {
    if (member.name() == keyword) continue;
    if (!is_annotation_keyword(member.name()) && !trivial_member(member.name(), member.value, depth)) return false;
  }
  return true;
}

bool cover_all(std::span<const Json> items, std::size_t depth) {
  if (items.empty()) return false;
  std::uint8_t types = 0;
  for (const Json& item : items) {
    const Json* type = item.find("type");
    if (type == nullptr || !type->is_string()) continue;
    if (!trivial_besides(item, "type", depth)) continue;
    types |= type_from_name(type->str());
  }
  return types == kAllJsonTypes;
}

// Rule 6: "nullable" (or "x-nullable" when "nullable" is absent) true with
// nothing but annotations beside it.
bool nullable_only(const Json& schema) {
  const Json* nullable = schema.find("nullable");
  if (nullable == nullptr) nullable = schema.find("x-nullable");
  if (nullable == nullptr || !nullable->is_true()) return false;
  for (const auto& member : schema.members()) {
    auto name = member.name();
    if (name != "nullable" && name != "x-nullable" && !is_annotation_keyword(name)) return false;
  }
  return true;
}

// The rules of `is_always_valid` after rule 1, parameterised over the
// recursion (plain or reference-following) so both variants share them.
template <class Valid, class TrivialBesides, class TrivialMember>
bool always_valid_rules(const Json& schema, Valid&& valid, TrivialBesides&& trivial_besides_of,
                        TrivialMember&& trivial_member_of, std::size_t depth) {
  if (const Json* not_value = schema.find("not"); not_value != nullptr && not_value->is_false())
    return trivial_besides_of("not");
  if (const Json* any_of = schema.find("anyOf"); any_of != nullptr && any_of->is_array()) {
    for (const Json& item : any_of->items())
      if (valid(item)) return trivial_besides_of("anyOf");
    if (cover_all(any_of->items(), depth)) return trivial_besides_of("anyOf");
  }
  if (const Json* all_of = schema.find("allOf"); all_of != nullptr && all_of->is_array()) {
    bool all = true;
    for (const Json& item : all_of->items()) {
      if (!valid(item)) {
        all = false;
        break;
      }
    }
    if (all) return trivial_besides_of("allOf");
  }
  if (const Json* one_of = schema.find("oneOf"); one_of != nullptr && one_of->is_array() && !one_of->empty()) {
    std::size_t valid_count = 0;
    bool others_unsatisfiable = true;
    for (const Json& item : one_of->items()) {
      if (valid(item))
        ++valid_count;
      else if (!unsatisfiable(item, depth + 1))
        others_unsatisfiable = false;
    }
    if (valid_count == 1 && others_unsatisfiable) return trivial_besides_of("oneOf");
  }
  if (nullable_only(schema)) return true;
  for (const auto& member : schema.members())
    if (!is_annotation_keyword(member.name()) && !trivial_member_of(member.name(), member.value)) return false;
  return true;
}

bool always_valid(const Json& schema, std::size_t depth) {
  if (too_deep(depth)) return false;
  if (schema.is_bool()) return schema.as_bool();
  if (!schema.is_object()) return false;
  if (schema.empty()) return true;
  if (has_blocking_member(schema)) return false;
  return always_valid_rules(
      schema, [&](const Json& item) { return always_valid(item, depth + 1); },
      [&](std::string_view keyword) { return trivial_besides(schema, keyword, depth); },
      [&](std::string_view key, const Json& value) { return trivial_member(key, value, depth); }, depth);
}

// The type bits that "type" allows when it is a known name or an array of
// known names (the empty array allowing none); nothing otherwise.
std::optional<std::uint8_t> known_types(const Json& schema) {
  const Json* type = schema.find("type");
  if (type == nullptr) return std::nullopt;
  if (type->is_string()) {
    std::uint8_t bit = type_from_name(type->str());
    if (bit == 0) return std::nullopt;
    return bit;
  }
  if (!type->is_array()) return std::nullopt;
  std::uint8_t bits = 0;
  for (const Json& item : type->items()) {
    std::uint8_t bit = item.is_string() ? type_from_name(item.str()) : 0;
    if (bit == 0) return std::nullopt;
    bits |= bit;
  }
  return bits;
}

bool passes_kind(const Json& value, std::uint8_t types) {
  auto has = [&](JsonType t) { return (types & static_cast<std::uint8_t>(t)) != 0; };
  switch (value.kind()) {
    case JsonKind::Null:
      return has(JsonType::Null);
    case JsonKind::Boolean:
      return has(JsonType::Boolean);
    case JsonKind::Number:
      return has(JsonType::Number) || (has(JsonType::Integer) && is_integer_text(value.number_text()));
    case JsonKind::String:
      return has(JsonType::String);
    case JsonKind::Array:
      return has(JsonType::Array);
    case JsonKind::Object:
      return has(JsonType::Object);
  }
  return false;
}

bool unsatisfiable(const Json& schema, std::size_t depth) {
  if (too_deep(depth)) return false;
  if (schema.is_bool()) return !schema.as_bool();
  if (!schema.is_object() || schema.empty()) return false;
  if (const Json* not_value = schema.find("not"); not_value != nullptr && always_valid(*not_value, depth + 1))
    return trivial_besides(schema, "not", depth);
  if (const Json* enum_value = schema.find("enum"); enum_value != nullptr && enum_value->is_array()) {
    if (enum_value->empty()) return true;
    if (auto types = known_types(schema)) {
      bool any = false;
      for (const Json& item : enum_value->items()) any = any || passes_kind(item, *types);
      if (!any) return true;
    }
  }
  if (const Json* const_value = schema.find("const"); const_value != nullptr) {
    if (auto types = known_types(schema); types && !passes_kind(*const_value, *types)) return true;
  }
  return false;
}

// --- the reference-following variant --------------------------------------
//
// Each reference target is analysed once per `ReferenceAnswers`: its answer
// is kept and every later reference to it reads it, so a schema graph costs
// time proportional to its size, not to the number of paths through it
// (a chain of anyOf items that each name the next level would otherwise
// double the work at every level). A target still being analysed answers
// false (a cycle), as the `visited` set has it; inside a cycle, and below
// the depth bound, the kept answer is the one of the first walk that
// reached the target.

struct RefWalk {
  const Json& root;
  SchemaIdentitySet& visited;
  std::unordered_map<const void*, bool>& answers;
};

bool valid_with_refs(const Json& schema, RefWalk& walk, std::size_t depth);

bool trivial_member_with_refs(std::string_view key, const Json& value, RefWalk& walk, std::size_t depth) {
  if (key == "not") return unsatisfiable(value, depth + 1);
  if (key == "items") {
    if (value.is_bool() || value.is_object()) return valid_with_refs(value, walk, depth + 1);
    if (!value.is_array()) return false;
    for (const Json& item : value.items())
      if (!valid_with_refs(item, walk, depth + 1)) return false;
    return true;
  }
  if (key == "properties" || key == "patternProperties") {
    if (!value.is_object()) return false;
    for (const auto& member : value.members())
      if (!valid_with_refs(member.value, walk, depth + 1)) return false;
    return true;
  }
  if (key == "additionalItems" || key == "unevaluatedItems" || key == "additionalProperties" ||
      key == "unevaluatedProperties")
    return valid_with_refs(value, walk, depth + 1);
  return false;
}

bool trivial_besides_with_refs(const Json& object, std::string_view keyword, RefWalk& walk, std::size_t depth) {
  for (const auto& member : object.members()) {
    if (member.name() == keyword) continue;
    if (!is_annotation_keyword(member.name()) && !trivial_member_with_refs(member.name(), member.value, walk, depth))
      return false;
  }
  return true;
}

// The answer for a reference target, `visited` holding it while it is
// worked out.
bool target_valid(const Json& target, RefWalk& walk, std::size_t depth) {
  const void* id = target.identity();
  // Values without identity are scalars or empty containers: they hold no
  // reference, so they cannot close a cycle and cost nothing to answer.
  if (id == nullptr) return valid_with_refs(target, walk, depth);
  if (auto known = walk.answers.find(id); known != walk.answers.end()) return known->second;
  if (!walk.visited.insert(id).second) return false;
  bool answer = valid_with_refs(target, walk, depth);
  walk.visited.erase(id);
  walk.answers.emplace(id, answer);
  return answer;
}

bool valid_with_refs(const Json& schema, RefWalk& walk, std::size_t depth) {
  if (too_deep(depth)) return false;
  // Rule 0: a string "$ref" with nothing but annotations beside it.
  if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string()) {
    bool annotations_only = true;
    for (const auto& member : schema.members())
      if (member.name() != "$ref" && !is_annotation_keyword(member.name())) annotations_only = false;
    if (annotations_only) {
      auto pointer = reference_pointer(ref->str());
      if (!pointer) return false;
      const Json* target = pointer_lookup(walk.root, *pointer);
      if (target == nullptr) return false;
      return target_valid(*target, walk, depth + 1);
    }
  }
  if (schema.is_bool()) return schema.as_bool();
  if (!schema.is_object()) return false;
  if (schema.empty()) return true;
  if (has_blocking_member(schema)) return false;
  return always_valid_rules(
      schema, [&](const Json& item) { return valid_with_refs(item, walk, depth + 1); },
      [&](std::string_view keyword) { return trivial_besides_with_refs(schema, keyword, walk, depth); },
      [&](std::string_view key, const Json& value) { return trivial_member_with_refs(key, value, walk, depth); },
      depth);
}

}  // namespace

bool is_annotation_keyword(std::string_view key) noexcept {
  if (key.size() < 3 || key.size() > 11) return key.starts_with("x-");  // "$id" .. "$vocabulary"
  if (key[0] == 'x' && key[1] == '-') return true;
  for (auto name : kAnnotationKeywords)
    if (key == name) return true;
  return false;
}

bool is_trivial_member(std::string_view key, const Json& value) { return trivial_member(key, value, 0); }

bool only_trivial_besides(const Json& object, std::string_view keyword) { return trivial_besides(object, keyword, 0); }

bool is_always_valid(const Json& schema) { return always_valid(schema, 0); }

bool types_cover_all(std::span<const Json> items) { return cover_all(items, 0); }

bool is_unsatisfiable(const Json& schema) { return unsatisfiable(schema, 0); }

bool is_always_valid_with_refs(const Json& schema, const Json& root, SchemaIdentitySet& visited) {
  std::unordered_map<const void*, bool> answers;
  RefWalk walk{root, visited, answers};
  return valid_with_refs(schema, walk, 0);
}

bool is_trivial_member_with_refs(std::string_view key, const Json& value, const Json& root,
                                 SchemaIdentitySet& visited) {
  std::unordered_map<const void*, bool> answers;
  RefWalk walk{root, visited, answers};
  return trivial_member_with_refs(key, value, walk, 0);
}

bool only_trivial_besides_with_refs(const Json& object, std::string_view keyword, const Json& root,
                                    SchemaIdentitySet& visited) {
  std::unordered_map<const void*, bool> answers;
  RefWalk walk{root, visited, answers};
  return trivial_besides_with_refs(object, keyword, walk, 0);
}

bool ReferenceAnswers::target_always_valid(const Json& target) {
  RefWalk walk{root_, visited_, answers_};
  return target_valid(target, walk, 0);
}

void forget_visited(SchemaIdentitySet& visited, const Json& schema) {
  if (const void* id = schema.identity()) visited.erase(id);
}

}  // namespace varnitel

// Schema type probes. Tested by tests/cpp/openapi/openapi_schema_probes_test.cc.

#include "openapi/schema_probes.h"

#include <cstdint>        // std::uint64_t
#include <string>         // std::string
#include <unordered_set>  // std::unordered_set

#include "json/pointer.h"
#include "json/writer.h"
#include "lumvex/map.h"
#include "support/limits.h"
#include "validator/types.h"

namespace varnitel {
namespace {

// The value that `schema`'s local reference chain ends on. Pointers resolve
// against the holder, so each step goes deeper into it, except "#" (the
// holder itself), which ends the chain where it stands.
const Json& follow_local_refs(const Json& schema) {
  const Json* current = &schema;
  while (current->is_object()) {
    const Json* ref = current->find("$ref");
    if (ref == nullptr || !ref->is_string()) break;
    std::string_view text = ref->str();
    if (text.empty() || text[0] != '#') break;
    // The pointer is looked up in the current value, not in the schema the walk began with. A
    // reference that finds nothing leaves the walk on the object holding it, whose other keywords
    // are then read.
    const Json* target = pointer_lookup(*current, text.substr(1));
    if (target == nullptr || target == current) break;
    current = target;
  }
  return *current;
}

// Numbers give the number bit even when whole, never the integer bit: a "const" of 1 yields 8, not
// 4.
JsonTypeBits kind_bit(const Json& value) {
  switch (value.kind()) {
    case JsonKind::Null: return kTypeNull;
    case JsonKind::Boolean: return kTypeBoolean;
    case JsonKind::Number: return kTypeNumber;
    case JsonKind::String: return kTypeString;
    case JsonKind::Array: return kTypeArray;
    case JsonKind::Object: return kTypeObject;
  }
  return 0;
}

std::expected<JsonTypeBits, SpecError> name_bit(std::string_view name) {
  auto bit = static_cast<JsonTypeBits>(type_from_name(name));
  if (bit == 0) return std::unexpected(SpecError::invalid_keyword("type", std::string(name)));
  return bit;
}

std::expected<JsonTypeBits, SpecError> json_types(const Json& holder, std::size_t depth) {
  // Combinators nested past a walk's bound admit any type: the probe
  // recurses once per level.
  if (schema_walk_stops(depth)) return kAnyType;
  const Json& schema = follow_local_refs(holder);
  // Boolean schemas end here too, `true` and `false` alike.
  if (!schema.is_object()) return kAnyType;

  if (const Json* type = schema.find("type")) {
    if (type->is_string()) {
      // "file" is a Swagger 2.0 type rather than a JSON one, so it is handled before the name
      // lookup that turns unknown names into errors.
      if (type->str() == "file") return kAnyType;
      return name_bit(type->str());
    }
    if (!type->is_array()) return std::unexpected(SpecError::wrong_type("type", kTypeString));
    // An empty list leaves this at 0, no type at all.
    JsonTypeBits bits = 0;
    for (const Json& item : type->items()) {
      if (!item.is_string()) return std::unexpected(SpecError::invalid_keyword("type", to_json(item)));
      // Returns at once, so later items go unchecked: ["file", "Integer"] admits any type, while
      // ["Integer", "file"] fails on its first item.
      if (item.str() == "file") return kAnyType;
      auto bit = name_bit(item.str());
      if (!bit) return bit;
      bits |= *bit;
    }
    return bits;
  }
  for (std::string_view keyword : {"anyOf", "oneOf"}) {
    const Json* list = schema.find(keyword);
    if (list == nullptr) continue;
    // A malformed list here settles the answer as any type, whereas a malformed "allOf" or "enum"
    // below is passed over and the next keyword is tried.
    if (!list->is_array()) return kAnyType;
    JsonTypeBits bits = 0;
    for (const Json& member : list->items()) {
      // The member becomes the holder for its own references, so "#/..." inside it is looked up in
      // the member and not in the enclosing schema. One failing member fails the whole probe.
      auto member_bits = json_types(member, depth + 1);
      if (!member_bits) return member_bits;
      bits |= *member_bits;
    }
    return bits;
  }
  if (const Json* list = schema.find("allOf"); list != nullptr && list->is_array()) {
    // Starting with every bit set makes the first member decide alone and an empty list admit any
    // type. Members admitting 17 (string, null) and 16 (string) leave 16.
    JsonTypeBits bits = kAnyType;
    for (const Json& member : list->items()) {
      auto member_bits = json_types(member, depth + 1);
      if (!member_bits) return member_bits;
      bits &= *member_bits;
    }
    return bits;
  }
  if (const Json* values = schema.find("enum"); values != nullptr && values->is_array()) {
    JsonTypeBits bits = 0;
    for (const Json& value : values->items()) bits |= kind_bit(value);
    return bits;
  }
  if (const Json* value = schema.find("const")) return kind_bit(*value);
  return kAnyType;
}

// An optional sign and decimal digits whose value fits the signed 64-bit
// range, or the unsigned one when there is no "-".
bool is_decimal_integer_text(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Refuses the empty text and a lone sign.
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap unnoticed. With
    // `value` at 1844674407370955161 a digit 5 still fits, giving the unsigned maximum, and a
    // digit 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // The negative range reaches one further than the positive: "-9223372036854775808" is accepted
  // and "-9223372036854775809" is not.
  return !negative || value <= static_cast<std::uint64_t>(INT64_MAX) + 1;
}

// A number written as an optionally "+"-signed run of digits whose value is 1.
bool is_number_one(const Json* value) {
  // Accepting null lets callers pass the result of `find` directly. The check reads the number's
  // text, so 1.0 and 1e0 do not count as one.
  if (value == nullptr || !value->is_number()) return false;
  std::string_view text = value->number_text();
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  bool seen_one = false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Zeros are skipped only before the one. In "10" the zero comes after it and fails the next
    // test; "0" never sets `seen_one`.
    if (c == '0' && !seen_one) continue;
    if (c != '1' || seen_one) return false;
    seen_one = true;
  }
  return seen_one;
}

void mark_needs_valid(KeywordCoverageMap& map, std::string path) {
  keyword_map_insert(map, std::move(path), KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid));
}

}  // namespace

std::expected<JsonTypeBits, SpecError> schema_json_types(const Json& schema) { return json_types(schema, 0); }

bool has_numeric_hint(const Json& holder) {
  const Json& schema = follow_local_refs(holder);
  if (!schema.is_object()) return false;
  // A textual "pattern" decides alone: when it holds neither marker the answer is false, and
  // "enum" and "const" are not consulted.
  if (const Json* pattern = schema.find("pattern"); pattern != nullptr && pattern->is_string()) {
    std::string_view text = pattern->str();
    return text.find("\\d") != std::string_view::npos || text.find("[0-9]") != std::string_view::npos;
  }
  if (const Json* values = schema.find("enum"); values != nullptr && values->is_array()) {
    // One suitable value is enough, so ["a", "42"] is a hint. A list without one ends the probe
    // before "const".
    for (const Json& value : values->items()) {
      if (value.is_number()) return true;
      if (value.is_string() && is_decimal_integer_text(value.str())) return true;
    }
    return false;
  }
  const Json* value = schema.find("const");
  return value != nullptr && value->is_number();
}

void mark_path_min_length(const Json& schema, KeywordCoverageMap& map) {
  const Json* current = &schema;
  // Where `current` sits below the root, as a pointer without "#"; it becomes the start of the
  // marked path. It stays empty without a reference, giving "/minLength", while "#/definitions/Id"
  // gives "/definitions/Id/minLength". It views the reference text inside `schema`.
  std::string_view prefix;
  // References resolve against the schema root here, so a chain can come
  // back to a value it has passed: that ends the probe like a reference
  // that resolves nowhere.
  std::unordered_set<const Json*> passed;
  while (current->is_object()) {
    const Json* ref = current->find("$ref");
    if (ref == nullptr || !ref->is_string()) break;
    // Each value is recorded before its reference is followed, so a loop is caught on the second
    // visit and nothing is marked.
    if (!passed.insert(current).second) return;
    std::string_view text = ref->str();
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    prefix = text;
    current = pointer_lookup(schema, prefix);
    if (current == nullptr) return;
  }
  if (current->is_object() && is_number_one(current->find("minLength")))
    mark_needs_valid(map, std::string(prefix) + "/minLength");
}

void mark_container_type_and_min_items(const Json& schema, KeywordCoverageMap& map) {
  const Json* type = schema.find("type");
  if (type == nullptr) return;
  // Set when "array" is among the types, since "minItems" is marked only then. An "object" text
  // therefore returns early.
  bool array = false;
  if (type->is_string()) {
    if (type->str() == "object") {
      mark_needs_valid(map, "/type");
      return;
    }
    if (type->str() != "array") return;
    mark_needs_valid(map, "/type");
    array = true;
  } else if (type->is_array()) {
    bool container = false;
    for (const Json& item : type->items()) {
      // Items that are not text are ignored here, not reported.
      if (!item.is_string()) continue;
      if (item.str() == "array") array = true;
      if (item.str() == "array" || item.str() == "object") container = true;
    }
    // Marked once after the loop, even if both container names are listed. ["array", "null"] with
    // a "minItems" of 1 marks "/type" and "/minItems"; with 2 it marks "/type" alone.
    if (container) mark_needs_valid(map, "/type");
  }
  if (array && is_number_one(schema.find("minItems"))) mark_needs_valid(map, "/minItems");
}

}  // namespace varnitel

#pragma once
// The validation vocabulary, which the 2019-09 and 2020-12 meta-schemas say
// letter for letter, with its definitions nonNegativeInteger (and
// nonNegativeIntegerDefault0, which only refers to it), simpleTypes and
// stringArray.
//
// Members are checked in ascending byte order of their names. "const" and
// the items of "enum" check nothing; "pattern" need only be a string (no
// regular expression is tested); the four limits are only type-checked.
// stringArray tests uniqueness before the element types, and the array
// branch of "type" its length (or, when not empty, its uniqueness) before
// the elements, whatever the order of the meta-schema text.
//
// A draft calls a definition through its own `Ref<Definition>` location,
// which pushes the scope entries that draft keeps around such a call.

#include <cstdint>      // std::uint8_t
#include <string_view>  // std::string_view

#include "json/value.h"
#include "validator/meta/scheme.h"
#include "validator/numeric/limit.h"
#include "validator/types.h"

namespace varnitel::validation_vocabulary {

enum class Rule : std::uint8_t { None, Kind, NonNegativeInteger, MultipleOf, Required, DependentRequired, Type };

struct Row {
  Rule rule;
  JsonType kind;                 // Kind: the one type of the member's schema
  std::string_view schema_path;  // Kind, MultipleOf, DependentRequired: the path of its "type"; Type: of its anyOf
};

inline constexpr NamedRule<Row> kRows[] = {
    {"dependentRequired", {Rule::DependentRequired, JsonType::Object, "/properties/dependentRequired/type"}},
    {"enum", {Rule::Kind, JsonType::Array, "/properties/enum/type"}},
    {"exclusiveMaximum", {Rule::Kind, JsonType::Number, "/properties/exclusiveMaximum/type"}},
    {"exclusiveMinimum", {Rule::Kind, JsonType::Number, "/properties/exclusiveMinimum/type"}},
    {"maxContains", {Rule::NonNegativeInteger, JsonType::Integer, ""}},
    {"maxItems", {Rule::NonNegativeInteger, JsonType::Integer, ""}},
    {"maxLength", {Rule::NonNegativeInteger, JsonType::Integer, ""}},
    {"maxProperties", {Rule::NonNegativeInteger, JsonType::Integer, ""}},
    {"maximum", {Rule::Kind, JsonType::Number, "/properties/maximum/type"}},
    {"minContains", {Rule::NonNegativeInteger, JsonType::Integer, ""}},
    {"minItems", {Rule::NonNegativeInteger, JsonType::Integer, ""}},
    {"minLength", {Rule::NonNegativeInteger, JsonType::Integer, ""}},
    {"minProperties", {Rule::NonNegativeInteger, JsonType::Integer, ""}},
    {"minimum", {Rule::Kind, JsonType::Number, "/properties/minimum/type"}},
    {"multipleOf", {Rule::MultipleOf, JsonType::Number, "/properties/multipleOf/type"}},
    {"pattern", {Rule::Kind, JsonType::String, "/properties/pattern/type"}},
    {"required", {Rule::Required, JsonType::Array, ""}},
    {"type", {Rule::Type, JsonType::Array, "/properties/type/anyOf"}},
    {"uniqueItems", {Rule::Kind, JsonType::Boolean, "/properties/uniqueItems/type"}},
};

inline constexpr MemberTable kMembers(kRows, Row{Rule::None, JsonType::Null, ""});

/// Whether the vocabulary names `name` among its properties ("const", which
/// checks nothing, included).
constexpr bool names(std::string_view name) noexcept {
  return name == "const" || kMembers.find(name).rule != Rule::None;
}

/// "#/$defs/nonNegativeInteger": an integer by value, at least 0.
struct NonNegativeIntegerSite {
  static constexpr std::string_view kType = "/$defs/nonNegativeInteger/type";
  static constexpr std::string_view kMinimum = "/$defs/nonNegativeInteger/minimum";
};
using NonNegativeInteger = NonNegativeIntegerAt<NonNegativeIntegerSite, is_integer_text>;

struct SimpleTypesSite {
  static constexpr std::string_view kEnum = "/$defs/simpleTypes/enum";
};
using SimpleTypes = SimpleTypesAt<SimpleTypesSite>;

/// "#/$defs/stringArray" (no minimum length), which the roots' "dependencies"
/// also use.
struct StringArraySite {
  static constexpr std::string_view kType = "/$defs/stringArray/type";
  static constexpr std::string_view kMinItems = "";
  static constexpr std::string_view kUniqueItems = "/$defs/stringArray/uniqueItems";
  static constexpr std::string_view kItemsType = "/$defs/stringArray/items/type";
};
using StringArray = UniqueArrayAt<StringArraySite, StringItemAt<StringArraySite>>;

/// Branch 1 of "type": a non-empty array of distinct type names.
struct TypeAnyOf1Site {
  static constexpr std::string_view kType = "/properties/type/anyOf/1/type";
  static constexpr std::string_view kMinItems = "/properties/type/anyOf/1/minItems";
  static constexpr std::string_view kUniqueItems = "/properties/type/anyOf/1/uniqueItems";
};

/// One member of the vocabulary, its definitions called through `Ref`.
template <template <class> class Ref, class S>
bool check_member(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  switch (row.rule) {
    case Rule::None:
      return true;
    case Rule::Kind:
      return has_kind(value, row.kind) || fail_type(s, row.schema_path, path, value, row.kind);
    case Rule::NonNegativeInteger:
      return pretested<Ref<NonNegativeInteger>>(s, value, path);
    case Rule::MultipleOf:
      if (!value.is_number()) return fail_type(s, row.schema_path, path, value, JsonType::Number);
      return compare_number_with_limit(value.number_text(), 0) || fail_multiple_of(s, path, value);
    case Rule::Required:
      return pretested<Ref<StringArray>>(s, value, path);
    case Rule::DependentRequired:
      if (!value.is_object()) return fail_type(s, row.schema_path, path, value, JsonType::Object);
      for (const auto& member : value.members())
        if (!pretested<Ref<StringArray>>(s, member.value, path.push(member.name()))) return false;
      return true;
    case Rule::Type:
      return any_of<Ref<SimpleTypes>, UniqueArrayAt<TypeAnyOf1Site, Ref<SimpleTypes>>>(s, row.schema_path, value, path);
  }
  return true;
}

}  // namespace varnitel::validation_vocabulary

// The draft 2019-09 validation vocabulary check and its definitions
// nonNegativeInteger (and nonNegativeIntegerDefault0, which only refers to
// it), simpleTypes and stringArray (draft2019_09_scope.h).
//
// Members are checked in ascending byte order of their names. "const" and
// the items of "enum" check nothing; "pattern" need only be a string (its
// "format": "regex" is not asserted); the four limits are only
// type-checked. stringArray tests uniqueness before the element types, and
// the array branch of "type" its length (or, when not empty, its
// uniqueness) before the elements, whatever the order of the meta-schema
// text.

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2019_09_scope.h"
#include "validator/numeric_limit.h"
#include "validator/types.h"

namespace varnitel::draft2019_09 {
namespace {

enum class Rule : std::uint8_t {
  None,
  Kind,
  NonNegativeInteger,
  NonNegativeIntegerDefault0,
  MultipleOf,
  Required,
  DependentRequired,
  Type,
};

struct Row {
  Rule rule;
  JsonType kind;                 // Kind: the one type of the member's schema
  std::string_view schema_path;  // Kind, MultipleOf, DependentRequired: the path of its "type"; Type: of its anyOf
};

constexpr NamedRule<Row> kRows[] = {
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
    {"minItems", {Rule::NonNegativeIntegerDefault0, JsonType::Integer, ""}},
    {"minLength", {Rule::NonNegativeIntegerDefault0, JsonType::Integer, ""}},
    {"minProperties", {Rule::NonNegativeIntegerDefault0, JsonType::Integer, ""}},
    {"minimum", {Rule::Kind, JsonType::Number, "/properties/minimum/type"}},
    {"multipleOf", {Rule::MultipleOf, JsonType::Number, "/properties/multipleOf/type"}},
    {"pattern", {Rule::Kind, JsonType::String, "/properties/pattern/type"}},
    {"required", {Rule::Required, JsonType::Array, ""}},
    {"type", {Rule::Type, JsonType::Array, "/properties/type/anyOf"}},
    {"uniqueItems", {Rule::Kind, JsonType::Boolean, "/properties/uniqueItems/type"}},
};

constexpr MemberTable kMembers(kRows, Row{Rule::None, JsonType::Null, ""});

/// "#/$defs/nonNegativeInteger": an integer by value, at least 0.
struct NonNegativeIntegerSite {
  static constexpr std::string_view kType = "/$defs/nonNegativeInteger/type";
  static constexpr std::string_view kMinimum = "/$defs/nonNegativeInteger/minimum";
};
using NonNegativeInteger = Definition<NonNegativeIntegerAt<NonNegativeIntegerSite, is_integer_text>>;
/// "#/$defs/nonNegativeIntegerDefault0": its own entries, then those of the
/// definition it refers to.
using NonNegativeIntegerDefault0 = Definition<NonNegativeInteger>;

struct SimpleTypesSite {
  static constexpr std::string_view kEnum = "/$defs/simpleTypes/enum";
};
using SimpleTypes = Definition<SimpleTypesAt<SimpleTypesSite>>;

/// Branch 1 of "type": a non-empty array of distinct type names.
struct TypeAnyOf1Site {
  static constexpr std::string_view kType = "/properties/type/anyOf/1/type";
  static constexpr std::string_view kMinItems = "/properties/type/anyOf/1/minItems";
  static constexpr std::string_view kUniqueItems = "/properties/type/anyOf/1/uniqueItems";
};
using TypeAnyOf1 = UniqueArrayAt<TypeAnyOf1Site, SimpleTypes>;

template <class S>
[[gnu::noinline]] bool check_member(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  switch (row.rule) {
    case Rule::None:
      return true;
    case Rule::Kind:
      return has_kind(value, row.kind) || fail_type(s, row.schema_path, path, value, row.kind);
    case Rule::NonNegativeInteger:
      return pretested<NonNegativeInteger>(s, value, path);
    case Rule::NonNegativeIntegerDefault0:
      return pretested<NonNegativeIntegerDefault0>(s, value, path);
    case Rule::MultipleOf:
      if (!value.is_number()) return fail_type(s, row.schema_path, path, value, JsonType::Number);
      return compare_number_with_limit(value.number_text(), 0) || fail_multiple_of(s, path, value);
    case Rule::Required:
      return pretested<StringArray>(s, value, path);
    case Rule::DependentRequired:
      if (!value.is_object()) return fail_type(s, row.schema_path, path, value, JsonType::Object);
      for (const auto& member : value.members())
        if (!pretested<StringArray>(s, member.value, path.push(member.name()))) return false;
      return true;
    case Rule::Type:
      return any_of<SimpleTypes, TypeAnyOf1>(s, row.schema_path, value, path);
  }
  return true;
}

}  // namespace

template <class S>
bool Validation::check(S& s, const Json& value, const PathOf<S>& path) {
  return resource<Validation>(s, [&] {
    return check_schema_members(s, value, path, kMembers,
                                [&](const Row& row, const Json& member, const PathOf<S>& child) {
                                  return check_member(s, row, member, child);
                                });
  });
}

VARNITEL_META_LOCATION_MODES(Validation);

}  // namespace varnitel::draft2019_09

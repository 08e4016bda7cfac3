// The draft 2019-09 applicator vocabulary check and its schemaArray.
//
// Sixteen keywords, each met in the object's member order: ten hold one
// subschema ("$recursiveRef"), three an object of subschemas (an object,
// then every member value), three a schema array (a non-empty array, then
// every element), and "items" either one subschema or a schema array (one
// AnyOf error when it is neither). Through "$recursiveRef" every subschema
// gets the whole meta-schema check, so this vocabulary carries the check
// down the document. The member names of "patternProperties" are not
// checked: its "format": "regex" is not asserted.

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2019_09/draft2019_09_scope.h"

namespace varnitel::draft2019_09 {
namespace {

enum class Shape : std::uint8_t { None, Subschema, SchemaMap, SchemaArray, Items };

struct Row {
  Shape shape;
  std::string_view path;  // SchemaMap: the path of its "type": "object"; Items: of its anyOf
};

constexpr NamedRule<Row> kRows[] = {
    {"additionalItems", {Shape::Subschema, ""}},
    {"additionalProperties", {Shape::Subschema, ""}},
    {"allOf", {Shape::SchemaArray, ""}},
    {"anyOf", {Shape::SchemaArray, ""}},
    {"contains", {Shape::Subschema, ""}},
    {"dependentSchemas", {Shape::SchemaMap, "/properties/dependentSchemas/type"}},
    {"else", {Shape::Subschema, ""}},
    {"if", {Shape::Subschema, ""}},
    {"items", {Shape::Items, "/properties/items/anyOf"}},
    {"not", {Shape::Subschema, ""}},
    {"oneOf", {Shape::SchemaArray, ""}},
    {"patternProperties", {Shape::SchemaMap, "/properties/patternProperties/type"}},
    {"properties", {Shape::SchemaMap, "/properties/properties/type"}},
    {"propertyNames", {Shape::Subschema, ""}},
    {"then", {Shape::Subschema, ""}},
    {"unevaluatedItems", {Shape::Subschema, ""}},
    {"unevaluatedProperties", {Shape::Subschema, ""}},
};

constexpr MemberTable kMembers(kRows, Row{Shape::None, ""});

/// "#/$defs/schemaArray".
struct SchemaArraySite {
  static constexpr std::string_view kType = "/$defs/schemaArray/type";
  static constexpr std::string_view kMinItems = "/$defs/schemaArray/minItems";
};
using SchemaArray = Definition<NonEmptyArrayAt<SchemaArraySite, RecursiveRef>>;

template <class S>
[[gnu::noinline]] bool check_schema_map(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  if (!value.is_object()) return fail_type(s, row.path, path, value, JsonType::Object);
  for (const auto& member : value.members())
    if (!recursive_ref(s, member.value, path.push(member.name()))) return false;
  return true;
}

template <class S>
[[gnu::noinline]] bool check_other(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  switch (row.shape) {
    case Shape::SchemaMap:
      return check_schema_map(s, row, value, path);
    case Shape::SchemaArray:
      return pretested<SchemaArray>(s, value, path);
    case Shape::Items:
      return any_of<RecursiveRef, SchemaArray>(s, row.path, value, path);
    case Shape::None:
    case Shape::Subschema:
      break;
  }
  return true;
}

template <class S>
bool applicator_checks(S& s, const Json& value, const PathOf<S>& path) {
  // The checks recurse through here once per subschema level: the
  // subschema's call is made from this frame, the rest from frames of their
  // own.
  return check_schema_members(s, value, path, kMembers, [&](const Row& row, const Json& member, const PathOf<S>& child) {
    return row.shape == Shape::Subschema ? recursive_ref(s, member, child) : check_other(s, row, member, child);
  });
}

}  // namespace

template <class S>
bool Applicator::check(S& s, const Json& value, const PathOf<S>& path) {
  return resource<Applicator>(s, [&] { return applicator_checks(s, value, path); });
}

VARNITEL_META_LOCATION_MODES(Applicator);

}  // namespace varnitel::draft2019_09

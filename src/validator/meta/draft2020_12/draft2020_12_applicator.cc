// The draft 2020-12 applicator vocabulary check and its schemaArray.
//
// Fifteen keywords, each met in the object's member order: eight hold one
// subschema ("#meta"), three an object of subschemas (an object, then
// "#meta" for every member value) and four a schema array (a non-empty
// array, then "#meta" for every element). Through "#meta" every subschema
// gets the whole meta-schema check, so this vocabulary carries the check
// down the document. The member names of "patternProperties" are not
// checked: its "format": "regex" is not asserted.

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2020_12/draft2020_12_scope.h"

namespace varnitel::draft2020_12 {
namespace {

enum class Shape : std::uint8_t { None, Subschema, SchemaMap, SchemaArray };

struct Row {
  Shape shape;
  std::string_view type_path;  // SchemaMap: the path of its "type": "object"
};

constexpr NamedRule<Row> kRows[] = {
    {"additionalProperties", {Shape::Subschema, ""}},
    {"allOf", {Shape::SchemaArray, ""}},
    {"anyOf", {Shape::SchemaArray, ""}},
    {"contains", {Shape::Subschema, ""}},
    {"dependentSchemas", {Shape::SchemaMap, "/properties/dependentSchemas/type"}},
    {"else", {Shape::Subschema, ""}},
    {"if", {Shape::Subschema, ""}},
    {"items", {Shape::Subschema, ""}},
    {"not", {Shape::Subschema, ""}},
    {"oneOf", {Shape::SchemaArray, ""}},
    {"patternProperties", {Shape::SchemaMap, "/properties/patternProperties/type"}},
    {"prefixItems", {Shape::SchemaArray, ""}},
    {"properties", {Shape::SchemaMap, "/properties/properties/type"}},
    {"propertyNames", {Shape::Subschema, ""}},
    {"then", {Shape::Subschema, ""}},
};

constexpr MemberTable kMembers(kRows, Row{Shape::None, ""});

/// "#/$defs/schemaArray".
struct SchemaArray {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    if (!value.is_array()) return fail_type(s, "/$defs/schemaArray/type", path, value, JsonType::Array);
    auto items = value.items();
    if (items.empty()) return fail_min_items(s, "/$defs/schemaArray/minItems", path, value);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!dynamic_meta(s, items[i], path.push(i))) return false;
    return true;
  }
};

template <class S>
[[gnu::noinline]] bool check_schema_map(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  if (!value.is_object()) return fail_type(s, row.type_path, path, value, JsonType::Object);
  for (const auto& member : value.members())
    if (!dynamic_meta(s, member.value, path.push(member.name()))) return false;
  return true;
}

template <class S, bool Top>
[[gnu::noinline]] bool check_schema_array(S& s, const Json& value, const PathOf<S>& path) {
  return reference<Applicator, Top, SchemaArray>(s, value, path);
}

}  // namespace

template <class S, bool Top>
bool Applicator::check(S& s, const Json& value, const PathOf<S>& path) {
  // The checks recurse through here once per subschema level: the
  // subschema's call is made from this frame, the rest from frames of their
  // own.
  return check_schema_members(s, value, path, kMembers, [&](const Row& row, const Json& member, const PathOf<S>& child) {
    return row.shape == Shape::Subschema   ? dynamic_meta(s, member, child)
           : row.shape == Shape::SchemaMap ? check_schema_map(s, row, member, child)
                                           : check_schema_array<S, Top>(s, member, child);
  });
}

bool Applicator::evaluated_property(const Json&, std::string_view name) noexcept {
  return kMembers.find(name).shape != Shape::None;
}

VARNITEL_DRAFT2020_12_FORMS(Applicator);

}  // namespace varnitel::draft2020_12

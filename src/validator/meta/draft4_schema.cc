// The draft-04 meta-schema's root "#", the location every "$ref": "#" of the
// meta-schema reaches, its schemaArray, and the draft-4 entry. (The other
// definitions are shapes of scheme.h: draft4_locations.h.)
//
// Order: not an object ends the check with the type error; an empty object
// holds; then the object-level "dependencies" (exclusiveMaximum needs
// maximum, exclusiveMinimum needs minimum), then the members in ascending
// byte order of their names, each by the row of its name below. Names
// without a row (vendor extensions, misspellings, "default") are not
// looked at.
//
// Where this reads the meta-schema text differently: "multipleOf" is one
// test (greater than 0) reported as an exclusive minimum of 0 at
// "/properties/multipleOf/exclusiveMinimum"; the "format": "regex" of
// "pattern" is always asserted; "enum" is only required to be an array.

#include "validator/meta/draft4.h"

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft4_locations.h"
#include "validator/meta/meta_check.h"
#include "validator/meta/run.h"
#include "validator/numeric/limit.h"

namespace varnitel::draft4 {
namespace {

// Each name in kRows is tied to one of these values, and check_member switches on it to choose the
// test for that member's value. A new value needs its own case there: without one it would drop to
// the final return, which accepts whatever the member holds.
enum class Rule : std::uint8_t {
  None,
  String,           // "type": "string"
  Boolean,          // "type": "boolean"
  Number,           // "type": "number"
  Array,            // "type": "array"
  // Kept apart from AdditionalProperties, though the test is the same, because the path of the
  // boolean branch is a template argument and so cannot come from the row at run time.
  AdditionalItems,       // anyOf [boolean, #]
  AdditionalProperties,  // anyOf [boolean, #]
  SchemaArray,
  SchemaMap,  // definitions, properties, patternProperties: an object of schemas
  Dependencies,
  Items,  // anyOf [#, schemaArray]
  PositiveInteger,
  MultipleOf,
  Not,
  Pattern,
  Required,
  Type,
};

struct Row {
  Rule rule;
  // Empty where the location brings its own paths: SchemaArray, PositiveInteger, Not and Required.
  // Their errors name the shared definition, so a bad "maxItems" and a bad "minLength" give the
  // same schema path and differ only in instance path.
  std::string_view schema_path;  // the type's path; the anyOf's for the anyOf rows
};

constexpr NamedRule<Row> kRows[] = {
    {"$schema", {Rule::String, "/properties/$schema/type"}},
    {"additionalItems", {Rule::AdditionalItems, "/properties/additionalItems/anyOf"}},
    {"additionalProperties", {Rule::AdditionalProperties, "/properties/additionalProperties/anyOf"}},
    {"allOf", {Rule::SchemaArray, ""}},
    {"anyOf", {Rule::SchemaArray, ""}},
    {"definitions", {Rule::SchemaMap, "/properties/definitions/type"}},
    {"dependencies", {Rule::Dependencies, "/properties/dependencies/type"}},
    {"description", {Rule::String, "/properties/description/type"}},
    {"enum", {Rule::Array, "/properties/enum/type"}},
    {"exclusiveMaximum", {Rule::Boolean, "/properties/exclusiveMaximum/type"}},
    {"exclusiveMinimum", {Rule::Boolean, "/properties/exclusiveMinimum/type"}},
    {"format", {Rule::String, "/properties/format/type"}},
    {"id", {Rule::String, "/properties/id/type"}},
    {"items", {Rule::Items, "/properties/items/anyOf"}},
    {"maxItems", {Rule::PositiveInteger, ""}},
    {"maxLength", {Rule::PositiveInteger, ""}},
    {"maxProperties", {Rule::PositiveInteger, ""}},
    {"maximum", {Rule::Number, "/properties/maximum/type"}},
    {"minItems", {Rule::PositiveInteger, ""}},
    {"minLength", {Rule::PositiveInteger, ""}},
    {"minProperties", {Rule::PositiveInteger, ""}},
    {"minimum", {Rule::Number, "/properties/minimum/type"}},
    {"multipleOf", {Rule::MultipleOf, "/properties/multipleOf/type"}},
    {"not", {Rule::Not, ""}},
    {"oneOf", {Rule::SchemaArray, ""}},
    {"pattern", {Rule::Pattern, "/properties/pattern/type"}},
    {"patternProperties", {Rule::SchemaMap, "/properties/patternProperties/type"}},
    {"properties", {Rule::SchemaMap, "/properties/properties/type"}},
    {"required", {Rule::Required, ""}},
    {"title", {Rule::String, "/properties/title/type"}},
    {"type", {Rule::Type, "/properties/type/anyOf"}},
    {"uniqueItems", {Rule::Boolean, "/properties/uniqueItems/type"}},
};

// The second argument is the answer for a name without a row; Schema::check recognises it by
// Rule::None and passes the member over.
constexpr MemberTable kMembers(kRows, Row{Rule::None, ""});

/// The boolean branch of additionalItems / additionalProperties.
template <class Site>
struct BooleanBranch {
  // Runs as branch 0 of an any_of, so a failure here is only that branch's error; the value can
  // still hold as a schema in branch 1.
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return value.is_bool() || fail_type(s, Site::kPath, path, value, JsonType::Boolean);
  }
};
struct AdditionalItemsBranch0 {
  static constexpr std::string_view kPath = "/properties/additionalItems/anyOf/0/type";
};
struct AdditionalPropertiesBranch0 {
  static constexpr std::string_view kPath = "/properties/additionalProperties/anyOf/0/type";
};

// The result says whether to go on, not whether the value conformed: a failed test returns what
// s.fail gives for the mode, and a false is handed straight up through every caller, ending the
// walk.
template <class S>
bool check_member(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  switch (row.rule) {
    case Rule::None:
      return true;
    case Rule::String:
      return value.is_string() || fail_type(s, row.schema_path, path, value, JsonType::String);
    case Rule::Boolean:
      return value.is_bool() || fail_type(s, row.schema_path, path, value, JsonType::Boolean);
    case Rule::Number:
      return value.is_number() || fail_type(s, row.schema_path, path, value, JsonType::Number);
    case Rule::Array:
      return value.is_array() || fail_type(s, row.schema_path, path, value, JsonType::Array);
    case Rule::AdditionalItems:
      return any_of<BooleanBranch<AdditionalItemsBranch0>, SchemaRef>(s, row.schema_path, value, path);
    case Rule::AdditionalProperties:
      return any_of<BooleanBranch<AdditionalPropertiesBranch0>, SchemaRef>(s, row.schema_path, value, path);
    case Rule::SchemaArray:
      return pretested<SchemaArray>(s, value, path);
    case Rule::SchemaMap:
      if (!value.is_object()) return fail_type(s, row.schema_path, path, value, JsonType::Object);
      // The names in the map are free, so only the values are checked. Each name goes onto the
      // path: a bad schema under "a" in "properties" is reported at "/properties/a". An empty map
      // holds.
      for (const auto& member : value.members())
        if (!SchemaRef::check(s, member.value, path.push(member.name()))) return false;
      return true;
    case Rule::Dependencies:
      if (!value.is_object()) return fail_type(s, row.schema_path, path, value, JsonType::Object);
      // Each value may be a schema or a list of names. An array such as ["a", "b"] fails the first
      // branch, since "#" wants an object, and holds by the second.
      for (const auto& member : value.members())
        if (!any_of<SchemaRef, StringArray>(s, "/properties/dependencies/additionalProperties/anyOf", member.value,
                                            path.push(member.name())))
          return false;
      return true;
    case Rule::Items:
      // An object is judged by the first branch and an array by the second. An empty array fails
      // both: it is not an object, and schemaArray needs at least one item.
      return any_of<SchemaRef, SchemaArray>(s, row.schema_path, value, path);
    case Rule::PositiveInteger:
      return pretested<PositiveInteger>(s, value, path);
    case Rule::MultipleOf:
      // The type comes first because the limit test reads the number's text; a string such as "2"
      // gets the type error alone.
      if (!value.is_number()) return fail_type(s, row.schema_path, path, value, JsonType::Number);
      return compare_number_with_limit(value.number_text(), 0) || fail_multiple_of(s, path, value);
    case Rule::Not:
      return SchemaRef::check(s, value, path);
    case Rule::Pattern:
      if (!value.is_string()) return fail_type(s, row.schema_path, path, value, JsonType::String);
      // The answer comes from the thread's regex cache, so a pattern repeated across the document
      // can be looked up again. The error is passed as a lambda, leaving it to s.fail whether the
      // location and message are built.
      return is_valid_regex_cached(s.context.thread.regex, value.str()) || s.fail([&] {
               return meta_format_error("/properties/pattern/format", path.to_location(), value, "regex");
             });
    case Rule::Required:
      return pretested<StringArray>(s, value, path);
    case Rule::Type:
      // "string" holds by the first branch, ["string", "null"] by the second.
      return any_of<SimpleTypes, TypeAnyOf1>(s, row.schema_path, value, path);
  }
  // Every case above returns, so only a value outside the enumerators gets here.
  return true;
}

// Only the presence of the names counts, not their values: {"exclusiveMaximum": false} still fails
// for want of "maximum", while {"maximum": 5} holds. The error carries the whole object and the
// object's own path, because the missing member has none.
template <class S>
bool check_dependency(S& s, const Json& object, std::string_view present, std::string_view needed,
                      std::string_view schema_path, const PathOf<S>& path) {
  if (!object.contains(present) || object.contains(needed)) return true;
  return s.fail([&] { return meta_required_error(schema_path, path.to_location(), object, needed); });
}

// Wraps the descent as a location so that pretested can run it. The recursion goes from SchemaRef
// through this to Schema, whose members lead back to SchemaRef, and each round counts one level.
struct Deeper {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return descend<Schema>(s, value, path);
  }
};

}  // namespace

// Draft 4 has no boolean schemas, so true and false get the type error like any other non-object.
template <class S>
bool Schema::check(S& s, const Json& value, const PathOf<S>& path) {
  if (!value.is_object()) return fail_type(s, "/type", path, value, JsonType::Object);
  if (value.empty()) return true;
  // With both limits missing, the error for "maximum" comes first; the second test runs only if
  // the first one lets the walk go on.
  if (!check_dependency(s, value, "exclusiveMaximum", "maximum", "/dependencies/exclusiveMaximum", path) ||
      !check_dependency(s, value, "exclusiveMinimum", "minimum", "/dependencies/exclusiveMinimum", path))
    return false;
  // The walk follows the document's members, not the table, so the order of errors rests on
  // members() giving names in byte order: in {"type": 1, "minimum": "x"} the error at "/minimum"
  // precedes the one at "/type".
  for (const auto& member : value.members()) {
    Row row = kMembers.find(member.name());
    // Testing the rule first means no child path is made for a name without a row.
    if (row.rule != Rule::None && !check_member(s, row, member.value, path.push(member.name())))
      return false;
  }
  return true;
}

// Used wherever a member holds a nested schema. The root enters through Schema instead and so does
// not count as a level.
template <class S>
bool SchemaRef::check(S& s, const Json& value, const PathOf<S>& path) {
  return pretested<Deeper>(s, value, path);
}

// An empty array ends with the minItems error, as there is nothing to walk. Items are pushed by
// index, so the second schema of "allOf" is reported at "/allOf/1".
template <class S>
bool SchemaArray::check(S& s, const Json& value, const PathOf<S>& path) {
  if (!value.is_array()) return fail_type(s, "/definitions/schemaArray/type", path, value, JsonType::Array);
  auto items = value.items();
  if (items.empty()) return fail_min_items(s, "/definitions/schemaArray/minItems", path, value);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!SchemaRef::check(s, items[i], path.push(i))) return false;
  return true;
}

// The header only declares these check templates and their bodies live here, so the modes that
// other files link against have to be instantiated in this file. A new location defined here needs
// its own line.
VARNITEL_META_LOCATION_MODES(Schema);
VARNITEL_META_LOCATION_MODES(SchemaRef);
VARNITEL_META_LOCATION_MODES(SchemaArray);

}  // namespace varnitel::draft4

namespace varnitel {

// The three entries run the same Schema checks and differ only in mode, so a change to a check
// reaches all of them.
ErrorPtr draft4_schema_first_error(const Json& document) { return run_first_error<draft4::Schema>(document); }
bool draft4_schema_is_valid(const Json& document) { return run_is_valid<draft4::Schema>(document); }
void draft4_schema_collect(const Json& document, ErrorList& errors) {
  run_collect<draft4::Schema>(document, errors);
}

// Null means that the document conforms; otherwise this is the first error in check order.
ErrorPtr meta_validate_draft4(const Json& document) { return draft4_schema_first_error(document); }

}  // namespace varnitel

// The draft-06 and draft-07 meta-schemas' root "#", the location every
// "$ref": "#" reaches, and the two drafts' entries. (The definitions are
// shapes of scheme.h: draft6_7_locations.h.)
//
// Order: a boolean holds; anything else but an object gets the "/type"
// error and nothing more; then the members in ascending byte order of their
// names, each by the row of its name below. Names without a row (vendor
// extensions, misspellings, "const" and "default", which accept anything,
// and under draft 6 the eight names draft 7 added) are not looked at; no
// member depends on another, so "$ref" does not stop its siblings' checks.
//
// Where this reads the meta-schema texts differently: the formats are
// asserted whatever the compile options say ("uri" on "$schema",
// "uri-reference" on "$id" and "$ref", "regex" on "pattern" and on the
// names of "patternProperties"), in every mode; stringArray tests
// uniqueness before its items, and "patternProperties" every name before
// any value; nonNegativeIntegerDefault0 is its reference alone.

#include "validator/meta/draft6_7.h"

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft6_7_locations.h"
#include "validator/meta/meta_check.h"
#include "validator/meta/regex_cache.h"
#include "validator/meta/run.h"
#include "validator/meta/uri_cache.h"
#include "validator/numeric/limit.h"

namespace varnitel::draft6_7 {
namespace {

enum class Rule : std::uint8_t {
  None,
  Kind,          // one "type" other than "integer"
  Uri,           // a string in the "uri" format
  UriReference,  // a string in the "uri-reference" format
  Pattern,       // a string in the "regex" format
  Subschema,     // "$ref": "#"
  SchemaArray,
  SchemaMap,  // definitions, properties: an object of schemas
  PatternProperties,
  Dependencies,
  Items,  // anyOf [#, schemaArray]
  NonNegativeInteger,
  MultipleOf,
  Required,
  Type,
};

struct Row {
  Rule rule;
  JsonType kind = JsonType::Null;  // Kind: the member's one type
  std::string_view type_path = "";  // the path of the member's "type"; the anyOf's for the anyOf rows
  std::string_view format_path = "";
  bool since_draft7 = false;
};

constexpr NamedRule<Row> kRows[] = {
    {"$comment", {Rule::Kind, JsonType::String, "/properties/$comment/type", "", true}},
    {"$id", {Rule::UriReference, JsonType::String, "/properties/$id/type", "/properties/$id/format"}},
    {"$ref", {Rule::UriReference, JsonType::String, "/properties/$ref/type", "/properties/$ref/format"}},
    {"$schema", {Rule::Uri, JsonType::String, "/properties/$schema/type", "/properties/$schema/format"}},
    {"additionalItems", {Rule::Subschema}},
    {"additionalProperties", {Rule::Subschema}},
    {"allOf", {Rule::SchemaArray}},
    {"anyOf", {Rule::SchemaArray}},
    {"contains", {Rule::Subschema}},
    {"contentEncoding", {Rule::Kind, JsonType::String, "/properties/contentEncoding/type", "", true}},
    {"contentMediaType", {Rule::Kind, JsonType::String, "/properties/contentMediaType/type", "", true}},
    {"definitions", {Rule::SchemaMap, JsonType::Object, "/properties/definitions/type"}},
    {"dependencies", {Rule::Dependencies, JsonType::Object, "/properties/dependencies/type"}},
    {"description", {Rule::Kind, JsonType::String, "/properties/description/type"}},
    {"else", {Rule::Subschema, JsonType::Null, "", "", true}},
    {"enum", {Rule::Kind, JsonType::Array, "/properties/enum/type"}},
    {"examples", {Rule::Kind, JsonType::Array, "/properties/examples/type"}},
    {"exclusiveMaximum", {Rule::Kind, JsonType::Number, "/properties/exclusiveMaximum/type"}},
    {"exclusiveMinimum", {Rule::Kind, JsonType::Number, "/properties/exclusiveMinimum/type"}},
    {"format", {Rule::Kind, JsonType::String, "/properties/format/type"}},
    {"if", {Rule::Subschema, JsonType::Null, "", "", true}},
    {"items", {Rule::Items, JsonType::Null, "/properties/items/anyOf"}},
    {"maxItems", {Rule::NonNegativeInteger}},
    {"maxLength", {Rule::NonNegativeInteger}},
    {"maxProperties", {Rule::NonNegativeInteger}},
    {"maximum", {Rule::Kind, JsonType::Number, "/properties/maximum/type"}},
    {"minItems", {Rule::NonNegativeInteger}},
    {"minLength", {Rule::NonNegativeInteger}},
    {"minProperties", {Rule::NonNegativeInteger}},
    {"minimum", {Rule::Kind, JsonType::Number, "/properties/minimum/type"}},
    {"multipleOf", {Rule::MultipleOf, JsonType::Number, "/properties/multipleOf/type"}},
    {"not", {Rule::Subschema}},
    {"oneOf", {Rule::SchemaArray}},
    {"pattern", {Rule::Pattern, JsonType::String, "/properties/pattern/type", "/properties/pattern/format"}},
    {"patternProperties", {Rule::PatternProperties, JsonType::Object, "/properties/patternProperties/type"}},
    {"properties", {Rule::SchemaMap, JsonType::Object, "/properties/properties/type"}},
    {"propertyNames", {Rule::Subschema}},
    {"readOnly", {Rule::Kind, JsonType::Boolean, "/properties/readOnly/type", "", true}},
    {"required", {Rule::Required}},
    {"then", {Rule::Subschema, JsonType::Null, "", "", true}},
    {"title", {Rule::Kind, JsonType::String, "/properties/title/type"}},
    {"type", {Rule::Type, JsonType::Null, "/properties/type/anyOf"}},
    {"uniqueItems", {Rule::Kind, JsonType::Boolean, "/properties/uniqueItems/type"}},
    {"writeOnly", {Rule::Kind, JsonType::Boolean, "/properties/writeOnly/type", "", true}},
};

constexpr MemberTable kMembers(kRows, Row{Rule::None});

/// Whether a string member's text is in the row's format, from the
/// thread's caches.
template <class D>
bool in_format(MetaThreadState& thread, Rule rule, std::string_view text) {
  switch (rule) {
    case Rule::Uri: return uri_format_cached(D::uris(thread).uri, text);
    case Rule::UriReference: return uri_reference_format_cached(D::uris(thread).uri_reference, text);
    default: return is_valid_regex_cached(thread.regex, text);
  }
}

constexpr std::string_view format_name(Rule rule) noexcept {
  return rule == Rule::Uri ? "uri" : rule == Rule::UriReference ? "uri-reference" : "regex";
}

template <class D, class S>
[[gnu::noinline]] bool check_format(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  if (!value.is_string()) return fail_type(s, row.type_path, path, value, JsonType::String);
  if (in_format<D>(s.context.thread, row.rule, value.str())) return true;
  return s.fail([&] { return meta_format_error(row.format_path, path.to_location(), value, format_name(row.rule)); });
}

/// "patternProperties": an object whose every name is a pattern, checked
/// before any value; a bad name's error has the name as its instance and
/// the object's path.
template <class D, class S>
[[gnu::noinline]] bool check_pattern_properties(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  if (!value.is_object()) return fail_type(s, row.type_path, path, value, JsonType::Object);
  for (const auto& member : value.members()) {
    if (is_valid_regex_cached(s.context.thread.regex, member.name())) continue;
    if (!s.fail([&] {
          return meta_format_error("/properties/patternProperties/propertyNames/format", path.to_location(),
                                   Json::string(member.name()), "regex");
        }))
      return false;
  }
  for (const auto& member : value.members())
    if (!SchemaRef<D>::check(s, member.value, path.push(member.name()))) return false;
  return true;
}

template <class D, class S>
[[gnu::noinline]] bool check_schema_map(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  if (!value.is_object()) return fail_type(s, row.type_path, path, value, row.kind);
  for (const auto& member : value.members())
    if (!SchemaRef<D>::check(s, member.value, path.push(member.name()))) return false;
  return true;
}

template <class D, class S>
[[gnu::noinline]] bool check_dependencies(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  if (!value.is_object()) return fail_type(s, row.type_path, path, value, row.kind);
  for (const auto& member : value.members())
    if (!any_of<SchemaRef<D>, StringArray>(s, "/properties/dependencies/additionalProperties/anyOf", member.value,
                                           path.push(member.name())))
      return false;
  return true;
}

template <class D, class S>
bool check_member(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  switch (row.rule) {
    case Rule::None:
      return true;
    case Rule::Kind:
      return has_kind(value, row.kind) || fail_type(s, row.type_path, path, value, row.kind);
    case Rule::Uri:
    case Rule::UriReference:
    case Rule::Pattern:
      return check_format<D>(s, row, value, path);
    case Rule::Subschema:
      return SchemaRef<D>::check(s, value, path);
    case Rule::SchemaArray:
      return pretested<SchemaArray<D>>(s, value, path);
    case Rule::SchemaMap:
      return check_schema_map<D>(s, row, value, path);
    case Rule::PatternProperties:
      return check_pattern_properties<D>(s, row, value, path);
    case Rule::Dependencies:
      return check_dependencies<D>(s, row, value, path);
    case Rule::Items:
      return any_of<SchemaRef<D>, SchemaArray<D>>(s, row.type_path, value, path);
    case Rule::NonNegativeInteger:
      return pretested<NonNegativeInteger>(s, value, path);
    case Rule::MultipleOf:
      if (!value.is_number()) return fail_type(s, row.type_path, path, value, JsonType::Number);
      return compare_number_with_limit(value.number_text(), 0) || fail_multiple_of(s, path, value);
    case Rule::Required:
      return pretested<StringArray>(s, value, path);
    case Rule::Type:
      return any_of<SimpleTypes, TypeAnyOf1>(s, row.type_path, value, path);
  }
  return true;
}

template <class D>
struct Deeper {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return descend<Schema<D>>(s, value, path);
  }
};

}  // namespace

template <class D>
template <class S>
bool Root<D>::check(S& s, const Json& value, const PathOf<S>& path) {
  D::uris(s.context.thread).clear();
  return Schema<D>::check(s, value, path);
}

template <class D>
template <class S>
bool Schema<D>::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_schema_members(s, value, path, kMembers, [&](const Row& row, const Json& member, const PathOf<S>& child) {
    return (row.since_draft7 && !D::kDraft7Keywords) || check_member<D>(s, row, member, child);
  });
}

template <class D>
template <class S>
bool SchemaRef<D>::check(S& s, const Json& value, const PathOf<S>& path) {
  return pretested<Deeper<D>>(s, value, path);
}

#define VARNITEL_DRAFT6_7_LOCATIONS(D)    \
  VARNITEL_META_LOCATION_MODES(Root<D>);  \
  VARNITEL_META_LOCATION_MODES(Schema<D>); \
  VARNITEL_META_LOCATION_MODES(SchemaRef<D>)

VARNITEL_DRAFT6_7_LOCATIONS(Draft6);
VARNITEL_DRAFT6_7_LOCATIONS(Draft7);

}  // namespace varnitel::draft6_7

namespace varnitel {

using Draft6Root = draft6_7::Root<draft6_7::Draft6>;
using Draft7Root = draft6_7::Root<draft6_7::Draft7>;

ErrorPtr draft6_root_first_error(const Json& document) { return run_first_error<Draft6Root>(document); }
bool draft6_root_is_valid(const Json& document) { return run_is_valid<Draft6Root>(document); }
void draft6_root_collect(const Json& document, ErrorList& errors) { run_collect<Draft6Root>(document, errors); }

ErrorPtr draft7_root_first_error(const Json& document) { return run_first_error<Draft7Root>(document); }
bool draft7_root_is_valid(const Json& document) { return run_is_valid<Draft7Root>(document); }
void draft7_root_collect(const Json& document, ErrorList& errors) { run_collect<Draft7Root>(document, errors); }

ErrorPtr meta_validate_draft6(const Json& document) { return draft6_root_first_error(document); }
ErrorPtr meta_validate_draft7(const Json& document) { return draft7_root_first_error(document); }

}  // namespace varnitel

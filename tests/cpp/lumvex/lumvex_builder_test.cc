// The keyword coverage map builder: each row is a schema, its
// draft, and the map the builder makes of it, as the sorted dump of
// map_dump.h.

#include <gtest/gtest.h>

#include "json/pointer.h"
#include "json/reader.h"
#include "lumvex/coverage.h"
#include "lumvex/openapi_formats.h"
#include "map_dump.h"

namespace varnitel {
namespace {

using testing::dump_map;

// Maps one schema that serves both as the document references resolve against and as the place the
// walk starts, under the empty path. Text that does not parse gives an empty string, which differs
// from the expected maps, so the row fails.
std::string build(const char* text, Draft draft = Draft::Draft202012) {
  auto schema = parse_json(text);
  EXPECT_TRUE(schema.has_value()) << text;
  if (!schema) return {};
  KeywordCoverageMap map;
  // Holds the pointers of reference targets already walked. A fresh set for each build keeps one
  // row from suppressing entries in the next.
  std::unordered_set<std::string> visited;
  build_keyword_map(*schema, *schema, draft, visited, "", map);
  return dump_map(map);
}

// The expected text has one line for each entry: "#" with the JSON pointer, the entry's kind and,
// where it has one, its satisfiability. "# Node" with nothing after the "#" is the root itself.
struct Row {
  const char* schema;
  Draft draft;
  const char* expected;
};

constexpr Draft k4 = Draft::Draft4;
constexpr Draft k7 = Draft::Draft7;
constexpr Draft k2020 = Draft::Draft202012;

// The whole dump is compared, so an extra entry fails a row just as a missing or wrong one does.
void check(std::initializer_list<Row> rows) {
  for (const auto& row : rows) EXPECT_EQ(build(row.schema, row.draft), row.expected) << row.schema;
}

TEST(LumvexBuilder, BooleanAndEmpty) {
  // A root gets an entry even when it is not a schema: 5 is a Node with Both, because nothing is
  // proven about it. Annotations such as "title" and "examples" add no entry and leave the node
  // NeedsValid.
  check({
      {"true", k2020, "# Node NeedsValid"},
      {"false", k2020, "# Node NeedsInvalid"},
      {"{}", k2020, "# Node NeedsValid"},
      {"5", k2020, "# Node Both"},
      {R"({"title": "T", "description": "d", "x-a": 1, "examples": [3], "$comment": "c"})", k2020,
       "# Node NeedsValid"},
  });
}

TEST(LumvexBuilder, TypeAndEnum) {
  // Each listed type or enum value can be hit by a valid value, hence Element NeedsValid. The
  // "type" keyword becomes NeedsValid only when all seven names are listed; dropping "integer"
  // while keeping "number" brings it back to Both. An empty enum makes the node NeedsInvalid, yet
  // its keyword stays Both, so node and keyword are judged apart.
  check({
      {R"({"type": "string"})", k2020, "# Node Both\n#/type Keyword Both"},
      {R"({"type": ["string", "null"]})", k2020,
       "# Node Both\n#/type Keyword Both\n#/type/0 Element NeedsValid\n#/type/1 Element NeedsValid"},
      {R"({"type": ["null", "boolean", "integer", "number", "string", "array", "object"]})", k2020,
       "# Node Both\n#/type Keyword NeedsValid\n#/type/0 Element NeedsValid\n#/type/1 Element NeedsValid\n"
       "#/type/2 Element NeedsValid\n#/type/3 Element NeedsValid\n#/type/4 Element NeedsValid\n"
       "#/type/5 Element NeedsValid\n#/type/6 Element NeedsValid"},
      {R"({"type": ["null", "boolean", "number", "string", "array", "object"]})", k2020,
       "# Node Both\n#/type Keyword Both\n#/type/0 Element NeedsValid\n#/type/1 Element NeedsValid\n"
       "#/type/2 Element NeedsValid\n#/type/3 Element NeedsValid\n#/type/4 Element NeedsValid\n"
       "#/type/5 Element NeedsValid"},
      {R"({"type": []})", k2020, "# Node Both\n#/type Keyword Both"},
      {R"({"type": 5})", k2020, "# Node Both\n#/type Keyword Both"},
      {R"({"enum": [1, "a"]})", k2020,
       "# Node Both\n#/enum Keyword Both\n#/enum/0 Element NeedsValid\n#/enum/1 Element NeedsValid"},
      {R"({"enum": []})", k2020, "# Node NeedsInvalid\n#/enum Keyword Both"},
      {R"({"enum": "a"})", k2020, "# Node Both\n#/enum Keyword Both"},
  });
}

TEST(LumvexBuilder, SimpleKeywords) {
  // A keyword that can't fail is NeedsValid, such as "minLength": 0 or "uniqueItems": false. The
  // zero has to be written as a plain 0: 0.0 and -0 stay Both. "example" and "default" give
  // Example entries without satisfiability, while "examples" gives none, and nothing below
  // "contentSchema" is entered.
  check({
      {R"({"minLength": 0})", k2020, "# Node Both\n#/minLength Keyword NeedsValid"},
      {R"({"minLength": 1})", k2020, "# Node Both\n#/minLength Keyword Both"},
      {R"({"minItems": 0.0, "minProperties": -0})", k2020,
       "# Node Both\n#/minItems Keyword Both\n#/minProperties Keyword Both"},
      {R"({"minProperties": 0, "maxLength": 3, "const": 1, "multipleOf": 2})", k2020,
       "# Node Both\n#/const Keyword Both\n#/maxLength Keyword Both\n#/minProperties Keyword NeedsValid\n"
       "#/multipleOf Keyword Both"},
      {R"({"format": "byte"})", k2020, "# Node Both\n#/format Keyword NeedsValid"},
      {R"({"format": "binary"})", k2020, "# Node Both\n#/format Keyword NeedsValid"},
      {R"({"format": "date"})", k2020, "# Node Both\n#/format Keyword Both"},
      {R"({"exclusiveMinimum": false, "exclusiveMaximum": 3})", k2020,
       "# Node Both\n#/exclusiveMaximum Keyword Both\n#/exclusiveMinimum Keyword NeedsValid"},
      {R"({"uniqueItems": false})", k2020, "# Node Both\n#/uniqueItems Keyword NeedsValid"},
      {R"({"uniqueItems": true})", k2020, "# Node Both\n#/uniqueItems Keyword Both"},
      {R"({"nullable": true})", k2020, "# Node NeedsValid\n#/nullable Keyword NeedsValid"},
      {R"({"x-nullable": false, "nullable": false})", k2020,
       "# Node Both\n#/nullable Keyword Both\n#/x-nullable Keyword Both"},
      {R"({"example": 3})", k2020, "# Node NeedsValid\n#/example Example"},
      {R"({"default": {"a": 1}, "type": "object"})", k2020, "# Node Both\n#/default Example\n#/type Keyword Both"},
      {R"({"examples": [3]})", k2020, "# Node NeedsValid"},
      {R"({"contentEncoding": "base64", "contentMediaType": "a/b", "contentSchema": {"type": "string"}})", k2020,
       "# Node Both\n#/contentEncoding Keyword Both\n#/contentMediaType Keyword Both"},
      {R"({"$dynamicRef": "#meta", "minContains": 1, "maxContains": 2})", k2020,
       "# Node Both\n#/$dynamicRef Keyword Both\n#/maxContains Keyword Both\n#/minContains Keyword Both"},
  });
}

TEST(LumvexBuilder, Patterns) {
  // The keyword follows the pattern analysis: a universal pattern is NeedsValid, one that can't
  // match is NeedsInvalid, and the rest, including unparsable text and non-strings, are Both. The
  // node stays Both even for ".*", so the keyword's answer is not carried up to it.
  check({
      {R"({"pattern": ".*"})", k2020, "# Node Both\n#/pattern Keyword NeedsValid"},
      {R"({"pattern": "^[\\s\\S]*$"})", k2020, "# Node Both\n#/pattern Keyword NeedsValid"},
      {R"({"pattern": "a*"})", k2020, "# Node Both\n#/pattern Keyword NeedsValid"},
      {R"({"pattern": "^.*$"})", k2020, "# Node Both\n#/pattern Keyword Both"},
      {R"({"pattern": "a^b"})", k2020, "# Node Both\n#/pattern Keyword NeedsInvalid"},
      {R"({"pattern": "("})", k2020, "# Node Both\n#/pattern Keyword Both"},
      {R"({"pattern": 5})", k2020, "# Node Both\n#/pattern Keyword Both"},
  });
}

TEST(LumvexBuilder, Required) {
  // A required name can be present or missing, so its Element is Both, unlike the Elements of
  // "type" and "enum". A value that is not an array leaves the keyword entry alone, with no
  // Elements below it.
  check({
      {R"({"required": ["a", "b"]})", k2020,
       "# Node Both\n#/required Keyword Both\n#/required/0 Element Both\n#/required/1 Element Both"},
      {R"({"required": "a"})", k2020, "# Node Both\n#/required Keyword Both"},
  });
}

TEST(LumvexBuilder, Dependencies) {
  // Under "dependencies" the value's form decides the entry: the array at a is an Element with one
  // Element for each name, and the schema at d is a Node walked like other schemas. Keys are
  // escaped as JSON pointer tokens, so "a/b" appears as "a~1b".
  check({
      {R"({"dependentRequired": {"a": ["b"]}})", k2020,
       "# Node Both\n#/dependentRequired Keyword Both\n#/dependentRequired/a Element Both\n"
       "#/dependentRequired/a/0 Element Both"},
      {R"({"dependencies": {"a": ["b", "c"], "d": {"type": "string"}}})", k7,
       "# Node Both\n#/dependencies Keyword Both\n#/dependencies/a Element Both\n#/dependencies/a/0 Element Both\n"
       "#/dependencies/a/1 Element Both\n#/dependencies/d Node Both\n#/dependencies/d/type Keyword Both"},
      {R"({"dependentSchemas": {"a/b": true}})", k2020,
       "# Node Both\n#/dependentSchemas Keyword Both\n#/dependentSchemas/a~1b Node NeedsValid"},
      {R"({"dependentSchemas": []})", k2020, "# Node Both\n#/dependentSchemas Keyword Both"},
  });
}

TEST(LumvexBuilder, Combinators) {
  // A proven branch does not stop the walk: with {} first in anyOf, the second branch and its
  // "type" still get entries. For oneOf [{}, false] the node is NeedsValid while the keyword stays
  // Both.
  check({
      {R"({"allOf": [{"type": "string"}]})", k2020,
       "# Node Both\n#/allOf Keyword Both\n#/allOf/0 Node Both\n#/allOf/0/type Keyword Both"},
      {R"({"allOf": [{"type": "string"}, {"minLength": 1}]})", k2020,
       "# Node Both\n#/allOf Keyword Both\n#/allOf/0 Node Both\n#/allOf/0/type Keyword Both\n"
       "#/allOf/1 Node Both\n#/allOf/1/minLength Keyword Both"},
      {R"({"allOf": []})", k2020, "# Node NeedsValid\n#/allOf Keyword NeedsValid"},
      {R"({"anyOf": [{}, {"type": "string"}]})", k2020,
       "# Node NeedsValid\n#/anyOf Keyword NeedsValid\n#/anyOf/0 Node NeedsValid\n#/anyOf/1 Node Both\n"
       "#/anyOf/1/type Keyword Both"},
      {R"({"anyOf": [{"type": "null"}, {"type": "boolean"}, {"type": "integer"}, {"type": "number"},
                     {"type": "string"}, {"type": "array"}, {"type": "object", "title": "o"}]})",
       k2020,
       "# Node NeedsValid\n#/anyOf Keyword NeedsValid\n#/anyOf/0 Node Both\n#/anyOf/0/type Keyword Both\n"
       "#/anyOf/1 Node Both\n#/anyOf/1/type Keyword Both\n#/anyOf/2 Node Both\n#/anyOf/2/type Keyword Both\n"
       "#/anyOf/3 Node Both\n#/anyOf/3/type Keyword Both\n#/anyOf/4 Node Both\n#/anyOf/4/type Keyword Both\n"
       "#/anyOf/5 Node Both\n#/anyOf/5/type Keyword Both\n#/anyOf/6 Node Both\n#/anyOf/6/type Keyword Both"},
      {R"({"anyOf": []})", k2020, "# Node Both\n#/anyOf Keyword Both"},
      {R"({"oneOf": [{}, false]})", k2020,
       "# Node NeedsValid\n#/oneOf Keyword Both\n#/oneOf/0 Node NeedsValid\n#/oneOf/1 Node NeedsInvalid"},
      {R"({"oneOf": {}})", k2020, "# Node Both\n#/oneOf Keyword Both"},
  });
}

TEST(LumvexBuilder, Applicators) {
  // A member holding one schema gets a Node at its own path; one holding a list or an object of
  // schemas gets a Keyword with Nodes below. Exceptions are true and {} under
  // "additionalProperties", and "not" with a schema accepting everything, which become a Keyword
  // with no Node. {"description": "x"} under "additionalProperties" is still a Node, so the
  // literal form matters and not just its meaning. Definitions appear only when something refers
  // to them.
  check({
      {R"({"items": {"type": "string"}})", k2020, "# Node Both\n#/items Node Both\n#/items/type Keyword Both"},
      {R"({"items": [{"type": "string"}, true]})", k7,
       "# Node Both\n#/items Keyword Both\n#/items/0 Node Both\n#/items/0/type Keyword Both\n"
       "#/items/1 Node NeedsValid"},
      {R"({"prefixItems": [{}], "items": false})", k2020,
       "# Node Both\n#/items Node NeedsInvalid\n#/prefixItems Keyword Both\n#/prefixItems/0 Node NeedsValid"},
      {R"({"properties": {"a/b": {"type": "integer"}, "m~n": {}}})", k2020,
       "# Node Both\n#/properties Keyword Both\n#/properties/a~1b Node Both\n#/properties/a~1b/type Keyword Both\n"
       "#/properties/m~0n Node NeedsValid"},
      {R"({"properties": {}})", k2020, "# Node NeedsValid\n#/properties Keyword NeedsValid"},
      {R"({"properties": {"a": {"description": "x"}}})", k2020,
       "# Node Both\n#/properties Keyword NeedsValid\n#/properties/a Node NeedsValid"},
      {R"({"patternProperties": {"^x": true}, "properties": 3})", k2020,
       "# Node Both\n#/patternProperties Keyword NeedsValid\n#/patternProperties/^x Node NeedsValid\n"
       "#/properties Keyword Both"},
      {R"({"additionalProperties": false})", k2020, "# Node Both\n#/additionalProperties Node NeedsInvalid"},
      {R"({"additionalProperties": true})", k2020, "# Node NeedsValid\n#/additionalProperties Keyword NeedsValid"},
      {R"({"additionalProperties": {}})", k2020, "# Node NeedsValid\n#/additionalProperties Keyword NeedsValid"},
      {R"({"additionalProperties": {"description": "x"}})", k2020,
       "# Node NeedsValid\n#/additionalProperties Node NeedsValid"},
      {R"({"additionalProperties": {"type": "string"}})", k2020,
       "# Node Both\n#/additionalProperties Node Both\n#/additionalProperties/type Keyword Both"},
      {R"({"unevaluatedItems": true, "additionalItems": false, "unevaluatedProperties": {"x-a": 1}})", k2020,
       "# Node Both\n#/additionalItems Node NeedsInvalid\n#/unevaluatedItems Keyword NeedsValid\n"
       "#/unevaluatedProperties Node NeedsValid"},
      {R"({"not": {}})", k2020, "# Node NeedsInvalid\n#/not Keyword NeedsInvalid"},
      {R"({"not": true})", k2020, "# Node NeedsInvalid\n#/not Keyword NeedsInvalid"},
      {R"({"not": false})", k2020, "# Node NeedsValid\n#/not Node NeedsInvalid"},
      {R"({"not": {"type": "null"}})", k2020, "# Node Both\n#/not Node Both\n#/not/type Keyword Both"},
      {R"({"if": {"type": "string"}, "then": {}, "else": false})", k2020,
       "# Node Both\n#/else Node NeedsInvalid\n#/if Node Both\n#/if/type Keyword Both\n#/then Node NeedsValid"},
      {R"({"contains": {"const": 1}, "propertyNames": {"maxLength": 3}})", k2020,
       "# Node Both\n#/contains Node Both\n#/contains/const Keyword Both\n#/propertyNames Node Both\n"
       "#/propertyNames/maxLength Keyword Both"},
      {R"({"$defs": {"a": {"type": "string"}}, "definitions": {"b": {}}})", k2020, "# Node NeedsValid"},
  });
}

TEST(LumvexBuilder, References) {
  // The target A is keyed by its own pointer, "#/definitions/A", and not by a path through "$ref".
  // The "type" beside the reference is what tells the drafts apart.
  const char* with_definitions = R"({"definitions": {"A": {"type": "string"}}, "$ref": "#/definitions/A",
                                     "type": "object"})";
  // A malformed escape such as "%zz" is kept as text, so "bad%zz" still finds its key, while "%ff"
  // decodes to bytes that are not UTF-8 and resolves to nothing. In the a%20b~1c row the pointer
  // becomes "a b~1c", which finds the key "a b/c". A reference that does not resolve, or whose
  // proof runs into a cycle, is Both.
  check({
      // Drafts 4 to 7 read nothing beside "$ref"; later drafts read everything.
      {with_definitions, k4, "# Node Both\n#/$ref Keyword Both\n#/definitions/A Node Both\n#/definitions/A/type Keyword Both"},
      {with_definitions, k7, "# Node Both\n#/$ref Keyword Both\n#/definitions/A Node Both\n#/definitions/A/type Keyword Both"},
      {with_definitions, k2020,
       "# Node Both\n#/$ref Keyword Both\n#/definitions/A Node Both\n#/definitions/A/type Keyword Both\n"
       "#/type Keyword Both"},
      {R"({"$ref": "#/nowhere"})", k2020, "# Node Both\n#/$ref Keyword Both"},
      {R"({"$ref": 5})", k2020, "# Node Both\n#/$ref Keyword Both"},
      {R"({"$ref": "other.json#/a"})", k2020, "# Node Both\n#/$ref Keyword Both"},
      {R"({"$ref": "#/definitions/bad%zz", "definitions": {"bad%zz": {}}})", k2020,
       "# Node Both\n#/$ref Keyword NeedsValid\n#/definitions/bad%zz Node NeedsValid"},
      {R"({"$ref": "#/definitions/%ff"})", k2020, "# Node Both\n#/$ref Keyword Both"},
      // Percent escapes are decoded; "~1" stays as written.
      {R"({"$ref": "#/definitions/a%20b~1c", "definitions": {"a b/c": {"type": "string"}}})", k2020,
       "# Node Both\n#/$ref Keyword Both\n#/definitions/a b~1c Node Both\n#/definitions/a b~1c/type Keyword Both"},
      // The reference's satisfiability follows references.
      {R"({"$ref": "#/$defs/T", "$defs": {"T": {"$ref": "#/$defs/U"}, "U": true}})", k2020,
       "# Node Both\n#/$defs/T Node Both\n#/$defs/T/$ref Keyword NeedsValid\n#/$defs/U Node NeedsValid\n"
       "#/$ref Keyword NeedsValid"},
      {R"({"$ref": "#/$defs/F", "$defs": {"F": false}})", k2020,
       "# Node Both\n#/$defs/F Node NeedsInvalid\n#/$ref Keyword NeedsInvalid"},
      // Self reference and two references to one target terminate and walk
      // the target once.
      {R"({"properties": {"child": {"$ref": "#"}}})", k2020,
       "# Node Both\n#/properties Keyword Both\n#/properties/child Node Both\n#/properties/child/$ref Keyword Both"},
      {R"({"$ref": "#"})", k2020, "# Node Both\n#/$ref Keyword Both"},
      {R"({"allOf": [{"$ref": "#/$defs/A"}, {"$ref": "#/$defs/A"}], "$defs": {"A": {"minimum": 1}}})", k2020,
       "# Node Both\n#/$defs/A Node Both\n#/$defs/A/minimum Keyword Both\n#/allOf Keyword Both\n"
       "#/allOf/0 Node Both\n#/allOf/0/$ref Keyword Both\n#/allOf/1 Node Both\n#/allOf/1/$ref Keyword Both"},
      {R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})", k2020,
       "# Node Both\n#/$defs/a Node Both\n#/$defs/a/$ref Keyword Both\n#/$defs/b Node Both\n"
       "#/$defs/b/$ref Keyword Both\n#/$ref Keyword Both"},
  });
}

// With the options of its compilation, a keyword its validator never
// evaluates is NotChecked and nothing below it is entered; "$schema"
// chooses the draft of the object that holds it.
TEST(LumvexBuilder, KeywordsNeverEvaluatedAreNotChecked) {
  // Works like build, but passes no memo and adds the validator options made for the same draft,
  // since the options decide which keywords count as evaluated.
  auto marked = [](const char* text, Draft draft) {
    auto schema = parse_json(text);
    EXPECT_TRUE(schema.has_value()) << text;
    KeywordCoverageMap map;
    std::unordered_set<std::string> visited;
    build_keyword_map(*schema, *schema, draft, visited, "", map, nullptr, &openapi_validator_config(draft));
    return dump_map(map);
  };
  // Whether a keyword is evaluated can hang on its draft, its value or its neighbours. "const" is
  // unchecked in Draft 4 but not in Draft 7, "then" is unchecked without "if", and
  // "exclusiveMaximum": false is unchecked although "exclusiveMinimum": true beside "minimum" is
  // not. An unchecked member hides its content: the "maxLength" inside "propertyNames" has no
  // entry.
  const Row rows[] = {
      {R"({"type": "string", "format": "password"})", k4,
       "# Node Both\n#/format Unsupported NotChecked\n#/type Keyword Both"},
      {R"({"format": "x-custom"})", k2020, "# Node Both\n#/format Unsupported NotChecked"},
      {R"({"format": "int32"})", k4, "# Node Both\n#/format Keyword Both"},  // registered
      {R"({"format": "uuid"})", k2020, "# Node Both\n#/format Keyword Both"},
      {R"({"const": 1, "propertyNames": {"maxLength": 3}, "contains": {"type": "integer"}})", k4,
       "# Node Both\n#/const Unsupported NotChecked\n#/contains Unsupported NotChecked\n"
       "#/propertyNames Unsupported NotChecked"},
      {R"({"if": {"required": ["a"]}, "then": {"minProperties": 2}})", k4,
       "# Node Both\n#/if Unsupported NotChecked\n#/then Unsupported NotChecked"},
      {R"({"then": {"minProperties": 2}})", k7, "# Node Both\n#/then Unsupported NotChecked"},
      {R"({"maximum": 5, "exclusiveMaximum": false, "minimum": 1, "exclusiveMinimum": true})", k4,
       "# Node Both\n#/exclusiveMaximum Unsupported NotChecked\n#/exclusiveMinimum Keyword Both\n"
       "#/maximum Keyword Both\n#/minimum Keyword Both"},
      {R"({"additionalItems": false})", k7, "# Node Both\n#/additionalItems Unsupported NotChecked"},
      {R"({"nullable": true, "example": 1, "$dynamicRef": "#a"})", k4,
       "# Node Both\n#/$dynamicRef Unsupported NotChecked\n#/example Example\n#/nullable Keyword NeedsValid"},
      // A "$schema" below the root switches the draft there.
      {R"({"properties": {"a": {"$schema": "http://json-schema.org/draft-07/schema#", "const": 1}}, "const": 2})",
       k4,
       "# Node Both\n#/const Unsupported NotChecked\n#/properties Keyword Both\n#/properties/a Node Both\n"
       "#/properties/a/const Keyword Both"},
      // A reference target is in the draft of its place in the root, as the
      // compiler reads it: b, though referred to from a Draft 4 part, is the
      // root's; a place inside that part is Draft 4, though referred to from
      // the root.
      {R"({"$ref": "#/$defs/a", "$defs": {"a": {"$schema": "http://json-schema.org/draft-04/schema#",
          "$ref": "#/$defs/b"}, "b": {"const": 1}}})",
       k2020,
       "# Node Both\n#/$defs/a Node Both\n#/$defs/a/$ref Keyword Both\n#/$defs/b Node Both\n"
       "#/$defs/b/const Keyword Both\n#/$ref Keyword Both"},
      {R"({"$ref": "#/$defs/a/properties/b", "$defs": {"a": {"$schema": "http://json-schema.org/draft-04/schema#",
          "properties": {"b": {"const": 1}}}}})",
       k2020,
       "# Node Both\n#/$defs/a/properties/b Node Both\n#/$defs/a/properties/b/const Unsupported NotChecked\n"
       "#/$ref Keyword Both"},
  };
  // The row's draft feeds both the walk and the options. A "$schema" inside a row then changes the
  // draft for that part of the walk alone.
  for (const Row& row : rows) EXPECT_EQ(marked(row.schema, row.draft), row.expected) << row.schema;
  // Without the options nothing is marked.
  EXPECT_EQ(build(R"({"format": "password"})", k4), "# Node Both\n#/format Keyword Both");
}

TEST(LumvexBuilder, EntriesBelowNotCheckedAreNotChecked) {
  KeywordCoverageMap map;
  // The child is inserted before its parent, so marking has to rewrite an entry that already holds
  // an answer, here turning NeedsValid into NotChecked.
  keyword_map_insert(map, "/propertyNames/type", KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid));
  // Shares the text prefix but is not below "/propertyNames", because the next character is not
  // "/". A bare prefix comparison would wrongly mark this one too.
  keyword_map_insert(map, "/propertyNamesX", KeywordEntry::make(EntryKind::Keyword, Satisfiability::Both));
  keyword_map_insert(map, "/propertyNames", KeywordEntry::unsupported(UnsupportedReason::NotChecked));
  mark_below_unchecked(map, 2);
  EXPECT_EQ(dump_map(map),
            "#/propertyNames Unsupported NotChecked\n#/propertyNames/type Unsupported NotChecked\n"
            "#/propertyNamesX Keyword Both");
}

TEST(LumvexBuilder, EarlyEntriesWin) {
  auto schema = parse_json(R"({"type": "string", "minLength": 2})");
  ASSERT_TRUE(schema.has_value());
  KeywordCoverageMap map;
  // The two entries made here differ on purpose from what the walk would find: it would give Both
  // for the root and for "/type". Seeing NeedsValid afterwards proves that an insert leaves an
  // existing path alone, while the absent "/minLength" is still added.
  keyword_map_insert(map, "", KeywordEntry::make(EntryKind::Node, Satisfiability::NeedsValid));
  keyword_map_insert(map, "/type", KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid));
  std::unordered_set<std::string> visited;
  build_keyword_map(*schema, *schema, Draft::Draft4, visited, "", map);
  EXPECT_EQ(dump_map(map), "# Node NeedsValid\n#/minLength Keyword Both\n#/type Keyword NeedsValid");
}

TEST(LumvexBuilder, StartPathAndSharedVisited) {
  // A walk below a start path keys its own places under it, and references
  // under their target's pointer; visited is shared across calls.
  auto root = parse_json(R"({"components": {"schemas": {"A": {"$ref": "#/components/schemas/B"},
                                                          "B": {"type": "string"}}}})");
  ASSERT_TRUE(root.has_value());
  KeywordCoverageMap map;
  std::unordered_set<std::string> visited;
  // The document and the starting schema are different values here, so the start path has to be
  // the pointer of that schema in the root. With the empty path, A's own entries would be keyed as
  // if A were the root.
  build_keyword_map(*root, *pointer_lookup(*root, "/components/schemas/A"), Draft::Draft4, visited,
                    "/components/schemas/A", map);
  EXPECT_EQ(dump_map(map),
            "#/components/schemas/A Node Both\n#/components/schemas/A/$ref Keyword Both\n"
            "#/components/schemas/B Node Both\n#/components/schemas/B/type Keyword Both");
  // The target is remembered by its pointer without the "#". A later call given this set would
  // take B as done and not walk it again.
  EXPECT_TRUE(visited.contains("/components/schemas/B"));
}


// The entries of a map in their order, each with its kind and
// satisfiability: what a memo's replay has to make exactly.
std::string ordered_dump(const KeywordCoverageMap& map) {
  // Entries are written in the map's own iteration order, with no sorting. Two maps with equal
  // entries in a different order give different text here, which the sorted dump_map would not
  // show.
  std::string out;
  for (const auto& [path, entry] : map) {
    out += '#';
    out += path;
    out += ' ';
    out += testing::describe_entry(entry);
    out += '\n';
  }
  return out;
}

// Wraps inner in the given number of "items" schemas, so two levels around X give {"items":
// {"items": X}} and zero levels give X back. It pushes a reference deeper without adding other
// keywords.
std::string nested_items(std::string inner, int levels) {
  for (int i = 0; i < levels; ++i) inner = R"({"items": )" + inner + "}";
  return inner;
}

// Roots over shared components (their "components", the same values), each
// mapped with one memo and on its own, in order: the maps are the same.
TEST(LumvexBuilder, MemoReplaysWhatAWalkMakes) {
  struct Root {
    std::string schema;
    // The draft is part of what a memo has to tell apart. In the first case C holds "enum" beside
    // "$ref", which is read in 2020-12 but not in Draft 4, so the same component yields different
    // maps.
    Draft draft = Draft::Draft202012;
    const char* premark = nullptr;      // a NeedsValid Keyword entry made before the walk
    const char* replaced = nullptr;     // a component given another value
  };
  // The order of roots matters: what an earlier root leaves in the memo is what a later one may be
  // served from.
  struct Case {
    const char* name;
    std::string components;
    std::vector<Root> roots;
  };
  // Builds components C0 to C99, where each one refers to the next through its property n and C99
  // is a plain string type. A walk from C0 therefore goes through a hundred components, getting
  // deeper at each reference.
  std::string chain = "{";
  for (int i = 0; i < 100; ++i) {
    chain += (i ? ", " : "") + std::string(R"("C)") + std::to_string(i) + R"(": )";
    chain += i + 1 < 100 ? R"({"properties": {"n": {"$ref": "#/components/C)" + std::to_string(i + 1) + R"("}}})"
                         : R"({"type": "string"})";
  }
  chain += "}";
  // In the first case B and C refer to each other, and c in A points into A itself, so targets are
  // met while others are still being walked. In the third, A loses its "properties" when replaced,
  // so replaying the old A would leave entries for members that no longer exist. The last case
  // puts a shallow root between two deep ones, to catch a cut walk served to the shallow root and
  // a full one served to a deep root.
  const std::vector<Case> cases = {
      {"targets nested and overlapping, met in other orders",
       R"({"A": {"type": "object", "properties": {"b": {"$ref": "#/components/B"}, "c": {"$ref": "#/components/A/properties/b"}}},
           "B": {"items": {"$ref": "#/components/C"}, "minItems": 0}, "C": {"enum": [1, 2], "$ref": "#/components/B"}})",
       {{R"({"$ref": "#/components/A"})"},
        {R"({"allOf": [{"$ref": "#/components/C"}, {"$ref": "#/components/A"}]})"},
        {R"({"properties": {"x": {"$ref": "#/components/A/properties/b"}, "y": {"$ref": "#/components/A"}}})"},
        {R"({"$ref": "#/components/A"})", Draft::Draft4}, {R"({"$ref": "#/components/A"})", Draft::Draft4}}},
      {"entries made before the walk stay",
       R"({"A": {"type": "string", "maxLength": 3}})",
       {{R"({"$ref": "#/components/A"})"}, {R"({"$ref": "#/components/A"})", Draft::Draft202012, "/components/A/type"}}},
      {"a component with another value is walked",
       R"({"A": {"properties": {"b": {"$ref": "#/components/B"}}}, "B": {"type": "string"}})",
       {{R"({"$ref": "#/components/A"})"},
        {R"({"$ref": "#/components/B"})", Draft::Draft202012, nullptr, "B"},
        {R"({"$ref": "#/components/A"})", Draft::Draft202012, nullptr, "A"}}},
      // The deep roots cut a walk short; what they record of it is not kept.
      {"a walk that would pass the depth bound is not replayed",
       chain,
       {{nested_items(R"({"$ref": "#/components/C0"})", 80)}, {R"({"$ref": "#/components/C0"})"},
        {nested_items(R"({"$ref": "#/components/C0"})", 80)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto components = parse_json(c.components);
    ASSERT_TRUE(components.has_value());
    // Lives as long as one case: shared by its roots, so replay can happen, and made anew for the
    // next, whose components reuse names such as A and B.
    auto memo = new_keyword_map_memo();
    for (const Root& r : c.roots) {
      auto root = parse_json(r.schema);
      ASSERT_TRUE(root.has_value()) << r.schema;
      Json shared = *components;
      // The replacement goes in before shared becomes the root's "components", so the walk and its
      // references see the new value under the old name.
      if (r.replaced != nullptr) shared.set(r.replaced, Json::object({{Json::string("type"), Json::string("integer")}}));
      // Has to come before the walks, since every reference in these roots points below
      // "#/components/".
      root->set("components", shared);
      KeywordCoverageMap own;
      KeywordCoverageMap replayed;
      // Both maps get the same early entry, so a difference afterwards can come only from the
      // memo. In the second case the walk would give Both for "/components/A/type", and a replay
      // must not put that over the NeedsValid already there.
      for (KeywordCoverageMap* map : {&own, &replayed})
        if (r.premark != nullptr)
          keyword_map_insert(*map, r.premark, KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid));
      std::unordered_set<std::string> visited_own;
      // Each walk needs its own set. With a shared one, the second walk would find the targets
      // already visited and leave their entries out.
      std::unordered_set<std::string> visited_replayed;
      // The walk without a memo sets the standard that the next call, which differs only in its
      // memo, has to meet.
      build_keyword_map(*root, *root, r.draft, visited_own, "", own);
      build_keyword_map(*root, *root, r.draft, visited_replayed, "", replayed, memo.get());
      EXPECT_EQ(ordered_dump(replayed), ordered_dump(own)) << r.schema;
      // Equal maps are not enough. A replay also has to record the targets it covered, or a later
      // reference in the same walk could enter them again.
      EXPECT_EQ(visited_replayed, visited_own) << r.schema;
    }
  }
}

}  // namespace
}  // namespace varnitel

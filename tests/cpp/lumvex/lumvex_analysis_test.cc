// Schema and pattern analysis: each row is a schema or pattern
// and the proven answers.

#include <gtest/gtest.h>

#include <cstdio>  // std::snprintf
#include <string>  // std::string

#include "json/pointer.h"
#include "json/reader.h"
#include "lumvex/analysis.h"
#include "regex_dialect/parse.h"

namespace varnitel {
namespace {

// A text that fails to parse records a non-fatal failure naming it and gives a default Json, so
// the calling test runs on and its other rows are still checked.
Json parse(const char* text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

TEST(LumvexAnalysis, AnnotationKeywords) {
  // "x-" with nothing after it already counts, so the extension test looks at the prefix alone.
  for (const char* key : {"x-", "x-nullable", "x-anything", "$id", "title", "$defs", "example", "default", "$schema",
                          "$anchor", "$comment", "examples", "readOnly", "writeOnly", "deprecated", "description",
                          "definitions", "$vocabulary"})
    EXPECT_TRUE(is_annotation_keyword(key)) << key;
  // Near misses: "X-a" shows that the prefix is case-sensitive, and "x" that the hyphen is needed.
  // "type" and "const" restrict values, so taking them for annotations would make a restricting
  // schema look always valid.
  for (const char* key : {"nullable", "format", "type", "X-a", "x", "$ref", "const", ""})
    EXPECT_FALSE(is_annotation_keyword(key)) << key;
}

TEST(LumvexAnalysis, Schemas) {
  // The two answers are separate proofs, and false means unproven, not disproven. {"not": {},
  // "type": "string"} accepts nothing, yet both its flags are false because another member stands
  // beside "not".
  struct Row {
    const char* schema;
    bool always_valid;
    bool unsatisfiable;
  };
  // Members are weighed together: the anyOf holding {} accepts everything until a "type" stands
  // beside it. For enum and const, the proof needs the value to miss every listed type: 1.5 misses
  // "integer" but fits "number" in ["integer", "number"], and 1.0 counts as an integer. An unknown
  // name such as "Integer", or a non-string in the type list, stops the proof.
  const Row rows[] = {
      {"{}", true, false},
      {"true", true, false},
      {"false", false, true},
      {"5", false, false},
      {"null", false, false},
      {R"({"description": "d", "x-foo": {"type": "string"}})", true, false},
      {R"({"type": "string"})", false, false},
      // anyOf
      {R"({"anyOf": [{}, {"type": "string"}]})", true, false},
      {R"({"anyOf": [{}, {"type": "string"}], "type": "string"})", false, false},
      {R"({"anyOf": [{"type": "null"}, {"type": "boolean"}, {"type": "integer"}, {"type": "number"},
                     {"type": "string"}, {"type": "array"}, {"type": "object"}]})",
       true, false},
      {R"({"anyOf": [{"type": "null"}, {"type": "boolean"}, {"type": "number"},
                     {"type": "string"}, {"type": "array"}, {"type": "object"}]})",
       false, false},
      {R"({"anyOf": [{"type": "null"}, {"type": "boolean"}, {"type": "integer"}, {"type": "number"},
                     {"type": "string"}, {"type": "array"}, {"type": "object", "minProperties": 1}]})",
       false, false},
      // allOf, oneOf
      {R"({"allOf": []})", true, false},
      {R"({"allOf": [{}, true]})", true, false},
      {R"({"allOf": [{}, {"type": "string"}]})", false, false},
      {R"({"oneOf": [{}, false]})", true, false},
      {R"({"oneOf": [{}, {}]})", false, false},
      {R"({"oneOf": []})", false, false},
      // nullable
      {R"({"nullable": true, "description": "d"})", true, false},
      {R"({"nullable": true, "type": "string"})", false, false},
      {R"({"x-nullable": false})", true, false},
      {R"({"x-nullable": true, "nullable": false})", false, false},
      // not
      {R"({"not": false})", true, false},
      {R"({"not": false, "type": "string"})", false, false},
      {R"({"not": {}})", false, true},
      {R"({"not": true, "title": "t"})", false, true},
      {R"({"not": {}, "type": "string"})", false, false},
      {R"({"not": {"not": {}}})", true, false},
      // trivial members
      {R"({"items": {}, "additionalProperties": true, "properties": {}})", true, false},
      {R"({"items": [{}]})", false, false},
      {R"({"properties": {"a": {}}})", false, false},
      // enum and const
      {R"({"enum": []})", false, true},
      {R"({"enum": ["a"], "type": "integer"})", false, true},
      {R"({"enum": [1.0], "type": "integer"})", false, false},
      {R"({"enum": [1.5], "type": "integer"})", false, true},
      {R"({"enum": [1.5], "type": ["integer", "number"]})", false, false},
      {R"({"enum": ["a"], "type": []})", false, true},
      {R"({"enum": ["a"], "type": "Integer"})", false, false},
      {R"({"enum": ["a"], "type": ["integer", 5]})", false, false},
      {R"({"enum": ["a"]})", false, false},
      {R"({"const": "a", "type": "number"})", false, true},
      {R"({"const": "a"})", false, false},
      {R"({"const": null, "type": ["null"]})", false, false},
      {R"({"const": {}, "type": ["array"]})", false, true},
  };
  // Both questions are put to the same parsed value, and the schema text in the message tells
  // which row failed.
  for (const auto& row : rows) {
    Json schema = parse(row.schema);
    EXPECT_EQ(is_always_valid(schema), row.always_valid) << row.schema;
    EXPECT_EQ(is_unsatisfiable(schema), row.unsatisfiable) << row.schema;
  }
}

TEST(LumvexAnalysis, TypesCoverAll) {
  // "integer" has its own branch beside "number"; the Schemas row that leaves it out is not
  // proven. The annotation on the object branch does no harm, and the stray 5 is passed over.
  Json all = parse(R"([{"type": "null"}, {"type": "boolean"}, {"type": "integer"}, {"type": "number"},
                      {"type": "string"}, {"type": "array"}, {"type": "object", "x-a": 1}, 5])");
  EXPECT_TRUE(types_cover_all(all.items()));
  // No branches means nothing covers a value, so the empty list is false and not vacuously true.
  EXPECT_FALSE(types_cover_all({}));
  Json listed = parse(R"([{"type": ["null", "boolean", "integer", "number", "string", "array", "object"]}])");
  EXPECT_FALSE(types_cover_all(listed.items()));  // only single-name branches count
}

TEST(LumvexAnalysis, TrivialMembers) {
  // Key and value decide together: "not": false restricts nothing, while "not": {} rejects
  // everything.
  EXPECT_TRUE(is_trivial_member("not", parse("false")));
  EXPECT_FALSE(is_trivial_member("not", parse("{}")));
  EXPECT_TRUE(is_trivial_member("additionalItems", parse("{}")));
  // An array under "items" is not trivial even when it is empty, in line with the {"items": [{}]}
  // row of Schemas.
  EXPECT_FALSE(is_trivial_member("items", parse("[]")));
  EXPECT_TRUE(is_trivial_member("patternProperties", parse("{}")));
  EXPECT_FALSE(is_trivial_member("type", parse("\"string\"")));
  // The named key is left out of the check, so the empty "anyOf" does not count against the
  // object. What remains is an annotation and a trivial "items"; in the next line a real "type"
  // remains.
  EXPECT_TRUE(only_trivial_besides(parse(R"({"anyOf": [], "title": "t", "items": true})"), "anyOf"));
  EXPECT_FALSE(only_trivial_besides(parse(R"({"anyOf": [], "type": "string"})"), "anyOf"));
}

// Asks whether the schema at pointer, which has to exist in root, is always valid once references
// are followed. Its own identity goes into visited before the call, so a reference leading back to
// the start, as in /$defs/self, meets a schema already under way.
bool valid_with_refs(const Json& root, const char* pointer) {
  const Json* schema = pointer_lookup(root, pointer);
  EXPECT_NE(schema, nullptr) << pointer;
  SchemaIdentitySet visited;
  // A schema without an identity is not entered, and the size expected after the call is then 0
  // instead of 1.
  if (const void* id = schema->identity()) visited.insert(id);
  bool answer = is_always_valid_with_refs(*schema, root, visited);
  // The call has to take out whatever it added. A leftover could make a later reference to the
  // same target look like a cycle and turn a true answer into false.
  EXPECT_EQ(visited.size(), schema->identity() ? 1u : 0u) << "visited restored";
  return answer;
}

TEST(LumvexAnalysis, WithReferences) {
  // References resolve against the root, so the cases share one document. In "percent", "%25"
  // decodes to "%", which gives the existing key "escaped%".
  Json root = parse(R"({
    "$defs": {
      "empty": {},
      "typed": {"type": "string"},
      "self": {"$ref": "#/$defs/self"},
      "loop_a": {"$ref": "#/$defs/loop_b", "description": "a"},
      "loop_b": {"$ref": "#/$defs/loop_a"},
      "chain": {"$ref": "#/$defs/empty_ref"},
      "empty_ref": {"$ref": "#/$defs/empty", "title": "t"},
      "escaped%": {}
    },
    "to_empty": {"$ref": "#/$defs/empty", "description": "d"},
    "to_typed": {"$ref": "#/$defs/typed"},
    "beside_type": {"$ref": "#/$defs/empty", "type": "string"},
    "missing": {"$ref": "#/$defs/none"},
    "non_string": {"$ref": 5},
    "percent": {"$ref": "#/$defs/escaped%25"},
    "bad_utf8": {"$ref": "#/$defs/%ff"},
    "items_all_valid": {"items": [{"$ref": "#/$defs/empty"}, true]},
    "properties_all_valid": {"properties": {"a": {"$ref": "#/$defs/chain"}}},
    "properties_one_typed": {"properties": {"a": {}, "b": {"$ref": "#/$defs/typed"}}},
    "any_of_ref": {"anyOf": [{"$ref": "#/$defs/typed"}, {"$ref": "#/$defs/empty"}]}
  })");
  EXPECT_TRUE(valid_with_refs(root, "/to_empty"));
  EXPECT_FALSE(valid_with_refs(root, "/to_typed"));
  // A cycle gives no proof, so the cautious answer is false, both for a direct self reference and
  // for loop_a to loop_b and back.
  EXPECT_FALSE(valid_with_refs(root, "/$defs/self"));
  EXPECT_FALSE(valid_with_refs(root, "/$defs/loop_a"));
  // Two hops, from empty_ref to empty; the "title" beside the second reference is an annotation
  // and does not stand in the way.
  EXPECT_TRUE(valid_with_refs(root, "/$defs/chain"));
  EXPECT_FALSE(valid_with_refs(root, "/beside_type"));
  // A target that is absent, not a string, or not valid UTF-8 after decoding proves nothing and
  // gives false.
  EXPECT_FALSE(valid_with_refs(root, "/missing"));
  EXPECT_FALSE(valid_with_refs(root, "/non_string"));
  EXPECT_TRUE(valid_with_refs(root, "/percent"));
  EXPECT_FALSE(valid_with_refs(root, "/bad_utf8"));
  EXPECT_TRUE(valid_with_refs(root, "/items_all_valid"));
  EXPECT_TRUE(valid_with_refs(root, "/properties_all_valid"));
  // Property a alone would pass; b leads to a typed schema, and one such property is enough to
  // lose the proof.
  EXPECT_FALSE(valid_with_refs(root, "/properties_one_typed"));
  // For anyOf one proven branch suffices, even though the first branch is typed.
  EXPECT_TRUE(valid_with_refs(root, "/any_of_ref"));
  // The plain test does not follow references, nor count those members.
  EXPECT_FALSE(is_always_valid(*pointer_lookup(root, "/to_empty")));
  EXPECT_FALSE(is_always_valid(*pointer_lookup(root, "/items_all_valid")));

  SchemaIdentitySet visited;
  const Json* empty = pointer_lookup(root, "/$defs/typed");
  // The identity is put in by hand, and forget_visited has to take out that same one, leaving the
  // set empty.
  visited.insert(empty->identity());
  forget_visited(visited, *empty);
  EXPECT_TRUE(visited.empty());
}

TEST(LumvexAnalysis, Patterns) {
  // Both flags are about searching, not full matching: universal means a match is proven in every
  // text, never means a match is proven in none. Both false means no proof either way.
  struct Row {
    const char* pattern;
    bool universal;
    bool never;
  };
  // Unanchored ".*" is universal because it can match empty text anywhere, but "^.*$" is not,
  // since "." does not match a line break. "^[\s\S]{0,5}$" fails on six characters and
  // "^[\s\S]{1,}$" on none.
  const Row rows[] = {
      // The fixed texts, recognised without parsing.
      {".*", true, false},
      {"[^\\/]*", true, false},
      {"^[\\w\\W]*$", true, false},
      {"^[\\W\\w]*$", true, false},
      {"^[\\s\\S]*$", true, false},
      {"^[\\S\\s]*$", true, false},
      {"^[\\d\\D]*$", true, false},
      {"^[\\D\\d]*$", true, false},
      {"^[\\w\\W\\s\\S]*$", true, false},
      // Parsed.
      {"a*", true, false},
      {"", true, false},
      {"^.*$", false, false},
      {"^a", false, false},
      {"a$", false, false},
      {"^$", false, false},
      // An assertion matches the empty string only where the text lets it:
      // "" has no word boundary, "a" no "\B", and "^$" holds only in "".
      {"\\b", false, false},
      {"()\\b", false, false},
      {"x*\\b", false, false},
      {"\\B", false, false},
      {"(^$)", false, false},
      {"^$|^x$", false, false},
      {"^$|^[0-9]{5}$", false, false},
      {"^(?:\\b[\\s\\S])*$", false, false},
      {"^(?:\\b|[\\s\\S])+$", false, false},
      {"^[\\s\\S]{0,5}$", false, false},
      {"^[\\s\\S]{1,}$", false, false},
      {"^(?:[\\s\\S])*$", true, false},
      {"^([\\s\\S]*)$", true, false},
      {"^(?:[\\s\\S]|a)*$", true, false},
      {"^(?:\\s|\\S)*$", true, false},
      {"^[^]*$", true, false},
      {"^[\\p{L}\\P{L}]*$", true, false},
      {"^[\\s\\S]*[\\s\\S]*$", true, false},
      {"^(?:[\\s\\S]*)+$", true, false},
      {"^(?:a?[\\s\\S])*$", true, false},
      {"^(?:ab|[\\s\\S])*$", true, false},
      {"^.{0}$", false, false},
      // Every text has a start, where "^" holds, and an end, where "$" does.
      {"^", true, false},
      {"$", true, false},
      {"(^)", true, false},
      {"(?:^|,)", true, false},
      {"^a*", true, false},
      {"a*$", true, false},
      {"^(?:x|)", true, false},
      {"(^[\\s\\S]*$)", true, false},
      {"^\\b", false, false},
      {"^a*$", false, false},
      {"a|", true, false},
      {"abc", false, false},
      {"[a-z]+", false, false},
      // Look-arounds and back-references are never proven universal.
      {"(?=a)", false, false},
      {"(?!a)", false, false},
      {"()\\1", false, false},
      {"^(?=.*)[\\s\\S]*$", false, false},
      // Never matching.
      {"a^b", false, true},
      {"a$b", false, true},
      {"$a", false, true},
      {"a^", false, true},
      {"(?:a^)|(?:b$c)", false, true},
      {"(?:a^)|c", false, false},
      {"(a^)+", false, true},
      {"(a^)*", true, false},
      {"x(?:a^)", false, true},
      {"^^a$$", false, false},
      // Neither: unparsable.
      {"(", false, false},
      {"[", false, false},
      {"\\", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(is_universal_pattern(row.pattern), row.universal) << row.pattern;
    // A whole pattern is dead only if each alternative is: "(?:a^)|c" can still match through c,
    // and "(a^)*" through zero repetitions.
    EXPECT_EQ(is_never_matching_pattern(row.pattern), row.never) << row.pattern;
  }
}

TEST(LumvexAnalysis, PatternsTooLargeForEveryEngine) {
  // Distinct classes holding \p{L} past what an engine text could hold: the
  // parse stops building their sets, so nothing is proven either way.
  std::string classes;
  // The code points run from 10000 to 10F9F hex, so a unit is 16 characters and fits the buffer
  // with its terminator. Together the units make 64,000 characters.
  for (char32_t c = 0x10000; c < 0x10000 + 4'000; ++c) {
    char unit[32];
    std::snprintf(unit, sizeof unit, "[\\p{L}\\u{%X}]", static_cast<unsigned>(c));
    classes += unit;
  }
  // The "?" lets the group be skipped, and "a^" can't match, so both patterns would be proven if
  // they were small. Size alone makes these answers false.
  EXPECT_FALSE(is_universal_pattern("(?:" + classes + ")?"));
  EXPECT_FALSE(is_never_matching_pattern("a^" + classes));
  // A few of them are analysed as any pattern.
  std::string few = classes.substr(0, classes.find("[", 100));
  // The cut falls on the first "[" at or after offset 100. Units are 16 long, so that is offset
  // 112, which leaves seven whole classes.
  EXPECT_TRUE(is_universal_pattern("(?:" + few + ")?"));
  EXPECT_TRUE(is_never_matching_pattern("a^" + few));
}

TEST(LumvexAnalysis, PatternBuildingBlocks) {
  // Returns the root node by value, so it outlives the parse result; a pattern that fails to parse
  // records a failure and gives an empty node.
  auto root = [](const char* pattern) {
    auto parsed = parse_ecma_regex(pattern);
    EXPECT_TRUE(parsed.has_value()) << pattern;
    return parsed ? parsed->root : RegexNode{};
  };
  EXPECT_TRUE(matches_empty(root("")));
  EXPECT_TRUE(matches_empty(root("a?b*")));
  EXPECT_TRUE(matches_empty(root("(a|)")));
  // matches_empty lets assertions pass as consuming nothing. matches_empty_anywhere also asks that
  // the empty match hold at every position, which "^" does not.
  EXPECT_TRUE(matches_empty(root("^$\\b")));
  EXPECT_FALSE(matches_empty_anywhere(root("^$\\b")));
  // The b* branch matches empty at every position, so the "^" beside it does not matter.
  EXPECT_TRUE(matches_empty_anywhere(root("a?(b*|^)")));
  EXPECT_FALSE(matches_empty(root("a")));
  EXPECT_FALSE(matches_empty(root("[]")));
  EXPECT_TRUE(matches_empty(root("a{0}")));

  EXPECT_TRUE(collect_single_chars(root("[\\s\\S]")).is_full());
  EXPECT_TRUE(collect_single_chars(root("\\s|\\S")).is_full());
  // The set holds characters the node can match as a whole one-character text. Here both
  // neighbours can be empty; in "a[\s\S]" the a is mandatory, so the shortest match has two
  // characters.
  EXPECT_TRUE(collect_single_chars(root("a?[\\s\\S]b*")).is_full());
  EXPECT_FALSE(collect_single_chars(root("a[\\s\\S]")).is_full());
  EXPECT_TRUE(collect_single_chars(root("ab")).empty());
  EXPECT_TRUE(collect_single_chars(root("é")).contains(0xE9));
  EXPECT_TRUE(collect_single_chars(root("[\\s\\S]{0}")).empty());
  EXPECT_TRUE(collect_single_chars(root("[\\s\\S]{2}")).empty());
  // One of the two rounds may be empty, which leaves a single character; "[\s\S]{2}" above has no
  // such way out.
  EXPECT_TRUE(collect_single_chars(root("(?:[\\s\\S]?){2}")).is_full());

  EXPECT_TRUE(is_universal_element(root("[\\s\\S]*")));
  // To cover every text an element needs both the empty text and unlimited length. {0,5} lacks the
  // length and + lacks the empty text, but a + around a starred group has both.
  EXPECT_FALSE(is_universal_element(root("[\\s\\S]{0,5}")));
  EXPECT_FALSE(is_universal_element(root("[\\s\\S]+")));
  EXPECT_TRUE(is_universal_element(root("(?:[\\s\\S]*)+")));
  EXPECT_FALSE(is_universal_element(root("[\\s\\S]")));

  EXPECT_TRUE(never_matches(root("a^")));
  // a* may take nothing, so "^" can still hold at the start; the mandatory a in "a^" rules that
  // out.
  EXPECT_FALSE(never_matches(root("a*^")));
  EXPECT_FALSE(never_matches(root("[]")));  // conservative: classes never answer
}

}  // namespace
}  // namespace varnitel

// Every walker ends on reference cycles, stops at kMaxSchemaWalkDepth on
// deep schemas instead of exhausting the stack, and does work that follows
// the size of the schema graph, not the number of paths through it.

#include <gtest/gtest.h>

#include "json/pointer.h"
#include "json/reader.h"
#include "lumvex/analysis.h"
#include "lumvex/coverage.h"
#include "lumvex/preprocess.h"
#include "lumvex/printer.h"
#include "support/limits.h"

namespace varnitel {
namespace {

// {"<keyword>": {"<keyword>": ... {"type": "string", "xml": 1} ...}}, built
// by hand: deeper than the readers accept.
Json nested(std::string_view keyword, std::size_t depth) {
  Json value = Json::object({{Json::string("type"), Json::string("string")}, {Json::string("xml"), Json::number(1)}});
  for (std::size_t i = 0; i < depth; ++i) value = Json::object({{Json::string(keyword), value}});
  return value;
}

// definitions d0 .. d<n-1>, each referring to the next through "items";
// the root refers to d0. Every reference chain is n long.
Json chain(std::size_t n) {
  std::vector<JsonMember> definitions;
  for (std::size_t i = 0; i < n; ++i) {
    Json next = Json::object({{Json::string("$ref"), Json::string("#/definitions/d" + std::to_string(i + 1))}});
    definitions.push_back({Json::string("d" + std::to_string(i)),
                           Json::object({{Json::string("items"), next}, {Json::string("type"), Json::string("array")}})});
  }
  definitions.push_back({Json::string("d" + std::to_string(n)), Json::object({})});
  return Json::object({{Json::string("definitions"), Json::object(std::move(definitions))},
                       {Json::string("$ref"), Json::string("#/definitions/d0")}});
}

// definitions d0 .. d<levels-1>, each a `keyword` list of `fan_out`
// references to the next, then d<levels> = `last`; the root refers to d0.
// There are fan_out^levels reference paths from the root to `last`.
Json fanned_chain(std::string_view keyword, std::size_t levels, std::size_t fan_out, const Json& last) {
  std::vector<JsonMember> definitions;
  for (std::size_t i = 0; i < levels; ++i) {
    Json next = Json::object({{Json::string("$ref"), Json::string("#/definitions/d" + std::to_string(i + 1))}});
    definitions.push_back({Json::string("d" + std::to_string(i)),
                           Json::object({{Json::string(keyword), Json::array(std::vector<Json>(fan_out, next))}})});
  }
  definitions.push_back({Json::string("d" + std::to_string(levels)), last});
  return Json::object({{Json::string("definitions"), Json::object(std::move(definitions))},
                       {Json::string("$ref"), Json::string("#/definitions/d0")}});
}

constexpr std::size_t kDeep = 3000;

TEST(LumvexDepth, BuilderStopsOnDeepSchemas) {
  for (std::string_view keyword : {"not", "items", "additionalProperties", "allOf"}) {
    Json schema = keyword == "allOf" ? Json() : nested(keyword, kDeep);
    if (keyword == "allOf") {
      schema = Json::object({});
      for (std::size_t i = 0; i < kDeep; ++i) schema = Json::object({{Json::string("allOf"), Json::array({schema})}});
    }
    KeywordCoverageMap map;
    std::unordered_set<std::string> visited;
    build_keyword_map(schema, schema, Draft::Draft202012, visited, "", map);
    EXPECT_NE(map.find(""), nullptr) << keyword;
    EXPECT_LT(map.size(), 3 * kMaxSchemaWalkDepth) << keyword;
    EXPECT_GT(map.size(), kMaxSchemaWalkDepth / 2) << keyword;
    promote_satisfiability(map);
    (void)render_schema_lines(schema, map);
  }
}

TEST(LumvexDepth, AnalysisIsNotProvenBeyondTheBound) {
  Json shallow = nested("not", 2);  // not not {type, xml}
  Json deep_valid = Json::object({});
  for (std::size_t i = 0; i < kDeep; ++i) deep_valid = Json::object({{Json::string("items"), deep_valid}});
  EXPECT_FALSE(is_always_valid(deep_valid));
  EXPECT_FALSE(is_unsatisfiable(nested("not", kDeep)));
  Json within = Json::object({});
  for (std::size_t i = 0; i < 100; ++i) within = Json::object({{Json::string("items"), within}});
  EXPECT_TRUE(is_always_valid(within));
  EXPECT_FALSE(is_always_valid(shallow));
}

TEST(LumvexDepth, LongReferenceChains) {
  Json root = chain(2000);
  KeywordCoverageMap map;
  std::unordered_set<std::string> visited;
  build_keyword_map(root, root, Draft::Draft202012, visited, "", map);
  EXPECT_NE(map.find(""), nullptr);
  EXPECT_NE(map.find("/definitions/d0/items/$ref"), nullptr);
  EXPECT_EQ(map.find("/definitions/d1999"), nullptr);  // beyond the bound: not entered

  SchemaIdentitySet seen;
  EXPECT_FALSE(is_always_valid_with_refs(root, root, seen));
  EXPECT_TRUE(seen.empty());

  KeywordCoverageMap relaxed;
  relax_string_types(root, root, relaxed, "");
  relax_property_names(root, relaxed);
  EXPECT_TRUE(relaxed.empty());

  // A short chain is followed to its end.
  Json short_chain = chain(10);
  KeywordCoverageMap full;
  std::unordered_set<std::string> walked;
  build_keyword_map(short_chain, short_chain, Draft::Draft202012, walked, "", full);
  EXPECT_NE(full.find("/definitions/d10"), nullptr);
}

TEST(LumvexDepth, FannedOutReferenceChains) {
  // Each case makes the analysis ask every item of every level.
  struct Case {
    const char* keyword;
    const char* last;
    bool always_valid;
  };
  const Case cases[] = {
      {"anyOf", R"({"type": "string"})", false},
      {"allOf", "{}", true},
      {"oneOf", "{}", false},  // four always-valid items: not exactly one
      {"oneOf", R"({"type": "string", "propertyNames": {"$ref": "#/definitions/d0"}})", false},
  };
  constexpr std::size_t kLevels = 64;
  for (const Case& c : cases) {
    auto last = parse_json(c.last);
    ASSERT_TRUE(last.has_value());
    Json root = fanned_chain(c.keyword, kLevels, 4, *last);

    SchemaIdentitySet seen;
    EXPECT_EQ(is_always_valid_with_refs(root, root, seen), c.always_valid) << c.keyword;
    ReferenceAnswers answers(root);
    EXPECT_EQ(answers.target_always_valid(*pointer_lookup(root, "/definitions/d1")), c.always_valid) << c.keyword;

    KeywordCoverageMap map;
    relax_string_types(root, root, map, "");
    relax_property_names(root, map);
    std::unordered_set<std::string> visited;
    build_keyword_map(root, root, Draft::Draft202012, visited, "", map);
    // Each level once, at its own pointer: its Node, its keyword, and per
    // item a Node and a "$ref"; then the root's two and the last schema's.
    std::size_t last_entries = map.size() - 2 - 10 * kLevels;
    EXPECT_GE(last_entries, 1u) << c.keyword;
    EXPECT_LE(last_entries, 4u) << c.keyword;
    std::string item = "/definitions/d" + std::to_string(kLevels - 1) + "/" + c.keyword + "/3/$ref";
    EXPECT_NE(map.find(item), nullptr) << c.keyword;
    EXPECT_EQ(map.find("/$ref")->sat(), c.always_valid ? Satisfiability::NeedsValid : Satisfiability::Both)
        << c.keyword;
  }
}

TEST(LumvexDepth, RewritesStopOnDeepSchemas) {
  Json schema = nested("not", kDeep);
  strip_xml_annotations(schema);
  // The top of the schema is rewritten; below the bound it is left alone.
  std::string top = "/not";
  EXPECT_NE(pointer_lookup(schema, top), nullptr);
  std::string bottom;
  for (std::size_t i = 0; i < kDeep; ++i) bottom += "/not";
  EXPECT_NE(pointer_lookup(schema, bottom + "/xml"), nullptr);

  Json shallow = nested("not", 10);
  strip_xml_annotations(shallow);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "/not";
  EXPECT_EQ(pointer_lookup(shallow, ten + "/xml"), nullptr);

  Json items = nested("items", kDeep);
  strip_read_only_properties(items);
  KeywordCoverageMap relaxed;
  relax_string_types(items, items, relaxed, "");
  EXPECT_TRUE(relaxed.empty());  // the string type lies below the bound

  Json within = nested("items", 100);
  relax_string_types(within, within, relaxed, "");
  std::string path;
  for (int i = 0; i < 100; ++i) path += "/items";
  EXPECT_NE(relaxed.find(path + "/type"), nullptr);
}

TEST(LumvexDepth, Cycles) {
  const char* cyclic[] = {
      R"({"items": {"$ref": "#"}})",
      R"({"$ref": "#"})",
      R"({"anyOf": [{"$ref": "#/anyOf/0"}], "oneOf": [{"$ref": "#/oneOf/0"}], "allOf": [{"$ref": "#"}]})",
      R"({"definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"properties": {"x": {"$ref": "#/definitions/a"}},
          "propertyNames": {"$ref": "#/definitions/b"}}}, "$ref": "#/definitions/a"})",
  };
  for (const char* text : cyclic) {
    auto schema = parse_json(text);
    ASSERT_TRUE(schema.has_value());
    for (Draft draft : {Draft::Draft4, Draft::Draft202012}) {
      KeywordCoverageMap map;
      relax_string_types(*schema, *schema, map, "");
      relax_property_names(*schema, map);
      std::unordered_set<std::string> visited;
      build_keyword_map(*schema, *schema, draft, visited, "", map);
      promote_satisfiability(map);
      EXPECT_NE(map.find(""), nullptr) << text;
      SchemaIdentitySet seen;
      (void)is_always_valid_with_refs(*schema, *schema, seen);
      (void)render_schema_lines(*schema, map);
    }
  }
}

}  // namespace
}  // namespace varnitel

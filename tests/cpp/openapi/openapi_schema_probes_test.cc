/*
 * Pins probes that read facts from a JSON Schema: the JSON types it allows, whether its values
 * look numeric, and which keywords to mark as NeedsValid. The first two return an answer that the
 * tables compare directly; the marking ones write into a KeywordCoverageMap, which marks flattens
 * into sorted paths. The probes differ in how they follow $ref, so a row for one says nothing
 * about another.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lumvex/map.h"
#include "openapi/schema_probes.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::json;

// Gives the type mask in decimal, or the dumped error when the probe fails.
std::string types_of(const char* schema) {
  auto types = schema_json_types(json(schema));
  return types ? std::to_string(*types) : dump(types.error());
}

// Each type is one bit: null 1, boolean 2, integer 4, number 8, string 16, array 32, object 64,
// and 127 is all of them. So ["integer","null"] gives 4 + 1 = 5. anyOf and oneOf unite their
// branches, while allOf intersects them, and integer with number leaves 0 because the bits are
// separate. A number in an enum counts as 8, even a whole one.
TEST(SchemaProbes, JsonTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"string"})", "16"},
      {R"({"type":[]})", "0"},
      {R"({"type":["integer","null"]})", "5"},
      {R"({"type":["string","file"]})", "127"},
      {R"({"type":["file","nope"]})", "127"},
      {R"({"type":["nope","file"]})", "InvalidKeyword type nope"},
      {R"({"type":[1]})", "InvalidKeyword type 1"},
      {R"({"type":[{"a": 1}]})", R"(InvalidKeyword type {"a":1})"},
      {R"({"type":5})", "WrongType type 16"},
      {R"({"type":"Integer"})", "InvalidKeyword type Integer"},
      {R"({"type":"file"})", "127"},
      {R"({"type":"integer","enum":["a"]})", "4"},
      {R"({"anyOf":[]})", "0"},
      {R"({"allOf":[]})", "127"},
      {R"({"anyOf":5})", "127"},
      {R"({"allOf":5,"const":true})", "2"},
      {R"({"allOf":[{"type":"integer"},{"type":"number"}]})", "0"},
      {R"({"anyOf":[{"type":"integer"},{"type":"null"}]})", "5"},
      {R"({"oneOf":[{"type":"string"},{"enum":[true]}]})", "18"},
      {R"({"anyOf":[{"type":"string"},{"type":"Bad"}]})", "InvalidKeyword type Bad"},
      {R"({"enum":[1,2.5,"s",null]})", "25"},
      {R"({"enum":[]})", "0"},
      {R"({"enum":5,"const":{}})", "64"},
      {R"({"const":[1]})", "32"},
      {"true", "127"},
      {"false", "127"},
      {R"({"description":"any"})", "127"},
      // References resolve against the object that holds them.
      {R"({"$ref":"#/definitions/S","definitions":{"S":{"type":"string"}}})", "16"},
      {R"({"$ref":"#/nowhere","type":"integer"})", "4"},
      {R"({"$ref":"other.json#/S"})", "127"},
      {R"({"$ref":"#/definitions/A","definitions":{"A":{"$ref":"#/definitions/B","type":"null"},"B":{"type":"string"}}})", "1"},
      {R"({"$ref":"#/definitions/F","definitions":{"F":false}})", "127"},
      {R"({"anyOf":[{"$ref":"#/d","d":{"type":"boolean"}}]})", "2"},
      // A reference to its own holder makes no progress and is ignored.
      {R"({"$ref":"#","type":"string"})", "16"},
      {R"({"$ref":"#/a","a":{"$ref":"#","enum":[1]}})", "8"},
  };
  // In the row with A and B, "#/definitions/B" is looked up inside A, which has no definitions, so
  // the reference is dropped and A's own null gives 1.
  for (auto [schema, expected] : cases) EXPECT_EQ(types_of(schema), expected) << schema;
}

TEST(SchemaProbes, DeepCombinatorsAreBounded) {
  std::string deep;
  for (int i = 0; i < 60; ++i) deep += R"({"anyOf":[)";
  deep += R"({"type":"string"})";
  for (int i = 0; i < 60; ++i) deep += "]}";
  // Sixty levels stay within the bound, so the innermost string type still comes through.
  EXPECT_EQ(types_of(deep.c_str()), "16");
  // Built by hand past the readers' nesting limit: the probe stops at its
  // own bound and answers "any type".
  Json schema = json(R"({"type":"string"})");
  // Each pass adds one more anyOf. Following all 2000 would give 16, so the full mask shows that
  // the probe gave up early, and without an error.
  for (int i = 0; i < 2000; ++i) schema = Json::object({{Json::string("anyOf"), Json::array({schema})}});
  auto types = schema_json_types(schema);
  ASSERT_TRUE(types.has_value());
  EXPECT_EQ(*types, kAnyType);
}

// The first usable keyword decides: a string pattern, then an enum array, then const. So "^x$"
// gives false despite the enum [1], a pattern of 5 is passed over, and an empty enum hides const
// 3. One enum member is enough, either a number or a string holding an integer from -2^63 to 2^64
// - 1; a const must be a number itself.
TEST(SchemaProbes, NumericHint) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"pattern":"^[0-9]+$"})", true},
      {R"({"pattern":"\\d+"})", true},
      {R"({"pattern":"^[0-9a-f]+$"})", false},
      {R"({"pattern":"^x$","enum":[1]})", false},
      {R"({"pattern":5,"enum":[1]})", true},
      {R"({"enum":["12"]})", true},
      {R"({"enum":["+5"]})", true},
      {R"({"enum":["-9223372036854775808"]})", true},
      {R"({"enum":["18446744073709551615"]})", true},
      {R"({"enum":["18446744073709551616"]})", false},
      {R"({"enum":["1.5","-"," 1","-9223372036854775809",""]})", false},
      {R"({"enum":["a",3]})", true},
      {R"({"enum":[],"const":3})", false},
      {R"({"const":3})", true},
      {R"({"const":"3"})", false},
      {R"({"$ref":"#/definitions/D","definitions":{"D":{"pattern":"\\d"}}})", true},
      {R"({"$ref":"#/definitions/D","definitions":{"D":true}})", false},
      {R"({"$ref":"#","const":1})", true},
      {"true", false},
  };
  for (auto [schema, expected] : cases) EXPECT_EQ(has_numeric_hint(json(schema)), expected) << schema;
}

// Paths written by a marking probe, sorted, each NeedsValid.
std::string marks(void (*probe)(const Json&, KeywordCoverageMap&), const char* schema) {
  KeywordCoverageMap map;
  probe(json(schema), map);
  std::vector<std::string> paths = keyword_map_paths(map);
  // Sorting frees the expected strings from the order in which the map yields its paths.
  std::sort(paths.begin(), paths.end());
  std::string out;
  for (const std::string& path : paths) {
    const KeywordEntry* entry = map.find(path);
    EXPECT_EQ(entry->kind, EntryKind::Keyword);
    EXPECT_EQ(entry->sat(), Satisfiability::NeedsValid);
    out += path + " ";
  }
  return out;
}

// Only the integer literal 1 counts, so 1.0 and 1e0 mark nothing. Here each reference starts from
// the outermost schema, and the mark lies at the path finally reached: A finds "#/d/B", giving
// "/d/B/minLength". A reference that cannot be followed also silences the minLength beside it.
TEST(SchemaProbes, PathMinLength) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"minLength":1})", "/minLength "},
      {R"({"minLength":2})", ""},
      {R"({"minLength":1.0})", ""},
      {R"({"minLength":1e0})", ""},
      {R"({"minLength":"1"})", ""},
      {R"({"$ref":"#/nowhere","minLength":1})", ""},
      {R"({"$ref":"#/definitions/D","definitions":{"D":{"minLength":1}}})", "/definitions/D/minLength "},
      {R"({"$ref":"##/definitions/D","definitions":{"D":{"minLength":1}}})", "/definitions/D/minLength "},
      {R"({"$ref":"/definitions/D","definitions":{"D":{"minLength":1}}})", "/definitions/D/minLength "},
      {R"({"$ref":"other.json#/definitions/D","definitions":{"D":{"minLength":1}}})", ""},
      // Chains that come back end the probe.
      {R"({"$ref":"#","minLength":1})", ""},
      {R"({"$ref":"#/d/A","d":{"A":{"$ref":"#/d/B"},"B":{"$ref":"#/d/A","minLength":1}}})", ""},
      {R"({"$ref":"#/d/A","d":{"A":{"$ref":"#/d/B"},"B":{"minLength":1}}})", "/d/B/minLength "},
  };
  for (auto [schema, expected] : cases) EXPECT_EQ(marks(mark_path_min_length, schema), expected) << schema;
}

// "/type" is marked when type names object or array, alone or in a list. "/minItems" needs array
// among the types and the value 1, so ["object","null"] with minItems 1 gives "/type " alone.
// References are not followed here.
TEST(SchemaProbes, ContainerTypeAndMinItems) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"object","minItems":1})", "/type "},
      {R"({"type":"array","minItems":1})", "/minItems /type "},
      {R"({"type":"array","minItems":2})", "/type "},
      {R"({"type":["null","array"],"minItems":1})", "/minItems /type "},
      {R"({"type":["object","null"],"minItems":1})", "/type "},
      {R"({"type":["null",5]})", ""},
      {R"({"type":"string","minItems":1})", ""},
      {R"({"minItems":1})", ""},
      {R"({"$ref":"#/d","d":{"type":"array"}})", ""},
      {R"({"type":5})", ""},
  };
  for (auto [schema, expected] : cases)
    EXPECT_EQ(marks(mark_container_type_and_min_items, schema), expected) << schema;
}

}  // namespace
}  // namespace varnitel

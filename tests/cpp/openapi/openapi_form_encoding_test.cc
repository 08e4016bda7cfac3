/*
 * Checks the handling of form bodies: which media types count as plain text, which schema paths
 * the relaxation marks, and which encoding hints each property gets. The helpers relaxed and
 * encodings flatten a result map into one sorted string, so a case compares the whole result and
 * does not depend on iteration order. Each item ends in a space, and an empty result gives an
 * empty string.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lumvex/map.h"
#include "openapi/parameters/form_encoding.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::json;

TEST(FormEncoding, PlainTextMediaTypes) {
  // The type is judged as written, parameters included: "text/xml; charset=utf-8" passes, while a
  // bare "text/xml" below does not.
  for (const char* type : {"text/plain", "text/csv", "text/", "text/xml; charset=utf-8", "text/plain;charset=utf-8"})
    EXPECT_TRUE(is_plain_text_media_type(type)) << type;
  // The JSON, YAML and XML subtypes and suffixes are excluded, and the "text/" prefix is matched
  // with case, so "TEXT/plain" fails.
  for (const char* type : {"text/json", "text/yaml", "text/xml", "text/vnd.a+xml", "text/x+json", "text/x+yaml",
                           "TEXT/plain", "text", "application/json", ""})
    EXPECT_FALSE(is_plain_text_media_type(type)) << type;
}

// Paths the relaxation writes as NeedsValid, sorted.
std::string relaxed(const char* schema) {
  // Starts empty, so each entry found afterwards was written by the relaxation.
  KeywordCoverageMap map;
  relax_form_schema(json(schema), map);
  std::vector<std::string> paths;
  for (const auto& [path, entry] : map)
    if (entry.sat() == Satisfiability::NeedsValid) paths.emplace_back(path);
  std::sort(paths.begin(), paths.end());
  std::string out;
  for (const std::string& path : paths) out += path + " ";
  return out;
}

TEST(FormEncoding, RelaxFormSchema) {
  // A string property with nothing but its type is marked both itself and at its type. With
  // maxLength beside it, only the type is marked. The integer property is not marked at all.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"object","properties":{"a":{"type":"string"},"b":{"type":"integer"}}})",
       "/properties/a /properties/a/type /type "},
      {R"({"$ref":"#/definitions/Form","definitions":{"Form":{"type":"object","properties":{"x":{"type":"string","maxLength":3}}}}})",
       "/definitions/Form/properties/x/type /definitions/Form/type "},
      // Property names are used as written, not escaped.
      {R"({"properties":{"a/b~c":{"type":"string"}}})", "/properties/a/b~c /properties/a/b~c/type "},
      // A reference that finds nothing leaves the schema as the target, under
      // the reference's prefix; one that finds a non-object ends it.
      {R"({"$ref":"#/nope","type":"object"})", "/nope/type "},
      {R"({"$ref":"#/flag","flag":true,"type":"object"})", ""},
      {R"({"type":["object"]})", ""},
      {"true", ""},
  };
  for (auto [schema, expected] : cases) EXPECT_EQ(relaxed(schema), expected) << schema;
}

// "name:style/explode/types/numeric" per property, sorted.
std::string encodings(const char* schema, const char* encoding = nullptr) {
  // Declared outside the call so that the pointer passed below stays valid; a null pointer means
  // that no encoding was given.
  Json encoding_value = encoding ? json(encoding) : Json();
  FormEncodings result = compute_form_encodings(json(schema), encoding ? &encoding_value : nullptr);
  std::vector<std::string> rows;
  for (const auto& [name, hints] : result)
    rows.push_back(name + ":" + std::to_string(static_cast<int>(hints.style)) + "/" + std::to_string(hints.explode) +
                   "/" + std::to_string(hints.json_types) + "/" + std::to_string(hints.numeric_hint));
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const std::string& row : rows) out += row + " ";
  return out;
}

TEST(FormEncoding, ComputeFormEncodings) {
  const char* schema = R"({"properties":{
      "a":{"type":"string"},"b":{"type":"integer","enum":[1]},"c":{"type":"array"},"d":{},"e":{"type":"bad"}}})";
  // The third number is a bit set of JSON types: 16 for string, 4 for integer, 32 for array, and
  // 127, all seven bits, where no type is given. The unknown type of "e" yields no row.
  EXPECT_EQ(encodings(schema), "a:0/1/16/0 b:0/1/4/1 c:0/1/32/0 d:0/1/127/0 ");
  // spaceDelimited turns explode off by default, giving a:1/0. The style "simple" drops "c", while
  // values of the wrong type, as in "d", leave the defaults 0/1.
  EXPECT_EQ(encodings(schema, R"({"a":{"style":"spaceDelimited"},"b":{"style":"form","explode":false},
                                  "c":{"style":"simple"},"d":{"style":5,"explode":"x"},"e":{"style":"form"}})"),
            "a:1/0/16/0 b:0/0/4/1 d:0/1/127/0 ");
  EXPECT_EQ(encodings(schema, R"({"a":"not an object","c":{"style":"deepObject","explode":true}})"),
            "a:0/1/16/0 b:0/1/4/1 c:3/1/32/0 d:0/1/127/0 ");
  // Unlike the relaxation, this does not follow a "$ref" at the root.
  EXPECT_EQ(encodings(R"({"$ref":"#/definitions/F","definitions":{"F":{"properties":{"a":{}}}}})"), "");
  EXPECT_EQ(encodings(R"({"properties":{}})"), "");
  EXPECT_EQ(encodings(R"({"properties":{"a/b":{}}})"), "a/b:0/1/127/0 ");
}

}  // namespace
}  // namespace varnitel

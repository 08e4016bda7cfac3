#include <gtest/gtest.h>

#include <map>

#include "openapi/parameters/xml_hints.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::json;

// "key=types[,name][,attribute][,wrapped]" per hint, sorted by key.
std::string hints(const Json& schema) {
  XmlHints result = build_xml_hints(schema);
  std::map<std::string, std::string> rows;
  for (const auto& [key, hint] : result) {
    std::string row = key + "=" + std::to_string(hint.types);
    if (hint.name) row += "," + *hint.name;
    if (hint.prefix) row += ",prefix:" + *hint.prefix;
    if (hint.namespace_) row += ",ns:" + *hint.namespace_;
    if (hint.attribute) row += ",attribute";
    if (hint.wrapped) row += ",wrapped";
    rows.emplace(key, row);
  }
  std::string out;
  for (const auto& [key, row] : rows) out += row + " ";
  return out;
}

TEST(XmlHints, Build) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"string"})", "=16 "},
      {R"({"properties":{"a":{"type":"integer"}}})", "a=4 "},
      {R"({"type":["integer","null",5,"nope"]})", "=5 "},
      {R"({"properties":{"tags":{"type":"array","xml":{"wrapped":true},"items":{"type":"string","xml":{"name":"tag"}}}}})",
       "tags=32,wrapped tags/[]=16,tag "},
      {R"({"properties":{"id":{"xml":{"attribute":true,"prefix":"p","namespace":"urn:x","name":5}}}})",
       "id=0,prefix:p,ns:urn:x,attribute "},
      {R"({"xml":{"wrapped":"yes"}})", ""},
      // A reference: its holder's "xml" is ignored, the target walked at the
      // same path.
      {R"({"$ref":"#/definitions/P","xml":{"name":"ignored"},"definitions":{"P":{"type":"object","xml":{"name":"pet"}}}})",
       "=64,pet "},
      {R"({"$ref":"other.json#/P","type":"string"})", ""},
      {R"({"$ref":"","type":"string"})", ""},
      {R"({"$ref":5,"type":"string"})", "=16 "},
      // Self-reference: once per chain; two properties reaching one
      // definition are each walked at their own path.
      {R"({"$ref":"#/definitions/N","definitions":{"N":{"type":"object","properties":{"next":{"$ref":"#/definitions/N"}}}}})",
       "=64 "},
      {R"({"properties":{"a":{"$ref":"#/d/T"},"b":{"$ref":"#/d/T"}},"d":{"T":{"type":"boolean"}}})", "a=2 b=2 "},
      {R"({"allOf":[{"type":"object"},{"properties":{"a":{"type":"integer"}}}]})", "=64 allOf/0=64 allOf/1/a=4 "},
      {R"({"type":"string","oneOf":[{"type":"integer"}]})", "=16 oneOf/0=4 "},
      {R"({"allOf":[{"type":"string"}],"anyOf":[{"type":"integer"}]})", "=16 allOf/0=16 anyOf/0=4 "},
      {R"({"xml":{"name":"n"},"anyOf":[{"type":"integer"},{"type":"null"}]})", "=5,n anyOf/0=4 anyOf/1=1 "},
      {R"({"additionalProperties":true,"properties":{"m":{"additionalProperties":{"type":"number"}}}})", "m/*=8 "},
      {R"({"items":[{"type":"string"}]})", ""},
  };
  for (auto [schema, expected] : cases) EXPECT_EQ(hints(json(schema)), expected) << schema;
}

TEST(XmlHints, SharedDefinitionsAreBounded) {
  // Each level refers twice to the next: 2^40 chains. The visit budget ends
  // the walk; with long property names (every key repeats the names of its
  // whole path), the budget of key bytes ends it first.
  for (std::size_t name_length : {1, 1000}) {
    std::string a(name_length, 'a');
    std::string b(name_length, 'b');
    std::string root = R"({"$ref":"#/d/n0","d":{)";
    for (int i = 0; i < 40; ++i) {
      std::string next = "#/d/n" + std::to_string(i + 1);
      root += "\"n" + std::to_string(i) + R"(":{"type":"object","properties":{")" + a + R"(":{"$ref":")" + next +
              R"("},")" + b + R"(":{"$ref":")" + next + "\"}}},";
    }
    root += R"("n40":{"type":"string"}}})";
    XmlHints result = build_xml_hints(json(root));
    EXPECT_FALSE(result.empty());
    EXPECT_LE(result.size(), kMaxXmlHintVisits);
    std::size_t key_bytes = 0;
    for (const auto& [key, hint] : result) key_bytes += key.size();
    EXPECT_LE(key_bytes, kMaxXmlHintKeyBytes + 41 * (name_length + 1)) << name_length;
  }
}

}  // namespace
}  // namespace varnitel

// Exploded query objects from property keys and dotted keys.

#include <gtest/gtest.h>

#include "openapi/parameters/query.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::json;

RequestValues parse(std::string_view query) {
  RequestValues maps = new_request_values();
  parse_query(maps, query, false);
  return maps;
}

// The nested value of the dotted keys under `name`, or "none".
std::string nested(std::string_view query, std::string_view name, const Json& schema) {
  // The steps follow a request: parse the query, gather the keys below the name, then shape them
  // by the schema. "none" means that no key matched, which differs from a match that builds an
  // empty value such as "[]".
  RequestValues maps = parse(query);
  auto pairs = collect_dotted_keys(maps.values, name);
  if (!pairs) return "none";
  return dump(build_nested_value(*pairs, schema));
}

TEST(QueryKeys, DottedKeys) {
  // Undeclared properties are kept and read as untyped, where boolean comes first: z=1 gives true,
  // but c=3 gives 3.
  const Json filter = json(R"({"type": "object", "properties": {
      "a": {"type": "integer"},
      "b": {"type": "object", "properties": {"c": {"type": "boolean"}}}}})");
  // Array items are sorted by index and gaps close up, so 0 and 7 give two items. An index must
  // fit 32 unsigned bits: 4294967295 passes, 4294967296 is dropped, as are "x" and "-1". "%2B1"
  // decodes to "+1" and is accepted.
  const Json ids = json(R"({"type": "array", "items": {"type": "integer"}})");
  const Json untyped_items = json(R"({"type": "array"})");
  // With no properties declared and null also admitted, the keys do not form an object; one leaf
  // value stands for the whole.
  const Json object_or_null = json(R"({"type": ["object", "null"]})");
  struct Case {
    const char* query;
    const char* name;
    // A reference, so the schemas above must outlive the table.
    const Json& schema;
    const char* expected;
  };
  const Case cases[] = {
      {"filter.a=1&filter.b.c=yes", "filter", filter, R"({"a":1,"b":{"c":true}})"},
      {"filter.z=1", "filter", filter, R"({"z":true})"},
      {"filter.a=1&filter.a.x=2", "filter", filter, R"({"a":2})"},
      {"filter..x=1", "filter", filter, R"({"":true})"},
      {"filter.=1", "filter", filter, "none"},
      {"filterx.a=1&other=2", "filter", filter, "none"},
      {"f.a.b=1&f.a=2&f.a.c=3", "f.a", filter, R"({"b":"1","c":3})"},
      {"ids.1=20&ids.0=10", "ids", ids, "[10,20]"},
      {"ids.0=1&ids.7=2", "ids", ids, "[1,2]"},
      {"ids.x=1", "ids", ids, "[]"},
      {"ids.%2B1=a&ids.-1=b&ids.4294967296=c&ids.4294967295=d", "ids", ids, R"(["a","d"])"},
      {"ids.0=1", "ids", untyped_items, "[true]"},
      {"o.a=x&o.b=y", "o", object_or_null, R"("x")"},
      // The first of several leaves in query order wins.
      {"o.b=first&o.a=second", "o", object_or_null, R"("first")"},
  };
  for (const Case& c : cases) EXPECT_EQ(nested(c.query, c.name, c.schema), c.expected) << c.query;
}

TEST(QueryKeys, PairsInQueryOrder) {
  // Pairs keep the order in which keys first appear, b before a. The repeated f.b adds no second
  // pair and its first value stays.
  RequestValues maps = parse("f.b=1&x=0&f.a=2&f.b=3");
  auto pairs = collect_dotted_keys(maps.values, "f");
  ASSERT_TRUE(pairs);
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_EQ((*pairs)[0], (DottedPair{"b", "1"}));
  EXPECT_EQ((*pairs)[1], (DottedPair{"a", "2"}));
  // Keys added after a lookup are found by the next one.
  parse_query(maps, std::string_view("f.c=4"), false);
  pairs = collect_dotted_keys(maps.values, "f");
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->size(), 3u);
}

TEST(QueryKeys, ObjectFromProperties) {
  const Json properties = json(R"({"R": {"type": "integer"}, "G": {"type": "integer"}, "list": {"type": "array"}})");
  // The first of two R values is used, and B is left out because the schema does not declare it.
  EXPECT_EQ(dump(object_from_properties(parse("R=100&R=5&B=1"), properties)), R"({"R":100})");
  // A property of array type is not split here; its text stays one string.
  EXPECT_EQ(dump(object_from_properties(parse("list=a,b&G=7"), properties)), R"({"G":7,"list":"a,b"})");
  EXPECT_EQ(dump(object_from_properties(parse("B=1"), properties)), "{}");
  EXPECT_EQ(dump(object_from_properties(parse(""), properties)), "{}");
}

// The cut is at the first dot and the rest stays whole. "a." and "a" give the same pair, so a
// caller cannot tell them apart.
TEST(QueryKeys, SplitFirstSegment) {
  EXPECT_EQ(split_first_segment("a.b.c"), (std::pair<std::string_view, std::string_view>{"a", "b.c"}));
  EXPECT_EQ(split_first_segment("a."), (std::pair<std::string_view, std::string_view>{"a", ""}));
  EXPECT_EQ(split_first_segment(".x"), (std::pair<std::string_view, std::string_view>{"", "x"}));
  EXPECT_EQ(split_first_segment("a"), (std::pair<std::string_view, std::string_view>{"a", ""}));
}

// Keys nested far deeper than any schema stop at the schema's own depth.
TEST(QueryKeys, DeepKeysFollowTheSchemaOnly) {
  std::string key = "f";
  for (int i = 0; i < 5000; ++i) key += ".a";
  // The inner "a" declares no properties. Of the 5000 segments, the first follows the schema, the
  // second is an undeclared property that takes the value 1 as true, and the rest are ignored.
  const Json recursive_looking = json(R"({"type": "object", "properties": {"a": {"type": "object"}}})");
  EXPECT_EQ(nested(key + "=1", "f", recursive_looking), R"({"a":{"a":true}})");
}

}  // namespace
}  // namespace varnitel

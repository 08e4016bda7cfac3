// Query strings: pairs, decoding, bracketed keys, and large queries.

#include <gtest/gtest.h>

#include "openapi/parameters/query.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

// "key=[v1,v2] key2=[...]" in key order of first appearance.
std::string dump_values(const QueryValues& values) {
  // An entry without values still prints its brackets, so "b" with no equals sign shows as b=[]
  // and differs from a key that is absent.
  std::string out;
  for (const QueryValues::Entry& entry : values.entries()) {
    if (!out.empty()) out += " ";
    out += entry.key + "=[";
    for (std::size_t i = 0; i < entry.values.size(); ++i) out += (i ? "," : "") + entry.values[i];
    out += "]";
  }
  return out;
}

TEST(ParseQuery, Pairs) {
  struct Case {
    const char* query;
    const char* expected;
  };
  // Splitting comes before decoding, and a raw plus turns into a space while %2B stays a plus. A
  // broken escape is kept as text, a byte that is no UTF-8 becomes U+FFFD, and empty pairs between
  // ampersands vanish.
  const Case cases[] = {
      {"a=1&a=2&b", "a=[1,2] b=[]"},
      {"q=hello+world%21", "q=[hello world!]"},
      {"q=%zz", "q=[%zz]"},
      {"q=%FF", "q=[\xef\xbf\xbd]"},
      {"q=%", "q=[%]"},
      {"q=%4", "q=[%4]"},
      {"&&", ""},
      {"", ""},
      {"a=1&&b=2&", "a=[1] b=[2]"},
      {"=v", "=[v]"},
      {"a=b=c", "a=[b=c]"},
      {"a;b=1", "a;b=[1]"},
      {"b=1&a=2&b=3", "b=[1,3] a=[2]"},
      {"k%2Bx=%2B", "k+x=[+]"},
  };
  for (const Case& c : cases) {
    RequestValues maps = new_request_values();
    parse_query(maps, std::string_view(c.query), false);
    EXPECT_EQ(dump_values(maps.values), c.expected) << c.query;
    EXPECT_TRUE(maps.deep_object.empty()) << c.query;
  }
}

TEST(ParseQuery, DeepObjectKeys) {
  RequestValues maps = new_request_values();
  // The name ends at the first opening bracket and the key at the last closing one, so
  // filter[a][b] gives the key "a][b". An empty key or an empty name makes no deep object, and
  // escaped brackets count like plain ones.
  parse_query(maps, std::string_view("filter[status]=open&filter[a][b]=1&filter[]=2&[x]=3&a%5Bb%5D=4&filter[status]=x"),
              true);
  const QueryValues* filter = maps.deep_object.find("filter");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(dump_values(*filter), "status=[open,x] a][b=[1]");
  ASSERT_NE(maps.deep_object.find("a"), nullptr);
  EXPECT_EQ(dump_values(*maps.deep_object.find("a")), "b=[4]");
  EXPECT_EQ(maps.deep_object.find(""), nullptr);
  // Every pair stays in values under its full key.
  EXPECT_EQ(maps.values.size(), 5u);
  ASSERT_NE(maps.values.find("a[b]"), nullptr);

  RequestValues flat = new_request_values();
  parse_query(flat, std::string_view("a%5Bb%5D=1"), false);
  EXPECT_TRUE(flat.deep_object.empty());
  EXPECT_EQ(dump_values(flat.values), "a[b]=[1]");
}

// Given a URL, the parser finds the query itself: the fragment is left out, and a URL without a
// question mark yields nothing.
TEST(ParseQuery, FromUrl) {
  auto req = testing::request(HttpMethod::Get, "http://h/p?x=1#frag");
  RequestValues maps = new_request_values();
  parse_query(maps, req.url, false);
  EXPECT_EQ(dump_values(maps.values), "x=[1]");
  auto none = testing::request(HttpMethod::Get, "http://h/p");
  RequestValues empty = new_request_values();
  parse_query(empty, none.url, false);
  EXPECT_TRUE(empty.values.empty());
}

// Past the linear-search size the hash index takes over; lookups and order
// must not change, and a large query must stay fast.
TEST(ParseQuery, ManyKeys) {
  std::string query;
  // Each of the 10000 keys comes twice, 10000 pairs apart: k9999 gets 9999 and then 19999.
  for (int i = 0; i < 20000; ++i) query += "k" + std::to_string(i % 10000) + "=" + std::to_string(i) + "&";
  RequestValues maps = new_request_values();
  parse_query(maps, std::string_view(query), true);
  ASSERT_EQ(maps.values.size(), 10000u);
  EXPECT_EQ(maps.values.entries()[17].key, "k17");
  const auto* values = maps.values.find("k9999");
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(*values, (std::vector<std::string>{"9999", "19999"}));
  EXPECT_EQ(maps.values.find("k10000"), nullptr);
  // Clearing has to reset the index along with the entries, or find would still reach positions
  // that are gone. The append then checks that the emptied map can be filled again.
  maps.values.clear();
  EXPECT_EQ(maps.values.find("k1"), nullptr);
  maps.values.append("k1", "x");
  EXPECT_NE(maps.values.find("k1"), nullptr);
}

}  // namespace
}  // namespace varnitel

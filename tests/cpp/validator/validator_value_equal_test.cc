// Equality by value, the hash that agrees with it, and uniqueness.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"
#include "support/panic.h"
#include "validator/value/equal.h"
#include "validator/value/hash.h"
#include "validator/value/unique.h"

namespace varnitel {
namespace {

Json parse(std::string_view text) { return *parse_json(text); }

std::uint64_t hash_of(const Json& value, HashKey key) {
  ValueHasher state(key);
  hash_json_value(value, state);
  return state.finish();
}

// Groups of number texts: equal within a group, unequal across groups.
TEST(ValueEqual, NumberClasses) {
  const std::vector<std::vector<std::string>> classes = {
      {"1", "1.0", "1e0", "10e-1", "0.1e1", "100e-2", "1.000000000000000000000000000000"},
      {"0", "-0", "0.0", "-0.0", "0e5", "0e-5000000"},
      // Beyond the exact readers, yet neither zero nor each other.
      {"1e-2000000", "10e-2000001", "0.1e-1999999"},
      {"-1e-2000000"},
      {"2e-2000000"},
      {"0.1", "1e-1", "10e-2", "0.10"},
      {"-2.5", "-25e-1", "-0.25e1"},
      {"9007199254740992", "9007199254740992.0", "9.007199254740992e15"},
      {"9007199254740993", "9007199254740993.0"},  // the same double as 2^53, another value
      {"18446744073709551615", "1.8446744073709551615e19"},
      {"18446744073709551616", "18446744073709551616.000"},
      {"-9223372036854775808", "-9.223372036854775808e18"},
      {"-9223372036854775809", "-9223372036854775809.0"},
      {"1e400", "10e399", "1" + std::string(400, '0')},
      {"1.5", "15e-1"},
      {"1.0000000000000001"},
      // Beyond every reading: exact by sign, digits and exponent.
      {"1e2000000", "10e1999999", "0.1e2000001", "1.0e2000000"},
      {"-1e2000000"},
      {"1e1000001", "10e1000000"},
      {"1e99999999999999999999", "10e99999999999999999998"},
  };
  for (std::size_t i = 0; i < classes.size(); ++i)
    for (std::size_t j = 0; j < classes.size(); ++j)
      for (const std::string& a : classes[i])
        for (const std::string& b : classes[j])
          EXPECT_EQ(numbers_equal(a, b), i == j) << a << " vs " << b;
}

TEST(ValueEqual, NumbersHashByTheirValue) {
  const HashKey key = fresh_hash_key();
  for (const char* group : {"[1, 1.0, 1e0, 10e-1, 0.1e1]", "[0, -0, 0.0, -0.0, 0e-2000000]", "[0.1, 1e-1]",
                            "[1e2000000, 10e1999999]", "[1e-2000000, 10e-2000001]"}) {
    Json values = parse(group);
    for (const Json& v : values.items()) EXPECT_EQ(hash_of(v, key), hash_of(values.items()[0], key)) << group;
  }
  // Values that share a double, or have none, do not share a hash.
  for (const char* pair : {"[1, 2]", "[0, 1e-2000000]", "[1e-2000000, 2e-2000000]", "[1e2000000, 2e2000000]",
                           "[9007199254740992, 9007199254740993]", "[1e400, 1e401]"}) {
    Json values = parse(pair);
    EXPECT_NE(hash_of(values.items()[0], key), hash_of(values.items()[1], key)) << pair;
  }
}

TEST(ValueEqual, Values) {
  struct Row {
    const char* a;
    const char* b;
    bool equal;
  };
  const Row rows[] = {
      {"1", "\"1\"", false},
      {"true", "1", false},
      {"null", "null", true},
      {"null", "false", false},
      {"false", "false", true},
      {"\"a\"", "\"a\"", true},
      {"\"\\u00e9\"", "\"e\\u0301\"", false},  // no normalisation
      {"[]", "[]", true},
      {"[]", "{}", false},
      {"[1, [2, 3]]", "[1.0, [2, 3e0]]", true},
      {"[1, 2]", "[2, 1]", false},
      {"[1, 2]", "[1, 2, 3]", false},
      {"{\"a\": 1, \"b\": [true]}", "{\"b\": [true], \"a\": 1.0}", true},
      {"{\"a\": 1}", "{\"a\": 1, \"b\": 2}", false},
      {"{\"a\": 1}", "{\"b\": 1}", false},
      {"{\"a\": {\"x\": [null]}}", "{\"a\": {\"x\": [false]}}", false},
      {"[[[[[1]]]], 2]", "[[[[[1]]]], 2.0]", true},
      {"[[[[[1]]]], 2]", "[[[[[1]]]], 3]", false},
      {"[1e2000000]", "[1e2000000]", true},
  };
  const HashKey key = fresh_hash_key();
  for (const Row& row : rows) {
    Json a = parse(row.a), b = parse(row.b);
    EXPECT_EQ(json_equal(a, b), row.equal) << row.a << " vs " << row.b;
    EXPECT_EQ(json_equal(b, a), row.equal) << row.b << " vs " << row.a;
    if (row.equal) {
      EXPECT_EQ(hash_of(a, key), hash_of(b, key)) << row.a << " vs " << row.b;
    }
  }
  Json shared = parse("{\"a\": [1, 2, {\"b\": null}]}");
  EXPECT_TRUE(json_equal(shared, Json(shared)));
}

// Far deeper than the readers allow: compared without recursion, hashed up
// to the depth bound, and equal values still hash alike.
TEST(ValueEqual, DeepNesting) {
  auto nest = [](Json leaf, std::size_t depth) {
    for (std::size_t i = 0; i < depth; ++i)
      leaf = i % 2 ? Json::array({std::move(leaf)}) : Json::object({{Json::string("k"), std::move(leaf)}});
    return leaf;
  };
  constexpr std::size_t kDepth = 3000;
  Json one = nest(Json::number("1"), kDepth), same = nest(Json::number("1.0"), kDepth);
  Json other = nest(Json::number("2"), kDepth);
  EXPECT_TRUE(json_equal(one, same));
  EXPECT_FALSE(json_equal(one, other));
  const HashKey key = fresh_hash_key();
  EXPECT_EQ(hash_of(one, key), hash_of(same, key));
}

TEST(ValueEqual, MalformedNumberTexts) {
  EXPECT_FALSE(numbers_equal("1", "one"));
  EXPECT_FALSE(numbers_equal("one", "1.5"));
  EXPECT_THROW(numbers_equal("1.5", "x"), InternalError);
}

TEST(ValueEqual, HashKeys) {
  Json object = parse("{\"a\": 1, \"b\": [2, \"c\"]}");
  const HashKey a = fresh_hash_key(), b = fresh_hash_key();
  EXPECT_NE(hash_of(object, a), hash_of(object, b));
  EXPECT_EQ(hash_of(object, a), hash_of(parse("{\"b\": [2.0, \"c\"], \"a\": 1e0}"), a));
  EXPECT_EQ(process_hash_key().k0, process_hash_key().k0);
}

TEST(ValueEqual, Uniqueness) {
  auto unique = [](std::string_view text) { return is_unique(parse(text).items()); };
  EXPECT_TRUE(unique("[]"));
  EXPECT_TRUE(unique("[1]"));
  EXPECT_FALSE(unique("[1, 1.0]"));
  EXPECT_TRUE(unique("[0, \"0\", false, null, [], {}]"));
  EXPECT_FALSE(unique("[{\"a\": [1]}, 2, {\"a\": [1.0]}]"));
  EXPECT_TRUE(unique("[9007199254740992, 9007199254740993]"));  // one double, two values

  // Both sides of the switch to the hash table at 16 items.
  for (std::size_t count : {15u, 16u, 17u, 100u}) {
    std::vector<Json> items;
    for (std::size_t i = 0; i < count; ++i) items.push_back(Json::number(static_cast<std::int64_t>(i)));
    EXPECT_TRUE(is_unique(items)) << count;
    items.push_back(Json::number("1.0"));
    EXPECT_FALSE(is_unique(items)) << count;
    items.back() = Json::number("9007199254740993");
    items.push_back(Json::number("9007199254740992"));
    EXPECT_TRUE(is_unique(items)) << count;  // colliding hashes, unequal values
  }
  for (std::size_t count : {2u, 20u}) {
    std::vector<Json> items;
    for (std::size_t i = 2; i < count; ++i) items.push_back(Json::string(std::to_string(i)));
    items.push_back(Json::number("0"));
    items.push_back(Json::number("-0"));
    EXPECT_FALSE(is_unique(items)) << count;
  }
}

}  // namespace
}  // namespace varnitel

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/number.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace varnitel {
namespace {

Json read(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Json());
}

TEST(JsonValue, KindsAndAccess) {
  Json doc = read(R"({"n":null,"t":true,"num":-1.50,"s":"short","long":"a string longer than fourteen","a":[1,2,3]})");
  EXPECT_TRUE(doc.find("n")->is_null());
  EXPECT_TRUE(doc.find("t")->is_true());
  EXPECT_EQ(doc.find("num")->number_text(), "-1.50");
  EXPECT_EQ(doc.find("num")->to_double(), -1.5);
  EXPECT_EQ(doc.find("num")->to_int64(), std::nullopt);
  EXPECT_EQ(doc.find("s")->str(), "short");
  EXPECT_EQ(doc.find("long")->str(), "a string longer than fourteen");
  EXPECT_EQ(doc.find("a")->size(), 3u);
  EXPECT_EQ(doc.find("a")->at(2)->to_int64(), 3);
  EXPECT_EQ(doc.find("a")->at(3), nullptr);
  EXPECT_EQ(doc.find("missing"), nullptr);
  EXPECT_EQ(doc.find("s")->find("x"), nullptr);
  EXPECT_TRUE(doc.find("s")->items().empty());
  EXPECT_EQ(Json::string("").str(), "");
  EXPECT_EQ(json_kind_name(JsonKind::Object), "object");
}

TEST(JsonValue, CopiesShareAndEditsCopyOnWrite) {
  Json original = read(R"({"a":{"x":1},"b":[1]})");
  Json copy = original;
  EXPECT_EQ(copy.identity(), original.identity());
  copy.set("c", Json::string("new"));
  copy.find_mut("a")->set("y", Json::number(2));
  copy.find_mut("b")->push_back(Json::boolean(false));
  EXPECT_TRUE(copy.erase("zzz") == false);
  EXPECT_EQ(to_json(original), R"({"a":{"x":1},"b":[1]})");
  EXPECT_EQ(to_json(copy), R"({"a":{"x":1,"y":2},"b":[1,false],"c":"new"})");
  EXPECT_TRUE(copy.erase("a"));
  copy.set("0", Json());
  EXPECT_EQ(to_json(copy), R"({"0":null,"b":[1,false],"c":"new"})");
  *copy.find_mut("0") = Json::number("7");
  *copy.find_mut("b")->at_mut(0) = Json::string("z");
  EXPECT_EQ(to_json(copy), R"({"0":7,"b":["z",false],"c":"new"})");
  Json built;
  built.set("k", Json::empty_array());
  Json list;
  list.push_back(Json::number(1));
  list.push_back(Json::number(std::uint64_t{18446744073709551615ULL}));
  EXPECT_EQ(to_json(built), R"({"k":[]})");
  EXPECT_EQ(to_json(list), "[1,18446744073709551615]");
}

TEST(JsonValue, EqualityComparesNumberTexts) {
  EXPECT_TRUE(read(R"({"a":[1,"x"]})") == read(R"({ "a" : [1, "x"] })"));
  EXPECT_FALSE(read("1.0") == read("1"));
  EXPECT_FALSE(read("[1]") == read("[1,2]"));
  EXPECT_FALSE(read("null") == read("false"));
}

TEST(JsonNumber, FormatsShortestDouble) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},       {100.0, "100.0"},     {0.1, "0.1"},       {-0.0, "-0.0"},
      {0.0, "0.0"},       {1e21, "1e21"},       {1.5e-7, "1.5e-7"}, {1e-7, "1e-7"},
      {123456.0, "123456.0"}, {1e15, "1000000000000000.0"}, {1e16, "1e16"},
      {0.001234, "0.001234"}, {0.00001, "0.00001"}, {0.000001, "1e-6"}, {-2.5, "-2.5"},
      {1.7976931348623157e308, "1.7976931348623157e308"}, {5e-324, "5e-324"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(format_double(value), text) << text;
  EXPECT_EQ(format_double(std::nan("")), std::nullopt);
  EXPECT_TRUE(Json::number_from_double(std::numeric_limits<double>::infinity()).is_null());
}

TEST(JsonNumber, ReadsTextsAsDoubles) {
  EXPECT_EQ(parse_number_as_double("1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_number_as_double("-1e400"), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_number_as_double("1e-400"), 0.0);
  EXPECT_EQ(parse_number_as_double("0.1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_number_as_double(std::string("0.") + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(parse_number_as_double("12"), 12.0);
  EXPECT_EQ(parse_number_as_double("1."), std::nullopt);
  EXPECT_TRUE(is_json_number_text("-0.5E+3"));
  EXPECT_FALSE(is_json_number_text("+1"));
  EXPECT_FALSE(is_json_number_text("01"));
}

}  // namespace
}  // namespace varnitel

namespace varnitel {
namespace {

TEST(JsonValue, ReusesAnObjectEmptiedByErase) {
  // The emptied object still owns its node; setting a member again must
  // release it (the sanitizer build reports a leak otherwise).
  Json object = Json::object({JsonMember{Json::string("a"), Json::number(1)}});
  EXPECT_TRUE(object.erase("a"));
  EXPECT_TRUE(object.empty());
  object.set("b", Json::number(2));
  EXPECT_EQ(to_json(object), R"({"b":2})");
}

}  // namespace
}  // namespace varnitel

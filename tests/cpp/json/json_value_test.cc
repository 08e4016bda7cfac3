#include <gtest/gtest.h>

#include "support/sanitizers.h"
#if defined(VARNITEL_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>  // __lsan_do_recoverable_leak_check
#endif

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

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

// A document of `items` objects whose node sizes vary with `seed`: every
// small size of object, array and text a freed node may serve again.
std::string churn_document(std::size_t items, std::size_t seed) {
  std::string text = "[";
  for (std::size_t i = 0; i < items; ++i) {
    std::size_t n = (i + seed) % 19;
    if (i != 0) text += ',';
    // Members in the order the writer writes them, so a value read back
    // writes the text it was read from.
    text += "{\"id\":" + std::to_string(i) + ",\"list\":[";
    for (std::size_t j = 0; j < n; ++j) text += (j ? ",[" : "[") + std::to_string(j) + "]";
    text += "]";
    for (std::size_t j = 0; j < n % 7; ++j) text += ",\"m" + std::to_string(j) + "\":" + std::to_string(j);
    text += ",\"name\":\"" + std::string(n + 10, static_cast<char>('a' + n)) + "\"}";
  }
  return text + "]";
}

struct HeldPastTheCache {
  Json value;
};

TEST(JsonValue, FreedNodesServeLaterValuesOnEveryThread) {
  // Nodes freed on one thread and made again on it, made on one thread and
  // freed on another, shrunk by erase before they are freed, and freed as
  // the thread ends after its cache is gone: every value reads back as it
  // was written (the sanitizer build checks the blocks and that none leaks).
  std::vector<std::string> documents;
  for (std::size_t seed = 0; seed < 6; ++seed) documents.push_back(churn_document(600 + 50 * seed, seed));
  Json handed_over = read(documents[0]);
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      thread_local HeldPastTheCache held;  // made before the cache's owner, so destroyed after it
      held.value = read(documents[t % documents.size()]);
      if (t == 0) Json taken = std::move(handed_over);  // made on the main thread, freed here
      for (std::size_t round = 0; round < 12; ++round) {
        const std::string& text = documents[(t + round) % documents.size()];
        Json value = read(text);
        if (to_json(value) != text) ++failures[t];
        Json shrunk = *value.at(0);
        for (std::size_t j = 0; j < 6; ++j) shrunk.erase("m" + std::to_string(j));
        shrunk.erase("list");
        Json grown = Json::object({});
        for (std::size_t j = 0; j < 15; ++j) grown.set("k" + std::to_string(j), Json::string(std::string(20, 'x')));
        if (grown.size() != 15 || shrunk.find("list") != nullptr) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
  EXPECT_TRUE(to_json(read(documents[5])) == documents[5]);
}

#if defined(VARNITEL_ADDRESS_SANITIZER)
TEST(JsonValue, WaitingNodesAreNoLeak) {
  // A fuzz target's leak check runs between inputs, while released nodes
  // wait for the next ones: every waiting block must be found from the
  // thread's lists.
  for (std::size_t seed = 0; seed < 3; ++seed) Json value = read(churn_document(300, seed));
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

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

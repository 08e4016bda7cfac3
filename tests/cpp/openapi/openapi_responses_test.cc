/*
 * Pins the handling of response status keys: parsing a three-character key with X wildcards into a
 * pattern, matching numeric statuses against it, and ordering entries by how specific their
 * patterns are. Specificity is the number of fixed digits, and ties keep the order in which the
 * keys were given. Refused keys are compared through the error dump of the shared test helpers.
 */
#include <gtest/gtest.h>

#include "openapi/responses.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::dump;

TEST(StatusKey, Parse) {
  struct Case {
    const char* key;
    const char* text;  // status_pattern_text, or the error dump
    // 0 to 3 for a key that parses; -1 marks a key that must be refused, with text then holding
    // the dumped error.
    int specificity;
  };
  const Case cases[] = {
      {"200", "200", 3},
      {"2XX", "2XX", 1},
      {"XXX", "XXX", 0},
      {"X0X", "X0X", 1},
      {"404", "404", 3},
      // Keys that parse but have no text: hundreds 0 or 6-9.
      {"600", "", 3},
      {"099", "", 3},
      {"9XX", "", 1},
      {"2xx", "StatusKeyCharacter x", -1},
      {" 20", "StatusKeyCharacter  ", -1},
      {"2\xC3\xA9", "StatusKeyCharacter \xC3\xA9", -1},  // "2é": three bytes
      {"20", "StatusKeyLength", -1},
      {"2000", "StatusKeyLength", -1},
      {"2\xC3\xA9" "0", "StatusKeyLength", -1},  // four bytes
      {"default", "StatusKeyLength", -1},
  };
  for (const Case& c : cases) {
    auto pattern = parse_status_key(c.key);
    if (c.specificity < 0) {
      ASSERT_FALSE(pattern.has_value()) << c.key;
      EXPECT_EQ(dump(pattern.error()), c.text) << c.key;
      // No pattern exists here, so the checks below, which dereference it, must be skipped.
      continue;
    }
    ASSERT_TRUE(pattern.has_value()) << c.key;
    EXPECT_EQ(status_pattern_text(*pattern), c.text) << c.key;
    EXPECT_EQ(pattern->specificity(), c.specificity) << c.key;
  }
}

TEST(StatusKey, Matching) {
  // Dereferences the parse result unchecked, so pass only keys that parse.
  auto matches = [](const char* key, std::uint16_t status) { return parse_status_key(key)->matches(status); };
  EXPECT_TRUE(matches("2XX", 204));
  EXPECT_FALSE(matches("2XX", 304));
  EXPECT_TRUE(matches("XXX", 999));
  EXPECT_FALSE(matches("4XX", 1404));  // hundreds value 14
  // 1404 splits into the hundreds value and the digits 0 and 4, so the wildcard takes the 14.
  EXPECT_TRUE(matches("X04", 1404));
  EXPECT_TRUE(matches("20X", 200));
  EXPECT_FALSE(matches("201", 200));
}

TEST(StatusKey, SortMostSpecificFirstKeepingKeyOrder) {
  auto sorted = [](std::vector<const char*> keys) {
    std::vector<ResponseEntry> entries;
    for (const char* key : keys) {
      ResponseEntry entry;
      entry.pattern = *parse_status_key(key);
      entries.push_back(std::move(entry));
    }
    sort_responses_by_specificity(entries);
    std::string out;
    for (const ResponseEntry& e : entries) out += std::string(status_pattern_text(e.pattern)) + " ";
    return out;
  };
  EXPECT_EQ(sorted({"200", "20X", "2XX", "XXX"}), "200 20X 2XX XXX ");
  EXPECT_EQ(sorted({"XXX", "2XX", "20X", "200"}), "200 20X 2XX XXX ");
  EXPECT_EQ(sorted({"20X", "2X0"}), "20X 2X0 ");
  // Three fixed digits, then two, then one; 201 stays ahead of 200 because neither is more
  // specific.
  EXPECT_EQ(sorted({"2XX", "X00", "201", "200"}), "201 200 X00 2XX ");
  // Past twenty entries the order of equal specificity is still the key order.
  std::vector<const char*> many = {"1XX", "2XX", "3XX", "4XX", "5XX", "100", "101", "200", "201", "202", "203",
                                   "204", "300", "301", "302", "400", "401", "402", "403", "404", "500", "XXX"};
  EXPECT_EQ(sorted(many),
            "100 101 200 201 202 203 204 300 301 302 400 401 402 403 404 500 1XX 2XX 3XX 4XX 5XX XXX ");
}

}  // namespace
}  // namespace varnitel

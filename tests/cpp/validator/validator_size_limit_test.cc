// The six size keywords: reading the limit per draft (and its compile
// errors), counting code points, the error messages and the events.

#include <gtest/gtest.h>

#include <string>

#include "validator/keywords/size/size_limit.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

// A row with a limit compares the parsed value, and a row without one compares the message and
// both paths. The closing loop then goes through whole schemas to show that each keyword puts its
// own name in the error path.
TEST(ValidatorSizeLimit, LimitsAndCompileErrors) {
  struct Row {
    std::string_view value;
    Draft draft;
    std::optional<std::uint64_t> limit;  // none: compilation fails
    // Read only when `limit` is none, so rows that succeed leave it empty.
    std::string_view message = "";
  };
  // Draft 4 goes by how the number is written, so 2.0 fails there but reads as 2 in Draft 6. The
  // later drafts clamp integers outside the range: -1 becomes 0, and 18446744073709551616, one
  // above UINT64_MAX, becomes UINT64_MAX. Clamping has its own bound, since 1e30 saturates while
  // 1e400 gets the type error.
  const Row rows[] = {
      {"2", Draft::Draft4, 2},
      {"18446744073709551615", Draft::Draft4, UINT64_MAX},
      {"2.0", Draft::Draft6, 2},
      {"1e2", Draft::Draft7, 100},
      {"2.0", Draft::Draft4, std::nullopt, R"(2.0 is not of type "integer")"},
      {"1e2", Draft::Draft4, std::nullopt, R"(1e2 is not of type "integer")"},
      {"-1", Draft::Draft4, std::nullopt, "-1 is less than the minimum of 0"},
      {"-1", Draft::Draft7, 0},
      {"-1e300", Draft::Draft202012, 0},
      {"1e30", Draft::Draft7, UINT64_MAX},
      {"18446744073709551616", Draft::Draft7, UINT64_MAX},
      {"18446744073709551616", Draft::Draft4, std::nullopt, R"(18446744073709551616 is not of type "integer")"},
      {"1.5", Draft::Draft7, std::nullopt, R"(1.5 is not of type "integer")"},
      {"1e400", Draft::Draft7, std::nullopt, R"(1e400 is not of type "integer")"},
      {"1e-2000000", Draft::Draft7, std::nullopt, R"(1e-2000000 is not of type "integer")"},
      {R"("3")", Draft::Draft7, std::nullopt, R"("3" is not of type "integer")"},
      {"null", Draft::Draft4, std::nullopt, R"(null is not of type "integer")"},
  };
  for (const Row& row : rows) {
    Location location("/maxItems");
    auto limit = parse_size_limit(parse(row.value), location, row.draft);
    // Tests whether a limit is expected, not its value, so the rows that expect 0 come through
    // here too.
    if (row.limit) {
      ASSERT_TRUE(limit) << row.value;
      EXPECT_EQ(*limit, *row.limit) << row.value;
      continue;
    }
    // Must stop the test on failure, because `error()` may not be read while `limit` holds a
    // value.
    ASSERT_FALSE(limit) << row.value;
    EXPECT_EQ(describe_error(*limit.error()).message, row.message) << row.value;
    EXPECT_EQ(limit.error()->schema_path.text(), "/maxItems");
    EXPECT_EQ(limit.error()->instance_path.text(), "");
  }
  // Each keyword reads its limit the same way, at its own location.
  for (std::string_view keyword : {"minLength", "maxLength", "minItems", "maxItems", "minProperties", "maxProperties"}) {
    // Draft 4 is needed here: Draft 7 turns a negative limit into 0, and the schema would compile.
    auto result = compile(R"({")" + std::string(keyword) + R"(": -2})", Draft::Draft4);
    ASSERT_FALSE(result) << keyword;
    EXPECT_EQ(result.error()->kind, ValidationErrorKind::Minimum);
    EXPECT_EQ(result.error()->schema_path.text(), "/" + std::string(keyword));
  }
}

TEST(ValidatorSizeLimit, CodePoints) {
  EXPECT_EQ(count_code_points(""), 0u);
  EXPECT_EQ(count_code_points("\xC3\xA9"), 1u);                  // é
  EXPECT_EQ(count_code_points("\xF0\x9F\x98\x80"), 1u);          // an emoji of four bytes
  // Long texts are counted eight bytes at a time; every offset and tail.
  std::string text;
  // Characters of one, two and three bytes in turn: 40 code points in 79 bytes, so multi-byte
  // characters straddle the eight-byte blocks.
  for (int i = 0; i < 40; ++i) text += i % 3 == 0 ? "a" : (i % 3 == 1 ? "\xC3\xA9" : "\xE2\x82\xAC");
  // The starts 0 to 8 leave 79 down to 71 bytes, which covers each tail length from 0 to 7. Some
  // starts cut a character: 2 lands on the second byte of the first é.
  for (std::size_t start = 0; start < 9; ++start) {
    std::string_view part = std::string_view(text).substr(start);
    std::size_t expected = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters. The rest of a cut character adds nothing: start 2 expects 38.
    for (char c : part) expected += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(count_code_points(part), expected) << start;
  }

  // Two bytes but one character, so a count of bytes would wrongly accept it.
  EXPECT_FALSE(compiled(R"({"minLength": 2})").is_valid(parse(R"("\u00e9")")));
  // The surrogate pair is one code point, not two.
  EXPECT_TRUE(compiled(R"({"maxLength": 1})").is_valid(parse(R"("\ud83d\ude00")")));
}

TEST(ValidatorSizeLimit, MessagesAndEvents) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    std::string_view message;
  };
  // Singular or plural follows the limit, not the instance's size: an empty array still "has less
  // than 1 item". Instances are printed without the spaces of their source text.
  const Row rows[] = {
      {R"({"maxItems": 2})", "[1, 2, 3]", "[1,2,3] has more than 2 items"},
      {R"({"maxItems": 1})", "[1, 2]", "[1,2] has more than 1 item"},
      {R"({"minItems": 1})", "[]", "[] has less than 1 item"},
      {R"({"maxLength": 1})", R"("ab")", R"("ab" is longer than 1 character)"},
      {R"({"minLength": 3})", R"("ab")", R"("ab" is shorter than 3 characters)"},
      {R"({"maxProperties": 1})", R"({"a": 1, "b": 2})", R"({"a":1,"b":2} has more than 1 property)"},
      {R"({"minProperties": 2})", R"({"a": 1})", R"({"a":1} has less than 2 properties)"},
  };
  for (const Row& row : rows) {
    Validator validator = compiled(row.schema);
    ErrorPtr error = validator.validate(parse(row.instance));
    ASSERT_TRUE(error) << row.schema;
    EXPECT_EQ(describe_error(*error).message, row.message);
  }
  // A limit of 0 rejects no array, yet the keyword must still report its event.
  Validator validator = compiled(R"({"minItems": 0})");
  // The line starts with a space because the root's instance location is empty.
  EXPECT_EQ(trace_events(validator, "[]"), (Events{" /minItems P"}));
  // A value of another type gives N instead of P, and the instance still counts as valid.
  EXPECT_EQ(trace_events(validator, "5"), (Events{" /minItems N"}));
  EXPECT_EQ(trace_events(compiled(R"({"minLength": 1})"), "5"), (Events{" /minLength N"}));
  // A size equal to the limit passes, even at 0.
  EXPECT_EQ(trace_events(compiled(R"({"maxProperties": 0})"), "{}"), (Events{" /maxProperties P"}));
}

}  // namespace
}  // namespace varnitel

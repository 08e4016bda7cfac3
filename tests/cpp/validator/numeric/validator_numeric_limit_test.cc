// Number texts against numeric limits of every form a keyword holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "validator/numeric/limit.h"
#include "validator/numeric/text.h"

namespace varnitel {
namespace {

using std::weak_ordering;
constexpr weak_ordering kLess = weak_ordering::less, kEqual = weak_ordering::equivalent,
                        kGreater = weak_ordering::greater;

// The limit in the form the limit keywords choose for its text.
using HeldLimit = std::variant<std::uint64_t, std::int64_t, Decimal>;

HeldLimit held(std::string_view text) {
  if (auto u = read_u64(text)) return *u;
  if (auto s = read_i64(text)) return *s;
  return *Decimal::read(text);
}

weak_ordering order_against_held(std::string_view text, const HeldLimit& limit) {
  return std::visit([&](const auto& form) { return order_against_limit(text, form); }, limit);
}

struct Row {
  const char* limit;
  const char* text;
  weak_ordering order;
};

// Each row's order holds exactly, and agrees with the order of the two
// decimal forms, whichever form holds the limit.
void expect_orders(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    HeldLimit limit = held(row.limit);
    EXPECT_EQ(order_against_held(row.text, limit), row.order) << row.text << " against " << row.limit;
    EXPECT_EQ(compare_decimals(*read_decimal(row.text), *read_decimal(row.limit)), row.order)
        << row.text << " against " << row.limit << " in decimal form";
  }
}

// Long decimals within half a double's step of the limit (the double of
// the text is the limit's), one step of a double away, and far off.
TEST(NumericLimit, LongDecimalsBesideTheLimit) {
  expect_orders({
      {"1", "1.00000000000000001", kGreater},
      {"1", "1.0000000000000000000001", kGreater},
      {"1", "0.99999999999999999", kLess},
      {"1", "1.0000000000000002", kGreater},  // the next double
      {"1", "0.9999999999999999", kLess},
      {"1", "1.000000000000000000000", kEqual},
      {"1", "0.5", kLess},
      {"1", "-1e300", kLess},
      {"-1", "-1.00000000000000001", kLess},
      {"-1", "-0.99999999999999999", kGreater},
      {"-1", "-1.0000000000000002", kLess},
      {"-1", "-1.0", kEqual},
      {"-1", "-1e300", kLess},
      {"0", "0.00000000000000000001", kGreater},
      {"0", "-0.00000000000000000001", kLess},
      {"5", "5.000000000000000000001", kGreater},
      {"5", "4.99999999999999999999", kLess},
      // At the ends of the 64-bit readings, where a double's step is 2048
      // or 4096.
      {"18446744073709551615", "18446744073709551615.00000000000000000001", kGreater},
      {"18446744073709551615", "18446744073709551614.99999999999999999999", kLess},
      {"18446744073709551615", "1.8446744073709551615e19", kEqual},
      {"18446744073709551615", "18446744073709551616", kGreater},
      {"-9223372036854775808", "-9223372036854775808.00000000000000000001", kLess},
      {"-9223372036854775808", "-9223372036854775807.99999999999999999999", kGreater},
      {"-9223372036854775808", "-9223372036854775809", kLess},
      {"9007199254740993", "9007199254740992.5", kLess},  // 2^53 + 1, whose double is 2^53
      {"9007199254740993", "9007199254740993.5", kGreater},
      // Decimal limits, integral or not.
      {"1.0", "0.99999999999999999999", kLess},
      {"1.0", "1.00000000000000000001", kGreater},
      {"0.1", "0.10000000000000000001", kGreater},
      {"0.1", "0.09999999999999999999", kLess},
      {"0.5", "0.50000000000000000001", kGreater},
      {"-2.5", "-2.50000000000000000001", kLess},
      {"18446744073709551616", "18446744073709551616.5", kGreater},
      {"18446744073709551616", "18446744073709551615.5", kLess},
      {"9007199254740992.0", "9007199254740993.0", kGreater},
      {"1e308", "1.0000000000000000001e308", kGreater},
  });
}

// A form that no double could hold: zero, infinite and huge values, and
// integers across the 64-bit ranges.
TEST(NumericLimit, ExactAgainstEveryForm) {
  expect_orders({
      {"0", "-0", kEqual},
      {"0", "0.0", kEqual},
      {"0", "1e-2000000", kGreater},  // its double is 0, its value is not
      {"0", "-1e-2000000", kLess},
      {"0", "1e2000000", kGreater},
      {"0", "-1e400", kLess},
      {"5", "1e400", kGreater},
      {"-5", "-1e400", kLess},
      {"4.5", "5", kGreater},
      {"-5.5", "-5", kGreater},
      {"-5.5", "-6", kLess},
      {"9007199254740992.0", "9007199254740993", kGreater},
      {"18446744073709551616.0", "18446744073709551615", kLess},
      {"-9223372036854775808.0", "-9223372036854775807", kGreater},
      {"-1", "18446744073709551615", kGreater},
      {"9223372036854775807", "18446744073709551615", kGreater},
      {"-9223372036854775808", "-9223372036854775809", kLess},
      {"0", "-9223372036854775809", kLess},
      {"1e3", "999.5", kLess},
      {"1e3", "1000.0", kEqual},
      {"18446744073709551616", "1.8446744073709551617e19", kGreater},
      {"-9223372036854775809", "-9223372036854775808", kGreater},
      {"0.0", "1e-400", kGreater},
      {"0.5", "18446744073709551616", kGreater},
      {"-2.5", "-9223372036854775808", kLess},
      {"1e1000001", "1e400", kLess},
      {"1e1000001", "10e1000000", kEqual},
      {"1e-1000001", "0", kLess},
      {"1e30", "-1e2000000", kLess},
      {"1e30", "1000000000000000000000000000001", kGreater},
  });
  // A fraction whose double overflows is compared exactly too.
  std::string huge = "1" + std::string(400, '0') + ".5";
  EXPECT_EQ(order_against_held(huge, held("1e400")), kGreater);
  EXPECT_EQ(order_against_held("-" + huge, held("-9223372036854775808")), kLess);
}

// The meta-schema's exclusive minimum of 0, and texts that are no number,
// which lie beyond the limit on their sign's side.
TEST(NumericLimit, GreaterThanZeroAndTextsThatAreNoNumber) {
  for (const char* text : {"0.5", "1e-2000000", "1e400", "1"}) EXPECT_TRUE(compare_number_with_limit(text, 0)) << text;
  for (const char* text : {"0", "-0", "0.0", "-1e-2000000", "-1"})
    EXPECT_FALSE(compare_number_with_limit(text, 0)) << text;
  EXPECT_TRUE(number_at_least_u64("-0", 0));
  EXPECT_EQ(order_against_u64("-x", 5), kLess);
  EXPECT_EQ(order_against_i64("1.", -5), kGreater);
  EXPECT_EQ(order_against_decimal("", *read_decimal("1")), kGreater);
}

}  // namespace
}  // namespace varnitel

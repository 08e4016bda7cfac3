// Number texts against numeric limits of every form.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "validator/numeric/limit.h"

namespace varnitel {
namespace {

using std::weak_ordering;

TEST(NumericLimit, GreaterThanUnsigned) {
  struct Row {
    std::uint64_t limit;
    const char* text;
    bool greater;
  };
  const Row rows[] = {
      {0, "0", false},
      {0, "-0", false},
      {0, "0.0", false},
      {0, "1e-2000000", true},  // its double is 0, its value is not
      {0, "-1e-2000000", false},
      {0, "1e-400", true},
      {0, "-1", false},
      {0, "0.5", true},
      {0, "1e-5", true},
      {0, "1e400", true},
      {0, "-1e400", false},
      {0, "1e2000000", true},
      {5, "5.000000000000000000001", false},  // its nearest double is 5
      {5, "5.0000000000001", true},
      {5, "5.5", true},
      {5, "5.0", false},
      {UINT64_MAX, "18446744073709551615", false},
      {UINT64_MAX, "18446744073709551615.0", false},  // read exactly as a big integer
      {UINT64_MAX, "18446744073709551615.5", true},
      {UINT64_MAX, "18446744073709551616", true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(compare_number_with_limit(row.text, row.limit), row.greater) << row.text << " > " << row.limit;
}

// Integers are never rounded to doubles: each row holds exactly.
TEST(NumericLimit, MixedFormsAreExact) {
  EXPECT_FALSE(number_less_than_f64("5", 4.5));
  EXPECT_TRUE(number_at_least_f64("5", 4.5));
  EXPECT_TRUE(number_greater_than_f64("-5", -5.5));
  EXPECT_TRUE(number_less_than_f64("-6", -5.5));
  EXPECT_TRUE(number_greater_than_f64("9007199254740993", 9007199254740992.0));
  EXPECT_TRUE(number_less_than_f64("18446744073709551615", 18446744073709551616.0));
  EXPECT_FALSE(number_less_than_f64("-9223372036854775807", -9223372036854775808.0));
  EXPECT_TRUE(number_less_than_u64("-1", 0));
  EXPECT_TRUE(number_less_than_u64("-1e400", 0));
  EXPECT_FALSE(number_at_most_i64("18446744073709551615", -1));
  EXPECT_TRUE(number_greater_than_i64("18446744073709551615", INT64_MAX));
  EXPECT_TRUE(number_less_than_i64("-9223372036854775809", INT64_MIN));  // a big integer below -2^63
  EXPECT_TRUE(number_at_most_u64("-9223372036854775809", 0));
}

TEST(NumericLimit, SixtyFourBitAndDoubleLimits) {
  EXPECT_TRUE(number_at_least_u64("5", 5));
  EXPECT_FALSE(number_at_least_u64("4.5", 5));
  EXPECT_TRUE(number_at_least_u64("5.0", 5));
  EXPECT_TRUE(number_at_least_u64("4.99999999999999999999", 5));  // nearest double 5
  EXPECT_FALSE(number_less_than_u64("1.0", 1));
  EXPECT_TRUE(number_less_than_u64("0.9999", 1));
  EXPECT_FALSE(number_at_most_u64("18446744073709551616", UINT64_MAX));
  EXPECT_TRUE(number_at_least_u64("-0", 0));
  EXPECT_FALSE(number_at_most_u64("1e400", 5));
  EXPECT_TRUE(number_at_least_u64("1e400", 5));
  EXPECT_FALSE(number_at_least_i64("-1e400", -5));
  EXPECT_TRUE(number_at_most_i64("-1e400", -5));
  // The limit text 1e1000001 is held as +infinity.
  EXPECT_TRUE(number_at_least_f64("1e400", INFINITY));  // by its sign
  EXPECT_FALSE(number_at_least_f64("1e300", INFINITY));  // a big integer below +infinity
  EXPECT_TRUE(number_greater_than_f64("-1e300", -INFINITY));
  // A big integer against an integral double beyond 2^64 falls back to the
  // instance's double: 2^64 + 1 is taken as 2^64.
  EXPECT_FALSE(number_greater_than_f64("18446744073709551617", 18446744073709551616.0));
  // A fraction whose double overflows is read exactly.
  std::string huge = "1" + std::string(400, '0') + ".5";
  EXPECT_TRUE(number_greater_than_f64(huge, 1e308));
  EXPECT_TRUE(number_less_than_i64("-" + huge, INT64_MIN));
}

TEST(NumericLimit, CompareBigIntegerWithDouble) {
  auto big = [](const char* text) { return *parse_big_integer(text); };
  EXPECT_EQ(compare_big_integer_with_f64(big("9223372036854775808"), 9223372036854775808.0), weak_ordering::equivalent);
  EXPECT_EQ(compare_big_integer_with_f64(big("9223372036854775809"), 9223372036854775808.0), weak_ordering::greater);
  EXPECT_EQ(compare_big_integer_with_f64(big("-9223372036854775809"), -9223372036854775808.0), weak_ordering::less);
  EXPECT_EQ(compare_big_integer_with_f64(big("1e30"), INFINITY), weak_ordering::less);
  EXPECT_EQ(compare_big_integer_with_f64(big("1e30"), -INFINITY), weak_ordering::greater);
  EXPECT_EQ(compare_big_integer_with_f64(big("1e30"), 2.5), std::nullopt);
  EXPECT_EQ(compare_big_integer_with_f64(big("1e30"), 1e30), std::nullopt);  // beyond 2^64
}

TEST(NumericLimit, BigIntegerLimit) {
  struct Row {
    const char* limit;
    const char* text;
    weak_ordering order;
  };
  const Row rows[] = {
      {"1.0", "1", weak_ordering::equivalent},
      {"1.0", "1.0", weak_ordering::equivalent},
      {"1.0", "10e-1", weak_ordering::equivalent},
      {"1.0", "0.5", weak_ordering::less},
      {"1.0", "0.99999999999999999999", weak_ordering::equivalent},  // its double is 1
      {"0.0", "-0", weak_ordering::equivalent},
      {"0.0", "-0.0", weak_ordering::equivalent},
      {"0.0", "1e-400", weak_ordering::greater},  // its double is 0, its value is not
      {"0.0", "-1e-2000000", weak_ordering::less},
      {"0.0", "0.5", weak_ordering::greater},
      {"1e3", "999", weak_ordering::less},
      {"1e3", "999.5", weak_ordering::less},
      {"1e3", "1000", weak_ordering::equivalent},
      {"1e3", "1e3", weak_ordering::equivalent},
      {"1e3", "1000.0", weak_ordering::equivalent},
      {"18446744073709551616", "18446744073709551616", weak_ordering::equivalent},
      {"18446744073709551616", "18446744073709551617", weak_ordering::greater},
      {"18446744073709551616", "1.8446744073709551617e19", weak_ordering::greater},
      {"18446744073709551616", "18446744073709551616.5", weak_ordering::equivalent},  // its double is 2^64
      {"18446744073709551616", "18446744073709551615", weak_ordering::less},
      {"-9223372036854775809", "-9223372036854775808", weak_ordering::greater},
      {"-9223372036854775809", "-9223372036854775810", weak_ordering::less},
      {"1e30", "1e2000000", weak_ordering::greater},
      {"1e30", "-1e2000000", weak_ordering::less},
  };
  for (const Row& row : rows)
    EXPECT_EQ(order_against_big_integer(row.text, *read_big_integer_limit(row.limit)), row.order)
        << row.text << " against " << row.limit;
  // A fraction whose double overflows is compared exactly.
  std::string above = "1" + std::string(400, '0') + ".5";
  EXPECT_EQ(order_against_big_integer(above, *read_big_integer_limit("1e400")), weak_ordering::greater);
  EXPECT_EQ(order_against_big_integer("-" + above, *read_big_integer_limit("-1e400")), weak_ordering::less);
}

TEST(NumericLimit, BigFractionLimit) {
  struct Row {
    const char* limit;
    const char* text;
    weak_ordering order;
  };
  const Row rows[] = {
      {"0.5", "0.5", weak_ordering::equivalent},
      {"0.5", "5e-1", weak_ordering::equivalent},
      {"0.5", "0.50000000000000000001", weak_ordering::greater},
      {"0.5", "1", weak_ordering::greater},
      {"0.5", "0", weak_ordering::less},
      {"0.5", "-7", weak_ordering::less},
      {"0.5", "1e400", weak_ordering::greater},
      {"0.5", "-1e400", weak_ordering::less},
      {"0.5", "1e-2000000", weak_ordering::less},  // its double is 0
      {"0.5", "18446744073709551616", weak_ordering::greater},
      {"0.1", "0.1", weak_ordering::equivalent},
      {"0.1", "1e-1", weak_ordering::equivalent},
      {"0.1", "0.10000000000000000001", weak_ordering::greater},
      {"-2.5", "-3", weak_ordering::less},
      {"-2.5", "-2", weak_ordering::greater},
      {"-2.5", "0", weak_ordering::greater},
      {"-2.5", "-9223372036854775808", weak_ordering::less},
      {"-2.5", "18446744073709551615", weak_ordering::greater},
      {"99.99", "100", weak_ordering::greater},
      {"99.99", "99", weak_ordering::less},
  };
  for (const Row& row : rows)
    EXPECT_EQ(order_against_big_fraction(row.text, *read_big_fraction_limit(row.limit)), row.order)
        << row.text << " against " << row.limit;
}

TEST(NumericLimit, Draft4ExclusiveMinimumWithDouble) {
  struct Row {
    const char* text;
    double limit;
    bool greater;
  };
  const Row rows[] = {
      {"3", 2.5, true},
      {"2", 2.5, false},
      {"2.5", 2.5, false},
      {"5.000001", 5.0, true},
      {"9007199254740993", 9007199254740992.0, true},     // an integer text is exact
      {"9007199254740993.0", 9007199254740992.0, false},  // through its nearest double
      {"18446744073709551617", 18446744073709551616.0, false},
      {"18446744073709551615", 18446744073709551616.0, false},
      {"5", -1e300, true},
      {"-2", -2.5, true},
      {"-3", -2.5, false},
      {"-2", -2.0, false},
      {"-9223372036854775808", -1e300, true},
      {"1e400", 1e300, true},
      {"-1e400", 0.0, false},
      // A double of zero for digits that are not: by the sign.
      {"1e-2000000", 0.0, true},
      {"-1e-400", 0.0, false},
      {"-1e-400", -1e-300, true},
      {"1e-400", 1e-300, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(number_greater_than_f64_draft4(row.text, row.limit), row.greater) << row.text << " > " << row.limit;
}

}  // namespace
}  // namespace varnitel

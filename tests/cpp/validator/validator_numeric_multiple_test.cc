// The multipleOf arithmetic for the four divisor forms.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "validator/numeric_multiple.h"

namespace varnitel {
namespace {

TEST(NumericMultiple, IntegerDivisor) {
  struct Row {
    const char* text;
    double divisor;
    bool multiple;
  };
  const Row rows[] = {
      {"4", 2, true},
      {"4.0", 2, true},  // through the double
      {"4.5", 2, false},
      {"-4", 2, true},  // signed reading
      {"-9223372036854775808", 2, true},
      {"18446744073709551614", 2, true},  // unsigned reading
      {"18446744073709551615", 2, false},
      {"0", 7, true},
      {"-0", 7, true},
      {"1e400", 7, false},  // beyond the doubles: the big-integer remainder
      {"7e400", 7, true},
      {"1e400", 2, true},
      {"1e2000000", 7, false},  // no reading at all
      {"5", 0, false},          // a zero divisor admits no non-zero instance
      {"0", 0, false},          // and its floating remainder of 0 is NaN
      {"1e400", 0, false},
      {"9", -3, true},  // a negative divisor acts as its magnitude
      // An integral double must be confirmed by the digits.
      {"4.0000000000000000001", 2, false},
      {"4.00e0", 2, true},
      {"1e-2000000", 7, false},
      {"0.0e-2000000", 7, true},
      // From 2^53 on the double is a neighbour: the exact remainder decides.
      {"9007199254740993.0", 3, true},
      {"18446744073709551618", 3, true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(multiple_of_integer_divisor(row.text, row.divisor), row.multiple) << row.text << " / " << row.divisor;
}

TEST(NumericMultiple, FractionDivisor) {
  EXPECT_TRUE(multiple_of_fraction_divisor("0.3", 0.1));
  EXPECT_FALSE(multiple_of_fraction_divisor("0.35", 0.1));
  EXPECT_TRUE(multiple_of_fraction_divisor("0", 0.1));
  EXPECT_FALSE(multiple_of_fraction_divisor("0.05", 0.1));  // smaller than the divisor
  EXPECT_TRUE(multiple_of_fraction_divisor("-0.3", 0.1));
  EXPECT_FALSE(multiple_of_fraction_divisor("1e400", 0.1));
  EXPECT_TRUE(multiple_of_fraction_divisor("7.5", 2.5));
  // A double rounded to an integer: the exact reading decides.
  EXPECT_FALSE(multiple_of_fraction_divisor("5.0000000000000000001", 2.5));
  EXPECT_FALSE(multiple_of_fraction_divisor("1e-400", 0.5));
  EXPECT_FALSE(multiple_of_fraction_divisor("1e-2000000", 0.5));
  EXPECT_TRUE(multiple_of_fraction_divisor("0e-2000000", 0.5));
}

TEST(NumericMultiple, BigIntegerDivisor) {
  auto divisor = [](const char* text) { return *parse_big_integer(text); };
  EXPECT_TRUE(multiple_of_big_integer_divisor("4", divisor("2.0")));
  EXPECT_FALSE(multiple_of_big_integer_divisor("5", divisor("2.0")));
  EXPECT_FALSE(multiple_of_big_integer_divisor("4.5", divisor("2.0")));
  EXPECT_FALSE(multiple_of_big_integer_divisor("4.0000000000000000001", divisor("2.0")));
  EXPECT_TRUE(multiple_of_big_integer_divisor("-6e1", divisor("2.0")));
  EXPECT_TRUE(multiple_of_big_integer_divisor("0", divisor("1e30")));
  EXPECT_TRUE(multiple_of_big_integer_divisor("36893488147419103232", divisor("18446744073709551616")));
  EXPECT_FALSE(multiple_of_big_integer_divisor("36893488147419103233", divisor("18446744073709551616")));
  EXPECT_TRUE(multiple_of_big_integer_divisor("-18446744073709551616", divisor("18446744073709551616")));
  // Its double is 0, yet its digits say it is no integer.
  EXPECT_FALSE(multiple_of_big_integer_divisor("1e-2000000", divisor("1e2")));
  // Integral, but with a fraction point and a magnitude beyond the doubles.
  std::string huge = "1" + std::string(400, '0') + ".0";
  EXPECT_TRUE(multiple_of_big_integer_divisor(huge, divisor("1e2")));
  EXPECT_FALSE(multiple_of_big_integer_divisor("1" + std::string(400, '0') + ".5", divisor("1e2")));
  EXPECT_FALSE(multiple_of_big_integer_divisor("1e2000000", divisor("1e2")));
  // A zero divisor (written 0.0) takes only zero and is never divided by.
  EXPECT_TRUE(multiple_of_big_integer_divisor("0", divisor("0.0")));
  EXPECT_FALSE(multiple_of_big_integer_divisor("3", divisor("0.0")));
}

TEST(NumericMultiple, BigFractionDivisor) {
  auto divisor = [](const char* text) { return *parse_big_fraction(text); };
  EXPECT_TRUE(multiple_of_big_fraction_divisor("0.3", divisor("0.1")));  // exact, no rounding error
  EXPECT_FALSE(multiple_of_big_fraction_divisor("0.35", divisor("0.1")));
  EXPECT_TRUE(multiple_of_big_fraction_divisor("3", divisor("0.1")));
  EXPECT_TRUE(multiple_of_big_fraction_divisor("-3", divisor("0.01")));
  EXPECT_TRUE(multiple_of_big_fraction_divisor("1e400", divisor("0.5")));
  EXPECT_TRUE(multiple_of_big_fraction_divisor("18446744073709551615", divisor("0.5")));
  EXPECT_FALSE(multiple_of_big_fraction_divisor("1.25", divisor("0.5")));
  EXPECT_TRUE(multiple_of_big_fraction_divisor("0", divisor("1.5")));
  EXPECT_TRUE(multiple_of_big_fraction_divisor("4.5", divisor("-1.5")));
  // No exact reading (exponent below the readers' limit): the doubles decide,
  // but a double of 0 counts only for a text whose digits are zeros.
  EXPECT_FALSE(multiple_of_big_fraction_divisor("1e-2000000", divisor("0.1")));
  EXPECT_TRUE(multiple_of_big_fraction_divisor("0e-2000000", divisor("0.1")));
  EXPECT_FALSE(multiple_of_big_fraction_divisor("1e2000000", divisor("0.1")));

  BigFraction zero, half = divisor("0.5");
  EXPECT_TRUE(is_integral_quotient(zero, zero));
  EXPECT_FALSE(is_integral_quotient(half, zero));
  EXPECT_TRUE(is_integral_quotient(BigFraction::infinity(false), half));
  EXPECT_TRUE(is_integral_quotient(half, BigFraction::nan()));
  EXPECT_TRUE(is_integral_quotient(divisor("1.5"), half));
  EXPECT_FALSE(is_integral_quotient(divisor("1.25"), half));
}

}  // namespace
}  // namespace varnitel

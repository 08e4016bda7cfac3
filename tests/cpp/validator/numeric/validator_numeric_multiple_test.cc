// The multipleOf arithmetic: divisors of every shape, instances at the
// edges of every reading, and exponents far beyond the doubles.

#include <gtest/gtest.h>

#include <string>

#include "validator/numeric/multiple.h"

namespace varnitel {
namespace {

struct Row {
  std::string divisor;
  std::string text;
  bool multiple;
};

void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    auto divisor = MultipleOfDivisor::read(row.divisor);
    ASSERT_TRUE(divisor) << row.divisor;
    EXPECT_EQ(divisor->admits(row.text), row.multiple) << row.text << " / " << row.divisor;
  }
}

TEST(NumericMultiple, IntegerDivisor) {
  expect_rows({
      {"2", "4", true},
      {"2", "4.0", true},
      {"2", "4.5", false},
      {"2", "-4", true},  // signed reading
      {"2", "-9223372036854775808", true},
      {"2", "18446744073709551614", true},  // unsigned reading
      {"2", "18446744073709551615", false},
      {"7", "0", true},
      {"7", "-0", true},
      {"7", "1e400", false},  // beyond the doubles
      {"7", "7e400", true},
      {"2", "1e400", true},
      {"7", "1e2000000", false},
      {"7", "7e2000000", true},
      {"0", "5", false},  // a zero divisor admits no non-zero instance
      {"0", "0", false},  // and, written as an integer, not even zero
      {"0", "1e400", false},
      {"-3", "9", true},  // a negative divisor acts as its magnitude
      // An integral double is no proof: the digits decide.
      {"2", "4.0000000000000000001", false},
      {"2", "4.00e0", true},
      {"7", "1e-2000000", false},
      {"7", "0.0e-2000000", true},
      // From 2^53 on the double is a neighbour: the exact remainder decides.
      {"3", "9007199254740993.0", true},
      {"3", "18446744073709551618", true},
      {"3", "18446744073709551617", false},
      {"1e2", "3e2", true},
      {"2.0", "-6e1", true},
      {"9007199254740993", "9007199254740993", true},
      {"9007199254740993", "9007199254740992", false},
  });
}

TEST(NumericMultiple, FractionDivisor) {
  expect_rows({
      {"0.1", "0.3", true},  // exact, no rounding error
      {"0.1", "0.35", false},
      {"0.1", "0", true},
      {"0.1", "0.05", false},  // smaller than the divisor
      {"0.1", "-0.3", true},
      {"0.1", "1e400", true},
      {"0.1", "3", true},
      {"0.01", "-3", true},
      {"0.01", "19.99", true},
      {"2.5", "7.5", true},
      {"2.5", "5.0000000000000000001", false},
      {"0.5", "1e-400", false},
      {"0.5", "1e-2000000", false},
      {"0.5", "0e-2000000", true},
      {"0.5", "1e400", true},
      {"0.5", "18446744073709551615", true},
      {"0.5", "1.25", false},
      {"0.5", "4.0000000000000000001", false},
      {"1.5", "0", true},
      {"-1.5", "4.5", true},
      {"1.5e-3", "0.0045", true},
      {"0.1", "1e-2000000", false},
      {"0.1", "1e2000000", true},
  });
}

TEST(NumericMultiple, BigIntegerDivisor) {
  std::string huge = "1" + std::string(400, '0');
  expect_rows({
      {"2.0", "4", true},
      {"2.0", "5", false},
      {"2.0", "4.5", false},
      {"2.0", "4.0000000000000000001", false},
      {"1e30", "0", true},
      {"18446744073709551616", "36893488147419103232", true},
      {"18446744073709551616", "36893488147419103233", false},
      {"18446744073709551616", "-18446744073709551616", true},
      {"1e2", "1e-2000000", false},
      {"1e2", huge + ".0", true},
      {"1e2", huge + ".5", false},
      {"1e2", "1e2000000", true},
      {"1e2", "1e1", false},
      // A zero divisor written 0.0 takes only zero and is never divided by.
      {"0.0", "0", true},
      {"0.0", "3", false},
      {"123456789012345678901234567890", "246913578024691357802469135780", true},
      {"123456789012345678901234567890", "246913578024691357802469135781", false},
      {"123456789012345678901234567890", "1234567890123456789012345678900e5", true},
  });
}

// Exponents far apart are decided by the exponent difference and the
// divisor's factors 2 and 5, without building 10^k.
TEST(NumericMultiple, FarExponents) {
  expect_rows({
      {"0.7", "1e999999", false},  // 7 divides no power of ten
      {"0.7", "7e999999", true},
      {"0.7", "0.7e-5", false},
      {"0.8", "1e999999", true},  // 8 = 2^3 divides 10^1000000
      {"0.8", "1e2", true},
      {"0.8", "1e-1", false},
      {"8", "1e2", false},
      {"8", "1e3", true},
      {"0.625", "5", true},  // 5 / 0.625 = 8
      {"1e-1000001", "1", true},
      {"1e-1000001", "1e-1000000", true},
      {"1e-1000001", "1e-1000002", false},
      {"3e-1000001", "6e-1000001", true},
      {"3e-1000001", "1e-1000000", false},
      {"1e1000001", "1e400", false},
      {"1e1000001", "5e1000001", true},
      {"2e99999999999999999999", "4e99999999999999999999", true},
      {"2e99999999999999999999", "4e99999999999999999998", false},
      {"0.7", "7e99999999999999999999", true},
      {"0.7", "1e99999999999999999999", false},
      {"0.5", "1e-99999999999999999999", false},
  });
}

TEST(NumericMultiple, TextsThatAreNoNumbers) {
  auto divisor = MultipleOfDivisor::read("2");
  for (const char* text : {"", "x", "1.", ".5", "1e"}) EXPECT_FALSE(divisor->admits(text)) << text;
  EXPECT_FALSE(MultipleOfDivisor::read("two"));
}

}  // namespace
}  // namespace varnitel

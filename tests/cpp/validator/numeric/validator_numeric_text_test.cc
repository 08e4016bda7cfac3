// The 64-bit readings and the split of number texts.

#include <gtest/gtest.h>

#include "validator/numeric/text.h"

namespace varnitel {
namespace {

// Checks the readers that turn a number text into a 64-bit integer or a finite double, and the
// splitters that only take it apart. The readers signal a text outside their form or range with an
// empty result. The splitters keep the digits as written, zeros included, and leave the arithmetic
// to their caller.
TEST(NumericText, IntegerForms) {
  struct Row {
    const char* text;
    std::optional<std::uint64_t> u;
    std::optional<std::int64_t> s;
  };
  // Leading zeros do not count towards overflow, and "-0" has a signed reading but no unsigned
  // one. A leading plus is accepted here, though split_number_text refuses it.
  const Row rows[] = {
      {"0", 0, 0},
      {"+5", 5, 5},
      {"-0", std::nullopt, 0},
      {"9999999999999999", 9999999999999999, 9999999999999999},  // 16 digits: unchecked path
      {"18446744073709551615", UINT64_MAX, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"00000000000000000000018446744073709551615", UINT64_MAX, std::nullopt},
      {"9223372036854775807", 9223372036854775807u, INT64_MAX},
      {"-9223372036854775808", std::nullopt, INT64_MIN},
      {"-9223372036854775809", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"1e2", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"1a", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(read_u64(row.text), row.u) << row.text;
    EXPECT_EQ(read_i64(row.text), row.s) << row.text;
  }
  // Overflow gives no value, while underflow still gives one: 1e-400 reads as 0.0.
  EXPECT_EQ(read_finite_f64("1e308"), 1e308);
  EXPECT_EQ(read_finite_f64("1e309"), std::nullopt);
  EXPECT_EQ(read_finite_f64("-1e400"), std::nullopt);
  EXPECT_EQ(read_finite_f64("1e-400"), 0.0);
}

TEST(NumericText, Split) {
  // The parts give the value back as 1250 * 10^(3 - 2) = 12500.
  auto split = split_number_text("-12.50e3");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->digits, "1250");
  EXPECT_EQ(split->fraction_digits, 2u);
  EXPECT_EQ(split->exponent, 3);
  EXPECT_TRUE(split->negative);

  // The lowest 64-bit exponent is still accepted; one above the highest is among the refused texts
  // below.
  split = split_number_text("7E-9223372036854775808");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->digits, "7");
  EXPECT_EQ(split->exponent, INT64_MIN);
  EXPECT_FALSE(split->negative);

  EXPECT_EQ(split_number_text("0.0")->digits, "00");
  for (const char* bad : {"", "-", "+1", "1.", ".5", "1e", "1e+", "1e9223372036854775808", "1.5x", "--1", "1 "})
    EXPECT_FALSE(split_number_text(bad)) << bad;
}

TEST(NumericText, TrailingZeros) {
  auto parts = split_number_parts("1200.000");
  ASSERT_TRUE(parts);
  // The count runs across the point: 1200.000 has the digits 1200000, of which the last five are
  // zeros. Asking for 8 exceeds the seven digits and gives false.
  EXPECT_TRUE(parts->ends_in_zeros(5));
  EXPECT_FALSE(parts->ends_in_zeros(6));
  EXPECT_FALSE(parts->ends_in_zeros(8));
  EXPECT_FALSE(parts->all_zero());
  EXPECT_TRUE(split_number_parts("-000.00")->all_zero());
}

}  // namespace
}  // namespace varnitel

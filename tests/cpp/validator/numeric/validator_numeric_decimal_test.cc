// Normalised decimal forms: what a text reads as, and the exact order,
// equality, integer test and hash built on them, for exponents of any size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validator/numeric/decimal.h"
#include "validator/value/hash.h"

namespace varnitel {
namespace {

// Checks that a number text is reduced to a sign, its significant digits and a power-of-ten
// exponent, and that ordering, equality, hashing and the integer test follow from that form alone.
// Texts go through read_decimal, and its result feeds each of the other functions. The digits come
// in two pieces, which the helper here joins so that tests can compare them as one string. The
// last test covers the owning form, which has to stay valid once its source text is gone.
std::string digits_of(const DecimalView& value) { return std::string(value.head) + std::string(value.tail); }

TEST(NumericDecimal, Forms) {
  struct Row {
    const char* text;
    int sign;
    const char* digits;
    long long exponent;
  };
  // For "12.50e3" the written digits are 1250 with two after the point, so the exponent is 3 - 2 =
  // 1; dropping the trailing zero leaves 125 and raises it to 2.
  const Row rows[] = {
      {"0", 0, "", 0},
      {"-0.000e5", 0, "", 0},
      {"12.50e3", 1, "125", 2},
      {"-12.50e3", -1, "125", 2},
      {"0.0012", 1, "12", -4},
      {"1200", 1, "12", 2},
      {"007.100", 1, "71", -1},
      {"1e-2000000", 1, "1", -2000000},
      {"10E+5", 1, "1", 6},
      {"123.456", 1, "123456", -3},
  };
  for (const Row& row : rows) {
    auto value = read_decimal(row.text);
    ASSERT_TRUE(value) << row.text;
    EXPECT_EQ(value->sign, row.sign) << row.text;
    EXPECT_EQ(digits_of(*value), row.digits) << row.text;
    // Zero has no digits, so its exponent carries no meaning and is not compared.
    if (row.sign) {
      EXPECT_EQ(value->exponent, row.exponent) << row.text;
    }
  }
  for (const char* text : {"", "-", "+1", ".5", "1.", "1e", "1e+", "1.5.2", "1x", "--1", "1e5e5", " 1"})
    EXPECT_FALSE(read_decimal(text)) << text;
}

// Each list in increasing order; texts within one group are equal.
TEST(NumericDecimal, OrderAndEquality) {
  // A group's index is its expected rank, so a new value must go in at its sorted place. Many
  // exponents here exceed 64 bits: 10e99999999999999999998 must still equal
  // 1e99999999999999999999.
  const std::vector<std::vector<std::string>> groups = {
      {"-1e99999999999999999999", "-10e99999999999999999998"},
      {"-1e2000000", "-0.1e2000001"},
      {"-1e400"},
      {"-2.5", "-25e-1"},
      {"-1e-2000000"},
      {"0", "-0", "0.0e99999999999999999999", "0e-5000000"},
      {"1e-99999999999999999999"},
      {"1e-2000000", "10e-2000001", "0.1e-1999999"},
      {"1e-400"},
      {"0.1", "1e-1", "0.10"},
      {"0.5", "5e-1"},
      {"0.50000000000000000001"},
      {"1", "1.0", "1e0", "10e-1", "100e-2"},
      {"9007199254740993", "9007199254740993.0"},
      {"18446744073709551616", "1.8446744073709551616e19"},
      {"1e400", "10e399", "1" + std::string(400, '0')},
      {"1" + std::string(400, '0') + ".5"},
      {"1e2000000", "10e1999999", "1.0e2000000"},
      {"1.5e2000000"},
      {"1e99999999999999999999", "10e99999999999999999998", "0.01e100000000000000000001",
       "1e+0099999999999999999999"},
      {"1e100000000000000000000"},
  };
  // Hashes are comparable only under the same key, so one key serves the whole test.
  const HashKey key = fresh_hash_key();
  auto hash_of = [&](const DecimalView& value) {
    ValueHasher state(key);
    hash_decimal(value, state);
    return state.finish();
  };
  // Visits every ordered pair, so each comparison is also made with its sides swapped, and each
  // text meets itself.
  for (std::size_t i = 0; i < groups.size(); ++i)
    for (std::size_t j = 0; j < groups.size(); ++j)
      for (const std::string& a : groups[i])
        for (const std::string& b : groups[j]) {
          auto x = read_decimal(a), y = read_decimal(b);
          ASSERT_TRUE(x && y) << a << " " << b;
          EXPECT_EQ(compare_decimals(*x, *y), i <=> j) << a << " vs " << b;
          EXPECT_EQ(decimals_equal(*x, *y), i == j) << a << " vs " << b;
          // Only equality demands equal hashes; different values may collide, so nothing is
          // expected of them.
          if (i == j) {
            EXPECT_EQ(hash_of(*x), hash_of(*y)) << a << " vs " << b;
          }
        }
}

TEST(NumericDecimal, IntegersAndPowers) {
  // After normalisation an integer is zero or has an exponent of at least 0: "1.5e1" becomes 15
  // with exponent 0.
  for (const char* yes : {"0", "-0.0", "1e2", "1.5e1", "100e-2", "1e2000000", "0e-2000000", "1e99999999999999999999",
                          "12345678901234567890123"})
    EXPECT_TRUE(read_decimal(yes)->is_integer()) << yes;
  for (const char* no : {"1.5", "1e-1", "1e-2000000", "1e-99999999999999999999", "12e-1", "1.0000000000000000001"})
    EXPECT_FALSE(read_decimal(no)->is_integer()) << no;
  // The power of ten of the first significant digit: 123.4 starts with 1 hundred, hence 2.
  EXPECT_EQ(leading_power(*read_decimal("123.4")), 2);
  EXPECT_EQ(leading_power(*read_decimal("0.00123")), -3);
  // An exponent of forty nines would not fit even in 128 bits, so the result is held at 2^100, and
  // at its negative for the difference below.
  EXPECT_EQ(leading_power(*read_decimal("1e" + std::string(40, '9'))), static_cast<__int128>(1) << 100);
  // 0.7 is 7 with exponent -1, so the difference is 999999 + 1.
  EXPECT_EQ(exponent_difference(*read_decimal("7e999999"), *read_decimal("0.7")), 1000000);
  EXPECT_EQ(exponent_difference(*read_decimal("1e-" + std::string(40, '9')), *read_decimal("1")),
            -(static_cast<__int128>(1) << 100));
}

TEST(NumericDecimal, OwnedFormsOutliveTheirSource) {
  std::optional<Decimal> copy;
  {
    std::string text = "-12.50e3";
    auto owned = Decimal::read(text);
    ASSERT_TRUE(owned);
    // The new text has the same length, so it overwrites the old characters, and a form still
    // pointing at them would show nines.
    text.assign("99999999");
    copy = *owned;
  }
  EXPECT_EQ(copy->text(), "-12.50e3");
  EXPECT_TRUE(decimals_equal(copy->view(), *read_decimal("-12500")));
  EXPECT_FALSE(Decimal::read("1."));
}

}  // namespace
}  // namespace varnitel

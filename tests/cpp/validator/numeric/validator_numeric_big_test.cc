// Big integers and fractions: the exact readers, the conversions, the
// order and division with the special values.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "validator/numeric/big.h"

namespace varnitel {
namespace {

// A reader that declines a text returns an empty optional, shown as "none" so that one table can
// hold both outcomes.
std::string integer_of(const char* text) {
  auto value = parse_big_integer(text);
  return value ? value->to_string() : "none";
}

std::string fraction_of(const char* text) {
  auto value = parse_big_fraction(text);
  return value ? value->to_string() : "none";
}

// Dereferences without a check, so the text must be one the fraction reader accepts. "0.5" and
// "2.0" are, but "7" or "1e2" would leave the optional empty.
BigFraction fraction(const char* text) { return *parse_big_fraction(text); }

// Plain digits are declined up to 2^53 in magnitude, but a point or an exponent makes even small
// integers acceptable, so "1.0" gives 1. The value decides, not the spelling: "2.5E2" is 25 times
// 10^1, or 250, while "1.55e1" is 15.5 and is declined.
TEST(NumericBig, ParseBigInteger) {
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"9007199254740992", "none"},  // within 2^53: the 64-bit paths carry it
      {"-9007199254740992", "none"},
      {"0", "none"},
      {"9007199254740993", "9007199254740993"},
      {"-9007199254740993", "-9007199254740993"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"+000123456789012345678901234567890", "123456789012345678901234567890"},
      {"1.0", "1"},
      {"1e0", "1"},
      {"10e-1", "1"},
      {"100e-2", "1"},
      {"0.1e1", "1"},
      {"1.50e1", "15"},
      {"2.5E2", "250"},
      {"1E+2", "100"},
      {"1.55e1", "none"},
      {"12e-1", "none"},
      {"1.5", "none"},
      {"1e-1", "none"},
      {"-0e3", "0"},
      {"-0.0", "0"},
      {"0e-5000000", "0"},
      {"0e-1000001", "0"},
      {"5e-1000001", "none"},
      {"1e1000001", "none"},
      {"0e1000001", "none"},  // the expansion limit holds for zero too
      {"1e", "none"},
      {"abc", "none"},
      {"-", "none"},
  };
  for (const Row& row : rows) EXPECT_EQ(integer_of(row.text), row.expected) << row.text;

  // The largest exponent accepted; one more is declined in the table above. The result is a 1 and
  // 1000000 zeros, hence 1000001 digits, and the search from index 1 proves that the rest are
  // zeros.
  auto million = parse_big_integer("1e1000000");
  ASSERT_TRUE(million);
  std::string digits = million->to_string();
  EXPECT_EQ(digits.size(), 1000001u);
  EXPECT_EQ(digits.find_first_not_of('0', 1), std::string::npos);
  EXPECT_EQ(million->sign(), 1);
  EXPECT_EQ(parse_big_integer("-1e30")->sign(), -1);
  // Negative zero has sign 0, as a big integer keeps no sign on zero. The fraction reader differs
  // and prints "-0/1".
  EXPECT_EQ(parse_big_integer("-0.0")->sign(), 0);
}

// Takes only what the integer side leaves over. Without a point or exponent a text is declined,
// and so is an integral value written with an exponent, but "2.0" is kept as 2/1. Results are in
// lowest terms: "1.25e1" is 125/10, which becomes 25/2.
TEST(NumericBig, ParseBigFraction) {
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"7", "none"},
      {"-7", "none"},
      {"12345678901234567890", "none"},  // no point, no exponent
      {"1e2", "none"},
      {"1.5e1", "none"},  // integral
      {"1.25e1", "25/2"},
      {"2.50", "5/2"},
      {"2.0", "2/1"},
      {"125e-3", "1/8"},
      {"-5e-1", "-1/2"},
      {"-0.0", "-0/1"},
      {"0.1", "1/10"},
      {"1E-1", "1/10"},
      {"1e-1000001", "none"},
      {"1.", "none"},
      {"abc.d", "none"},
  };
  for (const Row& row : rows) EXPECT_EQ(fraction_of(row.text), row.expected) << row.text;

  auto tiny = parse_big_fraction("1e-1000000");
  ASSERT_TRUE(tiny);
  std::string text = tiny->to_string();
  EXPECT_EQ(text.substr(0, 3), "1/1");
  // Two characters for "1/" and 1000001 for the denominator, 10^1000000. This is the smallest
  // exponent accepted, matching the limit on the positive side of the integer reader.
  EXPECT_EQ(text.size(), 2 + 1000001u);
}

TEST(NumericBig, FromF64) {
  struct Row {
    double value;
    const char* expected;
  };
  // Fractional values follow their short decimal form, so 0.1 becomes 1/10 and not the double's
  // exact power-of-two ratio. Large integral values keep their exact binary value, so 1e300 prints
  // digits other than zeros after the 1.
  const Row rows[] = {
      {0.1, "1/10"},
      {0.5, "1/2"},
      {-2.5, "-5/2"},
      {1152921504606846976.0, "1152921504606846976/1"},  // 2^60, exact
      {1e-17, "0/1"},                                    // positive below 2^-52
      {-1e-17, "-1/100000000000000000"},
      {0.0, "0/1"},
      {1e300, "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160/1"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
      {NAN, "NaN"},
  };
  for (const Row& row : rows) EXPECT_EQ(big_fraction_from_f64(row.value).to_string(), row.expected) << row.value;
  // The product overflows before it becomes integral: the shortest decimal,
  // 5e-324.
  std::string smallest = big_fraction_from_f64(-5e-324).to_string();
  // The value is -5/10^324. Dividing both parts by 5 leaves -1 over 2 times 10^323.
  EXPECT_EQ(smallest.substr(0, 5), "-1/20");
  EXPECT_EQ(smallest.size(), 4 + 323u);  // "-1/2" and 323 zeros
  EXPECT_EQ(smallest.find_first_not_of('0', 5), std::string::npos);
}

TEST(NumericBig, IntegerConversions) {
  EXPECT_EQ(big_fraction_from_u64(UINT64_MAX).to_string(), "18446744073709551615/1");
  // The magnitude of INT64_MIN is 2^63, one more than int64_t can hold, so the sign cannot simply
  // be flipped in the signed type.
  EXPECT_EQ(big_fraction_from_i64(INT64_MIN).to_string(), "-9223372036854775808/1");
  EXPECT_EQ(big_fraction_from_i64(0).to_string(), "0/1");
  EXPECT_EQ(big_fraction_from_big_integer(*parse_big_integer("-1e20")).to_string(), "-100000000000000000000/1");
  EXPECT_EQ(BigInteger::from_i64(INT64_MIN).to_string(), "-9223372036854775808");

  // Nearest double, ties to even: 2^53 + 1 lies halfway and rounds down to
  // the even 2^53; 2^53 + 3 rounds up to 2^53 + 4.
  EXPECT_EQ(parse_big_integer("9007199254740993")->to_double(), 9007199254740992.0);
  EXPECT_EQ(parse_big_integer("9007199254740995")->to_double(), 9007199254740996.0);
  EXPECT_EQ(parse_big_integer("-9007199254740995")->to_double(), -9007199254740996.0);
  // Above the tie (a lower bit set) rounds up.
  EXPECT_EQ(parse_big_integer("18014398509481987")->to_double(), 18014398509481988.0);
  // Close to the top of the double range but still finite. The next two values are beyond it and
  // become infinity with their own sign, rather than failing.
  EXPECT_EQ(parse_big_integer("1e308")->to_double(), 1e308);
  EXPECT_EQ(parse_big_integer("1e400")->to_double(), INFINITY);
  EXPECT_EQ(parse_big_integer("-1e400")->to_double(), -INFINITY);
}

// NaN has a fixed place here, unlike with doubles: equal to itself and below negative infinity.
// That makes any two of these values comparable.
TEST(NumericBig, Order) {
  using std::weak_ordering;
  BigFraction nan = BigFraction::nan(), pinf = BigFraction::infinity(false), ninf = BigFraction::infinity(true);
  EXPECT_EQ(compare_big_fractions(nan, nan), weak_ordering::equivalent);
  EXPECT_EQ(compare_big_fractions(nan, ninf), weak_ordering::less);
  EXPECT_EQ(compare_big_fractions(ninf, nan), weak_ordering::greater);
  EXPECT_EQ(compare_big_fractions(ninf, fraction("-1e-5")), weak_ordering::less);
  EXPECT_EQ(compare_big_fractions(pinf, fraction("123456789.5")), weak_ordering::greater);
  EXPECT_EQ(compare_big_fractions(pinf, pinf), weak_ordering::equivalent);
  EXPECT_EQ(compare_big_fractions(ninf, pinf), weak_ordering::less);
  // The two zeros print differently but compare as equivalent, so the order must not look at the
  // sign before it knows that a value is nonzero.
  EXPECT_EQ(compare_big_fractions(fraction("0.0"), fraction("-0.0")), weak_ordering::equivalent);
  EXPECT_EQ(compare_big_fractions(fraction("0.0"), fraction("-0.5")), weak_ordering::greater);
  EXPECT_EQ(compare_big_fractions(fraction("-0.0"), fraction("0.5")), weak_ordering::less);
  EXPECT_EQ(compare_big_fractions(fraction("-0.5"), fraction("-0.25")), weak_ordering::less);
  // Over a common denominator these are 3333/10000 and 3330/10000, so neither numerators nor
  // denominators alone decide the order.
  EXPECT_EQ(compare_big_fractions(fraction("0.3333"), fraction("0.333")), weak_ordering::greater);
  EXPECT_EQ(compare_big_fractions(fraction("2.50"), fraction("25e-1")), weak_ordering::equivalent);

  // Equality has to agree with the order above: NaN equals NaN, and zero equals negative zero.
  EXPECT_TRUE(big_fractions_equal(nan, nan));
  EXPECT_FALSE(big_fractions_equal(nan, pinf));
  EXPECT_FALSE(big_fractions_equal(pinf, ninf));
  EXPECT_TRUE(big_fractions_equal(fraction("0.0"), fraction("-0.0")));
  EXPECT_FALSE(big_fractions_equal(fraction("0.5"), fraction("-0.5")));

  EXPECT_LT(*parse_big_integer("-1e30"), *parse_big_integer("1e30"));
  // One past the largest uint64_t, and below it one less than INT64_MIN. Narrowing the big value
  // to 64 bits before comparing would wrap and give the wrong answer.
  EXPECT_GT(*parse_big_integer("18446744073709551616"), UINT64_MAX);
  EXPECT_LT(*parse_big_integer("-9223372036854775809"), INT64_MIN);
  EXPECT_GT(*parse_big_integer("1e20"), 0);
}

// Zero and infinite operands give a special value or zero instead of an error. 0/0, infinity over
// infinity and any NaN operand tested here give NaN.
TEST(NumericBig, Division) {
  auto div = [](const BigFraction& a, const BigFraction& b) { return big_fraction_div(a, b).to_string(); };
  BigFraction nan = BigFraction::nan(), pinf = BigFraction::infinity(false), ninf = BigFraction::infinity(true);
  // minus_third holds -3/10, not -1/3, so half divided by it is 1/2 times -10/3, or -5/3. A
  // default-constructed BigFraction is zero.
  BigFraction zero, negative_zero = fraction("-0.0"), half = fraction("0.5"), minus_third = fraction("-0.3");
  EXPECT_EQ(div(half, minus_third), "-5/3");
  EXPECT_EQ(div(minus_third, minus_third), "1/1");
  EXPECT_EQ(div(half, zero), "inf");
  EXPECT_EQ(div(minus_third, zero), "-inf");
  EXPECT_EQ(div(half, pinf), "0/1");
  EXPECT_EQ(div(half, nan), "NaN");
  EXPECT_EQ(div(zero, half), "0/1");
  // A zero quotient comes out as plain "0/1" here, although the numerator is negative zero.
  EXPECT_EQ(div(negative_zero, minus_third), "0/1");
  EXPECT_EQ(div(zero, zero), "NaN");
  EXPECT_EQ(div(zero, ninf), "0/1");
  EXPECT_EQ(div(ninf, half), "-inf");
  EXPECT_EQ(div(ninf, minus_third), "inf");
  // The sign of a zero divisor does count: positive infinity over negative zero is negative
  // infinity.
  EXPECT_EQ(div(pinf, negative_zero), "-inf");
  EXPECT_EQ(div(pinf, ninf), "NaN");
  EXPECT_EQ(div(nan, half), "NaN");

  // The ratio quotient works on magnitudes and never divides by zero.
  EXPECT_EQ(big_ratio_div(fraction("0.75"), fraction("-0.5")).to_string(), "3/2");
  EXPECT_EQ(big_ratio_div(fraction("0.75"), zero).to_string(), "inf");
  EXPECT_EQ(big_ratio_div(zero, zero).to_string(), "NaN");

  // 10^30 over 2 times 10^20 is exactly 5 times 10^9, and the divisor's sign makes no difference.
  // With 7 times 10^20 a remainder is left.
  EXPECT_TRUE(parse_big_integer("1e30")->is_multiple_of(*parse_big_integer("-2e20")));
  EXPECT_FALSE(parse_big_integer("1e30")->is_multiple_of(*parse_big_integer("7e20")));
  // A zero divisor answers false instead of dividing, except that zero counts as a multiple of
  // zero.
  EXPECT_FALSE(parse_big_integer("1e30")->is_multiple_of(BigInteger()));
  EXPECT_TRUE(BigInteger().is_multiple_of(BigInteger()));
}

// Copies are taken before the source is moved from, and a moved-from object is not read again
// until it has been assigned a new value. Each assignment must replace the old contents
// completely, also when a finite value becomes an infinity.
TEST(NumericBig, ValueSemantics) {
  BigInteger a = *parse_big_integer("123456789012345678901234567890");
  BigInteger b = a;
  BigInteger c = std::move(a);
  EXPECT_EQ(b, c);
  a = c;
  EXPECT_EQ(a.to_string(), "123456789012345678901234567890");
  BigFraction f = fraction("1.25");
  BigFraction g = f;
  BigFraction h = std::move(f);
  f = BigFraction::infinity(true);
  EXPECT_EQ(f.to_string(), "-inf");
  g = std::move(h);
  EXPECT_EQ(g.to_string(), "5/4");
  // 2.0 is held as 2/1 and counts as an integer. Infinity has no integer value and does not, which
  // callers must allow for.
  EXPECT_TRUE(fraction("2.0").is_integer());
  EXPECT_FALSE(fraction("2.5").is_integer());
  EXPECT_FALSE(BigFraction::infinity(false).is_integer());
}

}  // namespace
}  // namespace varnitel

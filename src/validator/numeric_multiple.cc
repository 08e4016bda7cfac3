// The "multipleOf" arithmetic. Integral divisors up to 2^53 stay on machine
// remainders for 64-bit instances; big divisors and fractional ones build
// exact integers or fractions; a double remainder is taken only for an
// integral instance whose text is not a 64-bit digit text ("4.0") and whose
// double is exact (below 2^53).
//
// A double reading can make a non-integer look integral
// ("4.0000000000000000001" reads as 4, "5e-1000001" as 0), so wherever an
// integral double would count as a multiple, the text's own digits confirm
// first that its value is integral (`integral_text`).
// Tested by tests/cpp/validator/validator_numeric_multiple_test.cc.

#include "validator/numeric_multiple.h"

#include <cmath>  // std::fmod, std::trunc, std::isfinite, std::isnan, std::fabs

#include "json/number.h"
#include "validator/numeric_gmp.h"
#include "validator/numeric_text.h"

namespace varnitel {

namespace {

constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;

std::int64_t saturate_to_i64(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= kTwo63) return INT64_MAX;
  if (value < -kTwo63) return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

// Numerator and denominator each rounded to a double, then divided.
double fraction_to_double(const BigFraction& value) noexcept {
  switch (value.kind()) {
    case BigFraction::Kind::NaN:
      return std::nan("");
    case BigFraction::Kind::Infinity:
      return value.is_negative() ? -HUGE_VAL : HUGE_VAL;
    case BigFraction::Kind::Rational:
      break;
  }
  mpq_srcptr q = gmp(value);
  double magnitude = mpz_to_double_nearest(mpq_numref(q)) / mpz_to_double_nearest(mpq_denref(q));
  return value.is_negative() ? -magnitude : magnitude;
}

// Whether the value of a number text is an integer, decided on its digits
// D: the value is D·10^(exponent - fraction digits), and it is integral when
// D is zero or that power, raised by D's trailing zeros, is not negative.
// Texts that do not split as numbers are not integral.
bool integral_text(std::string_view text) noexcept {
  auto parts = split_number_parts(text);
  if (!parts) return false;
  if (parts->all_zero()) return true;
  std::size_t trailing = 0;
  std::string_view fraction = parts->fraction_digits, integer = parts->integer_digits;
  while (trailing < fraction.size() && fraction[fraction.size() - 1 - trailing] == '0') ++trailing;
  if (trailing == fraction.size())
    while (trailing - fraction.size() < integer.size() && integer[integer.size() - 1 - (trailing - fraction.size())] == '0')
      ++trailing;
  __int128 power = static_cast<__int128>(parts->exponent) - static_cast<__int128>(fraction.size()) + trailing;
  return power >= 0;
}

}  // namespace

bool multiple_of_integer_divisor(std::string_view text, double divisor) {
  if (divisor > 0 && divisor <= kTwo53 && divisor == std::trunc(divisor)) {
    auto d = static_cast<std::uint64_t>(divisor);
    if (auto u = read_u64(text)) return *u % d == 0;
    if (auto s = read_i64(text)) return *s % static_cast<std::int64_t>(d) == 0;
  }
  auto x = parse_number_as_double(text);
  if (x && std::isfinite(*x)) {
    if (*x != std::trunc(*x) || !integral_text(text)) return false;
    // From 2^53 on the double may be a neighbour of the text's integer: the
    // exact remainder decides when both sides have exact integers.
    if (std::fabs(*x) >= kTwo53 && std::fabs(divisor) < kTwo63)
      if (auto big = parse_big_integer(text))
        return big->is_multiple_of(BigInteger::from_i64(static_cast<std::int64_t>(divisor)));
    return std::fmod(*x, divisor) == 0;
  }
  auto big = parse_big_integer(text);
  return big && big->is_multiple_of(BigInteger::from_i64(saturate_to_i64(divisor)));
}

bool multiple_of_fraction_divisor(std::string_view text, double divisor) {
  auto x = read_finite_f64(text);
  if (!x) return false;
  if (*x == std::trunc(*x) && !integral_text(text)) {
    // The double rounded a fraction to an integer: the exact reading, when
    // there is one, decides.
    auto exact = parse_big_fraction(text);
    return exact && is_integral_quotient(*exact, big_fraction_from_f64(divisor));
  }
  if (*x == 0) return true;
  if (std::fabs(*x) < divisor) return false;
  BigFraction quotient = big_fraction_div(big_fraction_from_f64(*x), big_fraction_from_f64(divisor));
  return !quotient.is_rational() || quotient.is_integer();
}

bool multiple_of_big_integer_divisor(std::string_view text, const BigInteger& divisor) {
  auto instance = [&]() -> std::optional<BigInteger> {
    if (auto big = parse_big_integer(text)) return big;
    if (auto u = read_u64(text)) return BigInteger::from_u64(*u);
    if (auto s = read_i64(text)) return BigInteger::from_i64(*s);
    if (auto x = parse_number_as_double(text); x && std::isfinite(*x)) {
      if (*x != std::trunc(*x) || std::fabs(*x) >= kTwo53 || !integral_text(text)) return std::nullopt;
      return BigInteger::from_i64(static_cast<std::int64_t>(*x));
    }
    auto fraction = parse_big_fraction(text);
    if (!fraction || !fraction->is_integer()) return std::nullopt;
    BigInteger numerator;
    mpz_set(gmp(numerator), mpq_numref(gmp(*fraction)));
    return numerator;
  }();
  return instance && (instance->is_zero() || instance->is_multiple_of(divisor));
}

bool multiple_of_big_fraction_divisor(std::string_view text, const BigFraction& divisor) {
  auto instance = [&]() -> std::optional<BigFraction> {
    if (auto fraction = parse_big_fraction(text)) return fraction;
    if (auto big = parse_big_integer(text)) return big_fraction_from_big_integer(std::move(*big));
    if (auto u = read_u64(text)) return big_fraction_from_u64(*u);
    if (auto s = read_i64(text)) return big_fraction_from_i64(*s);
    return std::nullopt;
  }();
  if (!instance) return multiple_of_fraction_divisor(text, fraction_to_double(divisor));
  return is_integral_quotient(*instance, divisor);
}

bool is_integral_quotient(const BigFraction& dividend, const BigFraction& divisor) {
  if (dividend.is_zero()) return true;
  if (divisor.is_zero()) return false;
  if (!dividend.is_rational() || !divisor.is_rational()) return true;
  BigFraction quotient = big_ratio_div(dividend, divisor);
  return !quotient.is_rational() || quotient.is_integer();
}

}  // namespace varnitel

// The "multipleOf" arithmetic. Integral divisors up to 2^53 stay on machine
// remainders for 64-bit instances; big divisors and fractional ones build
// exact integers or fractions; a double remainder is taken only for an
// integral instance whose text is not a 64-bit digit text ("4.0").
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

}  // namespace

bool multiple_of_integer_divisor(std::string_view text, double divisor) {
  if (divisor > 0 && divisor <= kTwo53 && divisor == std::trunc(divisor)) {
    auto d = static_cast<std::uint64_t>(divisor);
    if (auto u = read_u64(text)) return *u % d == 0;
    if (auto s = read_i64(text)) return *s % static_cast<std::int64_t>(d) == 0;
  }
  auto x = parse_number_as_double(text);
  if (x && std::isfinite(*x)) return *x == std::trunc(*x) && std::fmod(*x, divisor) == 0;
  auto big = parse_big_integer(text);
  return big && big->is_multiple_of(BigInteger::from_i64(saturate_to_i64(divisor)));
}

bool multiple_of_fraction_divisor(std::string_view text, double divisor) {
  auto x = read_finite_f64(text);
  if (!x) return false;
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
      if (*x != std::trunc(*x) || std::fabs(*x) >= kTwo53) return std::nullopt;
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

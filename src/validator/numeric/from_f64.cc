// A double as a big fraction. The double is read as the decimal it most
// likely came from: the first power of ten that makes it (nearly) integral
// gives the denominator, so 0.1 becomes 1/10 rather than the binary value
// 3602879701896397/36028797018963968. Integral doubles, which are exact in
// doubles, convert exactly. Tested by
// tests/cpp/validator/numeric/validator_numeric_big_test.cc.

#include <charconv>  // std::to_chars
#include <cmath>     // std::floor, std::isfinite, std::isnan, std::signbit, std::fabs, std::ldexp

#include "validator/numeric/gmp.h"

namespace varnitel {

namespace {

// 10^i by repeated squaring in doubles (exact up to 10^22).
double power_of_ten(unsigned i) noexcept {
  double result = 1.0, base = 10.0;
  while (true) {
    if (i & 1) result *= base;
    i >>= 1;
    if (i == 0) return result;
    base *= base;
  }
}

// The exact value of the shortest decimal text that reads back as `value`.
BigFraction from_shortest_text(double value) {
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));  // "d.ddde-xx"
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits.push_back(c);
  long exponent = std::stol(std::string(text.substr(e + 1)));
  long scale = exponent - static_cast<long>(digits.size() - 1);
  BigFraction out;
  mpq_ptr q = gmp(out);
  mpz_set_str(mpq_numref(q), digits.c_str(), 10);
  mpz_t power;
  mpz_init(power);
  mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
  if (scale < 0)
    mpz_set(mpq_denref(q), power);
  else
    mpz_mul(mpq_numref(q), mpq_numref(q), power);
  mpz_clear(power);
  mpq_canonicalize(q);
  BigNumberAccess::set_negative(out, value < 0);
  return out;
}

}  // namespace

BigFraction big_fraction_from_f64(double value) {
  if (std::isnan(value)) return BigFraction::nan();
  if (!std::isfinite(value)) return BigFraction::infinity(value < 0);
  const double kTolerance = std::ldexp(1.0, -52);
  for (unsigned i = 0;; ++i) {
    double scale = power_of_ten(i);
    double product = i == 0 ? value : scale * value;
    if (!std::isfinite(product)) return from_shortest_text(value);
    if (product - std::floor(product) < kTolerance) {
      BigFraction out;
      mpq_ptr q = gmp(out);
      mpz_set_d(mpq_numref(q), std::fabs(product));  // truncates
      mpz_set_d(mpq_denref(q), scale);
      mpq_canonicalize(q);
      BigNumberAccess::set_negative(out, std::signbit(value));
      return out;
    }
  }
}

}  // namespace varnitel

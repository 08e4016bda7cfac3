// The "multipleOf" arithmetic, on normalised decimal forms.
//
// Write the instance as x = X·10^e and the divisor as p = P·10^q, X and P
// their significant digits (neither ends in a zero). x/p = (X/P)·10^(e-q)
// is an integer only when k = e - q is not negative: otherwise 10^-k would
// have to divide X, which has no factor 10. For k >= 0 it is an integer
// exactly when m = P / gcd(P, 10^k) divides X, and gcd(P, 10^k) is made of
// at most k of P's factors 2 and k of its factors 5 only; so for every k
// beyond those counts, m is P without its factors 2 and 5. Nothing here
// depends on the size of the exponents: 1e999999 against 0.7 is decided by
// X = 1 and m = 7. The remainder of X by m runs over X's digits in chunks
// when m fits 64 bits, and through GMP otherwise.
// Tested by tests/cpp/validator/numeric/validator_numeric_multiple_test.cc.

#include "validator/numeric/multiple.h"

#include <algorithm>  // std::min
#include <string>     // std::string

#include "validator/numeric/gmp.h"
#include "validator/numeric/text.h"

namespace varnitel {

namespace {

// X mod m, the digits taken nine at a time in 64 bits while m < 2^32,
// nineteen at a time in 128 bits otherwise.
std::uint64_t remainder_of(const DecimalView& value, std::uint64_t m) noexcept {
  static constexpr std::uint64_t kPowers[20] = {1ULL,
                                                10ULL,
                                                100ULL,
                                                1000ULL,
                                                10000ULL,
                                                100000ULL,
                                                1000000ULL,
                                                10000000ULL,
                                                100000000ULL,
                                                1000000000ULL,
                                                10000000000ULL,
                                                100000000000ULL,
                                                1000000000000ULL,
                                                10000000000000ULL,
                                                100000000000000ULL,
                                                1000000000000000ULL,
                                                10000000000000000ULL,
                                                100000000000000000ULL,
                                                1000000000000000000ULL,
                                                10000000000000000000ULL};
  const bool narrow = m <= UINT32_MAX;
  const std::size_t step = narrow ? 9 : 19;
  std::uint64_t r = 0;
  for (std::string_view piece : {value.head, value.tail}) {
    for (std::size_t i = 0; i < piece.size();) {
      std::size_t length = std::min(step, piece.size() - i);
      std::uint64_t chunk = 0;
      for (std::size_t end = i + length; i < end; ++i) chunk = chunk * 10 + static_cast<unsigned>(piece[i] - '0');
      if (narrow)
        r = (r * kPowers[length] + chunk) % m;
      else
        r = static_cast<std::uint64_t>((static_cast<unsigned __int128>(r) * kPowers[length] + chunk) % m);
    }
  }
  return r;
}

std::size_t decimal_digits(std::uint64_t value) noexcept {
  std::size_t n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

}  // namespace

std::optional<MultipleOfDivisor> MultipleOfDivisor::read(std::string_view text) {
  auto exact = Decimal::read(text);
  if (!exact) return std::nullopt;
  MultipleOfDivisor divisor(std::move(*exact));
  const DecimalView& p = divisor.exact_.view();
  if (p.is_zero()) {
    divisor.zero_admits_zero_ = !read_i64(text);
    return divisor;
  }
  std::string digits(p.head);
  digits += p.tail;
  mpz_ptr big = gmp(divisor.big_digits_);
  mpz_set_str(big, digits.c_str(), 10);
  divisor.twos_ = static_cast<unsigned>(mpz_scan1(big, 0));
  mpz_t rest;
  mpz_init(rest);
  mpz_t five;
  mpz_init_set_ui(five, 5);
  divisor.fives_ = static_cast<unsigned>(mpz_remove(rest, big, five));
  mpz_clear(five);
  mpz_clear(rest);
  if (mpz_fits_ulong_p(big)) {
    divisor.digits_ = mpz_get_ui(big);
    if (!p.wide && p.exponent >= 0 && p.exponent < 20) {
      // The divisor as an integer, for 64-bit instances.
      unsigned __int128 value = *divisor.digits_;
      for (__int128 i = 0; i < p.exponent && value <= UINT64_MAX; ++i) value *= 10;
      if (value <= UINT64_MAX) divisor.integer_ = static_cast<std::uint64_t>(value);
    }
  }
  return divisor;
}

bool MultipleOfDivisor::admits(std::string_view text) const {
  if (integer_) {
    if (auto u = read_u64(text)) return *u % *integer_ == 0;
    if (auto s = read_i64(text)) {
      std::uint64_t magnitude = *s < 0 ? 0 - static_cast<std::uint64_t>(*s) : static_cast<std::uint64_t>(*s);
      return magnitude % *integer_ == 0;
    }
  }
  auto value = read_decimal(text);
  if (!value) return false;
  if (value->is_zero()) return !exact_.view().is_zero() || zero_admits_zero_;
  if (exact_.view().is_zero()) return false;
  return admits_nonzero(*value);
}

bool MultipleOfDivisor::admits_nonzero(const DecimalView& value) const {
  __int128 k = exponent_difference(value, exact_.view());
  if (k < 0) return false;
  // The factors of 10^k that P shares.
  auto shared_twos = static_cast<unsigned>(std::min<__int128>(twos_, k));
  auto shared_fives = static_cast<unsigned>(std::min<__int128>(fives_, k));
  if (digits_) {
    std::uint64_t m = *digits_ >> shared_twos;
    for (unsigned i = 0; i < shared_fives; ++i) m /= 5;
    if (m == 1) return true;
    if (value.digit_count() < decimal_digits(m)) return false;  // 0 < X < m
    return remainder_of(value, m) == 0;
  }
  mpz_t m, power;
  mpz_init(m);
  mpz_init(power);
  mpz_tdiv_q_2exp(m, gmp(big_digits_), shared_twos);
  mpz_ui_pow_ui(power, 5, shared_fives);
  mpz_divexact(m, m, power);
  bool divides;
  if (value.digit_count() + 1 < mpz_sizeinbase(m, 10)) {
    divides = false;  // 0 < X < m
  } else {
    std::string digits(value.head);
    digits += value.tail;
    mpz_set_str(power, digits.c_str(), 10);
    divides = mpz_divisible_p(power, m) != 0;
  }
  mpz_clear(power);
  mpz_clear(m);
  return divides;
}

}  // namespace varnitel

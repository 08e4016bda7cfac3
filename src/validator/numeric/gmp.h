#pragma once
// Private to the numeric sources: the GMP records inside BigInteger and
// BigFraction. Nothing outside src/validator/numeric/ includes this.

#include <gmp.h>

#include "validator/numeric/big.h"

namespace varnitel {

static_assert(sizeof(__mpz_struct) == 16 && alignof(__mpz_struct) <= 8, "BigInteger::rep_ holds one mpz_t");
static_assert(sizeof(__mpq_struct) == 32 && alignof(__mpq_struct) <= 8, "BigFraction::rep_ holds one mpq_t");
static_assert(sizeof(long) == 8, "mpz_set_si and mpz_set_ui take 64-bit values");

struct BigNumberAccess {
  static mpz_ptr z(BigInteger& value) noexcept { return reinterpret_cast<mpz_ptr>(value.rep_); }
  static mpz_srcptr z(const BigInteger& value) noexcept { return reinterpret_cast<mpz_srcptr>(value.rep_); }
  static mpq_ptr q(BigFraction& value) noexcept { return reinterpret_cast<mpq_ptr>(value.rep_); }
  static mpq_srcptr q(const BigFraction& value) noexcept { return reinterpret_cast<mpq_srcptr>(value.rep_); }
  static void set_negative(BigFraction& value, bool negative) noexcept { value.negative_ = negative; }
};

inline mpz_ptr gmp(BigInteger& value) noexcept { return BigNumberAccess::z(value); }
inline mpz_srcptr gmp(const BigInteger& value) noexcept { return BigNumberAccess::z(value); }
/// The magnitude of a fraction (its sign is held apart).
inline mpq_ptr gmp(BigFraction& value) noexcept { return BigNumberAccess::q(value); }
inline mpq_srcptr gmp(const BigFraction& value) noexcept { return BigNumberAccess::q(value); }

/// A rational from a magnitude that is already in lowest terms.
inline BigFraction make_rational(bool negative, mpq_srcptr magnitude) {
  BigFraction out;
  mpq_set(gmp(out), magnitude);
  BigNumberAccess::set_negative(out, negative);
  return out;
}

/// The nearest double of a non-negative integer, ties to even.
double mpz_to_double_nearest(mpz_srcptr value) noexcept;

}  // namespace varnitel

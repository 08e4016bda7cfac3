// Big integers and big fractions: lifetime, conversions from 64-bit
// integers, the order with its special values, and division. The GMP
// records live inside the value types (numeric/gmp.h); since GMP 6.2 an
// initialised record owns no buffer until a value needs more than one limb.
//
// No GMP division is ever made by zero: `big_fraction_div` settles every
// zero and special operand from its table before `mpq_div` runs, and
// `BigInteger::is_multiple_of` answers a zero divisor itself.
// Tested by tests/cpp/validator/numeric/validator_numeric_big_test.cc.

#include <cmath>    // std::ldexp
#include <cstring>  // std::strlen

#include "validator/numeric/gmp.h"

namespace varnitel {

// --- BigInteger -------------------------------------------------------------

BigInteger::BigInteger() noexcept { mpz_init(gmp(*this)); }

BigInteger BigInteger::from_u64(std::uint64_t value) {
  BigInteger out;
  // mpz_set_ui takes an unsigned long, so the whole value arrives only where that type has 64
  // bits; mpz_set_si below and the 64-bit comparisons rest on the same width.
  mpz_set_ui(gmp(out), value);
  return out;
}

BigInteger BigInteger::from_i64(std::int64_t value) {
  BigInteger out;
  mpz_set_si(gmp(out), value);
  return out;
}

BigInteger::BigInteger(const BigInteger& other) { mpz_init_set(gmp(*this), gmp(other)); }

// The delegated constructor makes a valid zero first, because mpz_swap needs two initialised
// records. The source is left holding that zero and can still be assigned or destroyed.
BigInteger::BigInteger(BigInteger&& other) noexcept : BigInteger() { mpz_swap(gmp(*this), gmp(other)); }

BigInteger& BigInteger::operator=(const BigInteger& other) {
  mpz_set(gmp(*this), gmp(other));
  return *this;
}

BigInteger& BigInteger::operator=(BigInteger&& other) noexcept {
  // Swapping hands the old value to `other`, whose destructor frees it, so nothing is allocated
  // and a self-move changes nothing.
  mpz_swap(gmp(*this), gmp(other));
  return *this;
}

BigInteger::~BigInteger() { mpz_clear(gmp(*this)); }

int BigInteger::sign() const noexcept { return mpz_sgn(gmp(*this)); }

std::string BigInteger::to_string() const {
  // mpz_sizeinbase counts digits without the sign and may be one too high in base 10. Two more
  // bytes hold the "-" and the terminator, and the resize below cuts the text to what was written:
  // "-12" needs 4 bytes and ends at length 3.
  std::string out(mpz_sizeinbase(gmp(*this), 10) + 2, '\0');
  mpz_get_str(out.data(), 10, gmp(*this));
  out.resize(std::strlen(out.c_str()));
  return out;
}

double BigInteger::to_double() const noexcept { return mpz_to_double_nearest(gmp(*this)); }

bool BigInteger::is_multiple_of(const BigInteger& divisor) const noexcept {
  if (divisor.is_zero()) return is_zero();
  return mpz_divisible_p(gmp(*this), gmp(divisor)) != 0;
}

namespace {
std::weak_ordering from_cmp(int c) noexcept {
  // GMP comparisons promise only the sign of their result, not -1 or 1, so only the sign is looked
  // at.
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}
}  // namespace

std::weak_ordering operator<=>(const BigInteger& a, const BigInteger& b) noexcept {
  return from_cmp(mpz_cmp(gmp(a), gmp(b)));
}

std::weak_ordering operator<=>(const BigInteger& a, std::uint64_t b) noexcept {
  return from_cmp(mpz_cmp_ui(gmp(a), b));
}

std::weak_ordering operator<=>(const BigInteger& a, std::int64_t b) noexcept {
  return from_cmp(mpz_cmp_si(gmp(a), b));
}

// Rounds by hand in integer arithmetic: keeps the top 54 bits of the magnitude, uses the lowest of
// them as the rounding bit, and puts the sign back last.
double mpz_to_double_nearest(mpz_srcptr value) noexcept {
  int sign = mpz_sgn(value);
  if (sign == 0) return 0.0;
  std::size_t bits = mpz_sizeinbase(value, 2);
  if (bits <= 53) return mpz_get_d(value);  // exact
  // Far above the double range the answer is known without shifting. Sizes from 1025 to 1100 bits
  // go on and overflow to infinity in ldexp.
  if (bits > 1100) return sign < 0 ? -HUGE_VAL : HUGE_VAL;
  // The top 53 bits, the next (rounding) bit, and whether anything below it
  // is set; mpz_get_d alone would truncate.
  std::size_t shift = bits - 54;
  mpz_t top;
  mpz_init(top);
  mpz_tdiv_q_2exp(top, value, shift);
  std::uint64_t head = mpz_getlimbn(top, 0);  // |value| >> shift: 54 bits
  mpz_clear(top);
  bool round_bit = head & 1;
  std::uint64_t mantissa = head >> 1;
  // The lowest set bit is at the same place in a negative number's two's complement as in its
  // magnitude, so scanning the signed value works. With 54 bits the shift is 0 and nothing can be
  // sticky.
  bool sticky = mpz_scan1(value, 0) < shift;
  // A tie goes to the even mantissa. 2^53 + 1 has mantissa 2^52, even, and falls to 2^53; 2^53 + 3
  // has mantissa 2^52 + 1, odd, and rises to 2^53 + 4.
  if (round_bit && (sticky || (mantissa & 1))) ++mantissa;
  // The exponent is shift + 1 because the rounding bit was dropped as well. A carry to 2^53 in the
  // mantissa is still exact as a double.
  double magnitude = std::ldexp(static_cast<double>(mantissa), static_cast<int>(shift + 1));
  return sign < 0 ? -magnitude : magnitude;
}

// --- BigFraction ------------------------------------------------------------

BigFraction::BigFraction() noexcept { mpq_init(gmp(*this)); }

// The magnitude stays 0/1 for the special kinds, so code must look at `kind_` before it reads the
// GMP record.
BigFraction BigFraction::infinity(bool negative) noexcept {
  BigFraction out;
  out.kind_ = Kind::Infinity;
  out.negative_ = negative;
  return out;
}

BigFraction BigFraction::nan() noexcept {
  BigFraction out;
  out.kind_ = Kind::NaN;
  return out;
}

BigFraction::BigFraction(const BigFraction& other) : kind_(other.kind_), negative_(other.negative_) {
  mpq_init(gmp(*this));
  mpq_set(gmp(*this), gmp(other));
}

// Only the magnitude is swapped out: the source is left with magnitude zero but keeps its kind and
// sign flag.
BigFraction::BigFraction(BigFraction&& other) noexcept : BigFraction() {
  mpq_swap(gmp(*this), gmp(other));
  kind_ = other.kind_;
  negative_ = other.negative_;
}

BigFraction& BigFraction::operator=(const BigFraction& other) {
  mpq_set(gmp(*this), gmp(other));
  kind_ = other.kind_;
  negative_ = other.negative_;
  return *this;
}

BigFraction& BigFraction::operator=(BigFraction&& other) noexcept {
  // Magnitude, kind and sign must travel together; a magnitude beside another value's sign flag
  // would be a different number.
  mpq_swap(gmp(*this), gmp(other));
  std::swap(kind_, other.kind_);
  std::swap(negative_, other.negative_);
  return *this;
}

BigFraction::~BigFraction() { mpq_clear(gmp(*this)); }

// The kind test comes first since infinities and NaN also carry a zero magnitude.
bool BigFraction::is_zero() const noexcept { return kind_ == Kind::Rational && mpq_sgn(gmp(*this)) == 0; }

bool BigFraction::is_integer() const noexcept {
  // Relies on lowest terms: an unreduced 4/2 would be taken for a fraction.
  return kind_ == Kind::Rational && mpz_cmp_ui(mpq_denref(gmp(*this)), 1) == 0;
}

std::string BigFraction::to_string() const {
  switch (kind_) {
    case Kind::NaN:
      return "NaN";
    case Kind::Infinity:
      return negative_ ? "-inf" : "inf";
    case Kind::Rational:
      break;
  }
  mpq_srcptr q = gmp(*this);
  // The three extra bytes are GMP's allowance for a sign, the slash and the terminator.
  std::string out(mpz_sizeinbase(mpq_numref(q), 10) + mpz_sizeinbase(mpq_denref(q), 10) + 3, '\0');
  mpq_get_str(out.data(), 10, q);
  out.resize(std::strlen(out.c_str()));
  // mpq_get_str leaves out a denominator of 1. The sign comes from the flag, so a negative zero
  // prints as "-0/1".
  if (out.find('/') == std::string::npos) out += "/1";
  return negative_ ? "-" + out : out;
}

BigFraction big_fraction_from_big_integer(BigInteger value) {
  BigFraction out;
  // The sign has to be read before the swap, which leaves `value` with the fraction's old zero
  // numerator. Swapping moves the digits without copying them, and the denominator is already 1.
  BigNumberAccess::set_negative(out, value.sign() < 0);
  mpz_swap(mpq_numref(gmp(out)), gmp(value));
  mpz_abs(mpq_numref(gmp(out)), mpq_numref(gmp(out)));
  return out;
}

BigFraction big_fraction_from_u64(std::uint64_t value) {
  BigFraction out;
  mpq_set_ui(gmp(out), value, 1);
  return out;
}

BigFraction big_fraction_from_i64(std::int64_t value) {
  BigFraction out;
  // Negating in unsigned arithmetic keeps the smallest int64 defined: its magnitude 2^63 does not
  // fit the signed type.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  mpq_set_ui(gmp(out), magnitude, 1);
  BigNumberAccess::set_negative(out, value < 0);
  return out;
}

namespace {

// -1, 0 or 1 for a rational, zero without a sign.
int rational_sign(const BigFraction& value) noexcept {
  if (value.is_zero()) return 0;
  return value.is_negative() ? -1 : 1;
}

}  // namespace

std::weak_ordering compare_big_fractions(const BigFraction& a, const BigFraction& b) noexcept {
  using Kind = BigFraction::Kind;
  if (a.kind() == Kind::NaN || b.kind() == Kind::NaN) {
    if (a.kind() == b.kind()) return std::weak_ordering::equivalent;
    return a.kind() == Kind::NaN ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  // -inf as -2, rationals by sign, +inf as 2.
  auto rank = [](const BigFraction& v) {
    if (v.kind() == Kind::Infinity) return v.is_negative() ? -2 : 2;
    return rational_sign(v);
  };
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? std::weak_ordering::less : std::weak_ordering::greater;
  // Equal ranks of 0 or ±2 settle the order; only two rationals of the same non-zero sign reach
  // mpq_cmp.
  if (ra == 0 || ra == 2 || ra == -2) return std::weak_ordering::equivalent;
  int c = mpq_cmp(gmp(a), gmp(b));
  // The records hold magnitudes, so the result flips for negatives: for -1/2 and -1/3, 1/2 is the
  // greater magnitude and -1/2 the lesser value.
  return from_cmp(ra < 0 ? -c : c);
}

bool big_fractions_equal(const BigFraction& a, const BigFraction& b) noexcept {
  return compare_big_fractions(a, b) == 0;
}

BigFraction big_fraction_div(BigFraction dividend, BigFraction divisor) {
  using Kind = BigFraction::Kind;
  if (dividend.kind() == Kind::NaN || divisor.kind() == Kind::NaN) return BigFraction::nan();
  // The flags are compared even for zeros, but the zero cases below do not use this sign.
  bool sign = dividend.is_negative() != divisor.is_negative();
  if (dividend.kind() == Kind::Infinity)
    return divisor.kind() == Kind::Infinity ? BigFraction::nan() : BigFraction::infinity(sign);
  if (divisor.kind() == Kind::Infinity) return BigFraction();
  // The sign of a zero divisor is ignored: 3 / -0 is +inf.
  if (divisor.is_zero()) return dividend.is_zero() ? BigFraction::nan() : BigFraction::infinity(dividend.is_negative());
  if (dividend.is_zero()) return BigFraction();
  // Both operands are non-zero rationals by now, so `big_ratio_div` divides directly and does not
  // call back here.
  BigFraction quotient = big_ratio_div(dividend, divisor);
  BigNumberAccess::set_negative(quotient, sign);
  return quotient;
}

BigFraction big_ratio_div(const BigFraction& dividend, const BigFraction& divisor) {
  if (!dividend.is_rational() || !divisor.is_rational() || dividend.is_zero() || divisor.is_zero()) {
    BigFraction a = dividend, b = divisor;
    // With both signs cleared the table can give only a positive result or NaN. The call ends
    // there, since one operand is zero or not rational.
    BigNumberAccess::set_negative(a, false);
    BigNumberAccess::set_negative(b, false);
    return big_fraction_div(std::move(a), std::move(b));
  }
  // mpq_div cancels gcd(p, r) and gcd(q, s) before multiplying, so the
  // quotient of two reduced ratios comes out reduced.
  BigFraction quotient;
  // Neither record carries a sign, and the new quotient's flag is already positive: 3/4 by 9/8
  // gives 2/3.
  mpq_div(gmp(quotient), gmp(dividend), gmp(divisor));
  return quotient;
}

}  // namespace varnitel

#pragma once
// Exact big numbers for the numeric keywords: big integers and big
// fractions, the two exact readers of number texts, the conversions into
// fractions, their order and division.
//
// Both kinds are small value types over GMP; the GMP records sit inside them
// as opaque bytes, so this header needs no GMP header. A value that fits one
// 64-bit limb owns no heap buffer.
//
// The readers refuse what would cost unbounded memory: `parse_big_integer`
// appends at most 1,000,000 zeros for an exponent, `parse_big_fraction`
// accepts no exponent below -1,000,000 and no denominator of 2^32 or more
// decimal places.

#include <compare>      // std::weak_ordering
#include <cstdint>      // std::uint64_t, std::int64_t, std::uint8_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

struct BigNumberAccess;

/// An arbitrary-precision signed integer; zero has no sign.
class BigInteger {
 public:
  BigInteger() noexcept;  // zero
  static BigInteger from_u64(std::uint64_t value);
  static BigInteger from_i64(std::int64_t value);
  BigInteger(const BigInteger& other);
  BigInteger(BigInteger&& other) noexcept;
  BigInteger& operator=(const BigInteger& other);
  BigInteger& operator=(BigInteger&& other) noexcept;
  ~BigInteger();

  /// -1, 0 or 1.
  int sign() const noexcept;
  bool is_zero() const noexcept { return sign() == 0; }
  /// Decimal digits with a leading "-" for negative values: "-12".
  std::string to_string() const;
  /// The nearest double, ties to even; an infinity of the value's sign
  /// beyond the double range.
  double to_double() const noexcept;
  /// Whether this value is a multiple of `divisor`, signs aside. A zero
  /// divisor has only zero as a multiple (no division by zero is made).
  bool is_multiple_of(const BigInteger& divisor) const noexcept;

  friend std::weak_ordering operator<=>(const BigInteger& a, const BigInteger& b) noexcept;
  friend std::weak_ordering operator<=>(const BigInteger& a, std::uint64_t b) noexcept;
  friend std::weak_ordering operator<=>(const BigInteger& a, std::int64_t b) noexcept;
  friend std::weak_ordering operator<=>(const BigInteger& a, int b) noexcept { return a <=> std::int64_t{b}; }
  friend bool operator==(const BigInteger& a, const BigInteger& b) noexcept { return (a <=> b) == 0; }

 private:
  friend struct BigNumberAccess;
  alignas(8) unsigned char rep_[16];  // mpz_t
};

/// An exact fraction: a rational with a sign (either zero sign allowed; both
/// zeros are equal) and a magnitude in lowest terms, or a signed infinity, or
/// NaN. Only the parsers' texts and the conversions below make values.
class BigFraction {
 public:
  enum class Kind : std::uint8_t { Rational, Infinity, NaN };

  BigFraction() noexcept;  // +0
  static BigFraction infinity(bool negative) noexcept;
  static BigFraction nan() noexcept;
  BigFraction(const BigFraction& other);
  BigFraction(BigFraction&& other) noexcept;
  BigFraction& operator=(const BigFraction& other);
  BigFraction& operator=(BigFraction&& other) noexcept;
  ~BigFraction();

  Kind kind() const noexcept { return kind_; }
  bool is_rational() const noexcept { return kind_ == Kind::Rational; }
  /// The sign: of a rational (zero included) or of an infinity.
  bool is_negative() const noexcept { return negative_; }
  bool is_zero() const noexcept;
  /// A rational whose denominator is 1.
  bool is_integer() const noexcept;
  /// "5/2", "-1/10", "0/1", "-0/1", "inf", "-inf", "NaN".
  std::string to_string() const;

 private:
  friend struct BigNumberAccess;
  alignas(8) unsigned char rep_[32];  // mpq_t: the magnitude, never negative
  Kind kind_ = Kind::Rational;
  bool negative_ = false;
};

/// The integer a number text denotes, when it is one that the 64-bit paths
/// do not carry exactly: nothing for a signed 64-bit digit text of magnitude
/// up to 2^53; digit texts of any length; texts with a point or an exponent
/// whose value is integral ("1.0", "1.50e1", "-0e3", "1e1000000"); nothing
/// for a fraction ("1.55e1"), beyond 1,000,000 appended zeros ("1e1000001")
/// or for a non-zero text with an exponent below -1,000,000 ("5e-1000001";
/// "0e-1000001" is 0).
std::optional<BigInteger> parse_big_integer(std::string_view text);
/// Whether `parse_big_integer` gives a value, told without building it.
bool has_big_integer_reading(std::string_view text) noexcept;

/// The exact fraction of a text with a point and no exponent ("2.50" is 5/2,
/// "2.0" is 2/1), or with an exponent that leaves decimal places ("1.25e1"
/// is 25/2). Nothing for signed 64-bit digit texts, any other text without a
/// point or exponent, integral exponent forms ("1e2", "1.5e1"), exponents
/// below -1,000,000 and 2^32 or more decimal places.
std::optional<BigFraction> parse_big_fraction(std::string_view text);
/// Whether `parse_big_fraction` gives a value, told without building it.
bool has_big_fraction_reading(std::string_view text) noexcept;

BigFraction big_fraction_from_big_integer(BigInteger value);
BigFraction big_fraction_from_u64(std::uint64_t value);
BigFraction big_fraction_from_i64(std::int64_t value);

/// NaN and the infinities map to their own kinds; an integral double exactly
/// (2^60 stays 2^60). Any other value becomes the first decimal fraction
/// trunc(|d|·10^i) / 10^i, i = 0, 1, ..., whose product lies within 2^-52
/// above its floor: 0.1 gives 1/10, 1e-17 gives 0 (a positive value below
/// 2^-52), -1e-17 gives -1/10^17. When the product overflows first, the
/// exact value of the shortest decimal text of d.
BigFraction big_fraction_from_f64(double value);

/// A total order: NaN equals NaN and lies below everything else; -inf below
/// and +inf above every rational; +0 equals -0.
std::weak_ordering compare_big_fractions(const BigFraction& a, const BigFraction& b) noexcept;
/// NaN equals only NaN; an infinity only the infinity of its sign.
bool big_fractions_equal(const BigFraction& a, const BigFraction& b) noexcept;

/// Division with the special values:
///   non-zero / non-zero = exact quotient, sign a XOR b
///   non-zero / 0 = infinity of a's sign;  0 / 0 = NaN;  0 / non-zero = +0
///   rational / infinity = +0;  infinity / rational = infinity, sign XOR
///   infinity / infinity and anything with NaN = NaN
BigFraction big_fraction_div(BigFraction dividend, BigFraction divisor);

/// The exact quotient of the magnitudes of two rationals, in lowest terms
/// and positive. A zero or non-rational operand gives what
/// `big_fraction_div` gives for it (a zero divisor is never divided by).
BigFraction big_ratio_div(const BigFraction& dividend, const BigFraction& divisor);

}  // namespace varnitel

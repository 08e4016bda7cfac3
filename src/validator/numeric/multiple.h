#pragma once
// Whether a number text is a multiple of a "multipleOf" divisor, exactly,
// for every pair of texts however long or far apart their exponents.
//
// Zero is a multiple of every non-zero divisor; the signs play no part; a
// zero divisor admits no non-zero instance and is never divided by (and a
// zero divisor written as a 64-bit integer, "0", admits not even zero).

#include <cstdint>      // std::uint64_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "validator/numeric/big.h"
#include "validator/numeric/decimal.h"

namespace varnitel {

/// A divisor read once from its text, with what every test needs of it:
/// for the divisor p = P·10^q (P its significant digits), the count of the
/// factors 2 and 5 in P and P itself, in 64 bits when it fits.
///   MultipleOfDivisor::read("0.1")->admits("0.3") == true
class MultipleOfDivisor {
 public:
  /// Nothing for a text that is no decimal number.
  static std::optional<MultipleOfDivisor> read(std::string_view text);

  /// Whether the number `text` denotes is a multiple of the divisor; false
  /// for a text that is no decimal number.
  bool admits(std::string_view text) const;

  /// Whether the divisor's significant digits are beyond 64 bits, so that
  /// `admits` divides with GMP.
  bool has_big_digits() const noexcept { return !digits_; }

 private:
  MultipleOfDivisor(Decimal exact) : exact_(std::move(exact)) {}
  bool admits_nonzero(const DecimalView& value) const;

  Decimal exact_;
  std::optional<std::uint64_t> integer_;  // the divisor itself, when a non-zero integer of 64 bits
  std::optional<std::uint64_t> digits_;   // P, when it fits 64 bits
  BigInteger big_digits_;                 // P otherwise
  unsigned twos_ = 0, fives_ = 0;         // the factors 2 and 5 of P
  bool zero_admits_zero_ = true;
};

}  // namespace varnitel

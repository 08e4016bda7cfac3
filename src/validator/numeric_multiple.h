#pragma once
// Whether a number text is a multiple of a divisor, for the four divisor
// forms of "multipleOf": a small integral double, a double with a fraction,
// a big integer and a big fraction. Each test reads the instance by the
// cheapest exact reading first (64-bit integers, then the big readers) and
// through a double only where no exact reading exists.
//
// Zero is a multiple of every non-zero divisor; the signs play no part; a
// zero divisor admits no non-zero instance and is never divided by.

#include <string_view>  // std::string_view

#include "validator/numeric_big.h"

namespace varnitel {

/// Divisor held as an integral double (divisor texts up to 2^53).
///   multiple_of_integer_divisor("18446744073709551614", 2) == true
bool multiple_of_integer_divisor(std::string_view text, double divisor);

/// Divisor held as a double with a fraction (divisor texts beyond the exact
/// readers' exponent limits): decided exactly on the two doubles read as
/// decimal fractions.
bool multiple_of_fraction_divisor(std::string_view text, double divisor);

/// Divisor held as a big integer ("2.0", "1e2", 2^64).
bool multiple_of_big_integer_divisor(std::string_view text, const BigInteger& divisor);

/// Divisor held as a big fraction ("0.1" is 1/10, so "0.3" is a multiple).
bool multiple_of_big_fraction_divisor(std::string_view text, const BigFraction& divisor);

/// The quotient dividend / divisor is an integer: true for a zero dividend,
/// false for a zero divisor, true when either side or the quotient is
/// infinite or NaN.
bool is_integral_quotient(const BigFraction& dividend, const BigFraction& divisor);

}  // namespace varnitel

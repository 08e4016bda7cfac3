#pragma once
// A number text against a numeric limit: the orders behind "minimum",
// "maximum", "exclusiveMinimum" and "exclusiveMaximum" and the meta-schema
// checks of a minimum of 0.
//
// A limit is held in the form its schema text reads in: unsigned or signed
// 64-bit, double, big integer or big fraction. The instance text is read in
// place, each order trying its readings in a fixed sequence; integers are
// never turned into doubles to be compared (5 is not below the double
// limit 4.5 and 2^53 + 1 is above the double 2^53). Precision is lost only
// where a reading itself rounds: a text with a fraction or an exponent whose
// exact readers give up is taken as its nearest double. A text no reader
// takes (1e2000000) lies beyond every limit on the side of its sign.

#include <compare>      // std::weak_ordering
#include <cstdint>      // std::uint64_t, std::int64_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "validator/numeric_big.h"

namespace varnitel {

/// The instance text's order against a 64-bit or double limit: the unsigned
/// reading, then the signed one, then the finite double (an integral double
/// from 2^64 or at most -2^63 read exactly through `parse_big_integer`),
/// then the exact fraction of a text whose double overflows, else its sign.
std::weak_ordering order_against_u64(std::string_view text, std::uint64_t limit);
std::weak_ordering order_against_i64(std::string_view text, std::int64_t limit);
std::weak_ordering order_against_f64(std::string_view text, double limit);

/// The order against a big-integer limit: exact for integers of any size
/// and for fractions whose double overflows; a finite non-integer is
/// compared as its double with the limit's nearest double.
///   order_against_big_integer("1.8446744073709551617e19", 2^64) == greater
std::weak_ordering order_against_big_integer(std::string_view text, const BigInteger& limit);

/// The order against a big-fraction limit: exact for texts with a point or a
/// negative scale and for 64-bit digit texts; others as their nearest double
/// ("0.50000000000000000001" is above 1/2).
std::weak_ordering order_against_big_fraction(std::string_view text, const BigFraction& limit);

/// `value` against the double `limit`, when the limit is integral and within
/// the 64-bit ranges (or infinite); nothing otherwise.
std::optional<std::weak_ordering> compare_big_integer_with_f64(const BigInteger& value, double limit) noexcept;

/// The number is greater than the unsigned limit (the unsigned exclusive
/// minimum).  compare_number_with_limit("0.5", 0) == true, ("-0", 0) == false
inline bool compare_number_with_limit(std::string_view text, std::uint64_t limit) {
  return order_against_u64(text, limit) > 0;
}

inline bool number_at_least_u64(std::string_view text, std::uint64_t limit) { return order_against_u64(text, limit) >= 0; }
inline bool number_at_least_i64(std::string_view text, std::int64_t limit) { return order_against_i64(text, limit) >= 0; }
inline bool number_at_least_f64(std::string_view text, double limit) { return order_against_f64(text, limit) >= 0; }
inline bool number_at_most_u64(std::string_view text, std::uint64_t limit) { return order_against_u64(text, limit) <= 0; }
inline bool number_at_most_i64(std::string_view text, std::int64_t limit) { return order_against_i64(text, limit) <= 0; }
inline bool number_at_most_f64(std::string_view text, double limit) { return order_against_f64(text, limit) <= 0; }
inline bool number_greater_than_i64(std::string_view text, std::int64_t limit) { return order_against_i64(text, limit) > 0; }
inline bool number_greater_than_f64(std::string_view text, double limit) { return order_against_f64(text, limit) > 0; }
inline bool number_less_than_u64(std::string_view text, std::uint64_t limit) { return order_against_u64(text, limit) < 0; }
inline bool number_less_than_i64(std::string_view text, std::int64_t limit) { return order_against_i64(text, limit) < 0; }
inline bool number_less_than_f64(std::string_view text, double limit) { return order_against_f64(text, limit) < 0; }

/// Draft 4's exclusive minimum with a double limit: 64-bit digit texts are
/// compared exactly; every other text as its nearest double, so the integer
/// text 2^64 + 1 is not above the double 2^64 and 1e400 is above every
/// finite limit.
bool number_greater_than_f64_draft4(std::string_view text, double limit) noexcept;

}  // namespace varnitel

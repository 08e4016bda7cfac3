#pragma once
// A number text against a numeric limit: the orders behind "minimum",
// "maximum", "exclusiveMinimum" and "exclusiveMaximum" and the meta-schema
// checks of a minimum of 0.
//
// A limit is held in the form its schema text reads in: unsigned or signed
// 64-bit, big integer, big fraction, or, for a text beyond the exact
// readers' bounds, its normalised decimal (numeric/decimal.h); Draft 4's
// exclusive flags also hold doubles. The instance text is read in place,
// each order trying its readings in a fixed sequence; integers are never
// turned into doubles to be compared (5 is not below the double limit 4.5
// and 2^53 + 1 is above the double 2^53). Precision is lost only where a
// reading rounds a non-zero value to a non-zero double: a text with a
// fraction against a 64-bit or big-integer limit, or an integral text
// against a big fraction, is taken as its nearest double. A double of zero
// for digits that are not all zeros (1e-2000000), or an infinite one
// (1e2000000), is never taken: those texts are decided exactly, by sign,
// magnitude and digits.

#include <compare>      // std::weak_ordering
#include <cstdint>      // std::uint64_t, std::int64_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "validator/numeric/big.h"
#include "validator/numeric/decimal.h"

namespace varnitel {

/// A limit that `parse_big_integer` reads: its exact form and its nearest
/// double (which non-integral instances are compared with).
struct BigIntegerLimit {
  Decimal exact;
  double nearest = 0;
};

/// A limit that `parse_big_fraction` reads: its exact form and the
/// fraction (which integral texts beyond the 64-bit readings are compared
/// with as their nearest double).
struct BigFractionLimit {
  Decimal exact;
  BigFraction fraction;
};

/// The limit forms beyond 64 bits; nothing for a text that is no number.
std::optional<BigIntegerLimit> read_big_integer_limit(std::string_view text);
std::optional<BigFractionLimit> read_big_fraction_limit(std::string_view text);

/// The instance text's order against a 64-bit or double limit: the unsigned
/// reading, then the signed one, then the double: a finite non-zero double
/// as it is, except that an integral text from 2^64 or at most -2^63 is
/// compared exactly; a text whose double is zero or infinite though its
/// value is not, exactly (against an infinite limit, by its sign).
std::weak_ordering order_against_u64(std::string_view text, std::uint64_t limit);
std::weak_ordering order_against_i64(std::string_view text, std::int64_t limit);
std::weak_ordering order_against_f64(std::string_view text, double limit);

/// The order against a big-integer limit: exact for integral texts and for
/// texts whose double is zero or infinite; any other text is compared as
/// its double with the limit's nearest double.
///   order_against_big_integer("1.8446744073709551617e19", 2^64) == greater
std::weak_ordering order_against_big_integer(std::string_view text, const BigIntegerLimit& limit);

/// The order against a big-fraction limit: exact for the texts
/// `parse_big_fraction` reads, for 64-bit digit texts and for texts whose
/// double is zero or infinite; others as their nearest double
/// ("0.50000000000000000001" is above 1/2).
std::weak_ordering order_against_big_fraction(std::string_view text, const BigFractionLimit& limit);

/// The exact order against any limit in its decimal form.
std::weak_ordering order_against_decimal(std::string_view text, const DecimalView& limit);

/// `value` against the double `limit`, when the limit is integral and within
/// the 64-bit ranges (or infinite); nothing otherwise.
std::optional<std::weak_ordering> compare_big_integer_with_f64(const BigInteger& value, double limit) noexcept;

/// The number is greater than the unsigned limit (the unsigned exclusive
/// minimum).  compare_number_with_limit("0.5", 0) == true, ("-0", 0) == false,
/// ("1e-2000000", 0) == true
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
/// finite limit, except that a text whose double is zero though its value
/// is not is decided by its sign.
bool number_greater_than_f64_draft4(std::string_view text, double limit) noexcept;

/// Whether a double stands for the limit text it was read from: finite, and
/// zero only for a text whose digits are zeros. A limit whose double does
/// not is held in its decimal form.
bool double_is_faithful(std::string_view text, double value) noexcept;

}  // namespace varnitel

#pragma once
// A number text against a numeric limit: the orders behind "minimum",
// "maximum", "exclusiveMinimum" and "exclusiveMaximum" (Draft 4's flagged
// forms included) and the meta-schema checks of a minimum of 0.
//
// A limit is held unsigned or signed 64-bit when its text is plain digits,
// and in its normalised decimal form (numeric/decimal.h) otherwise. Every
// order is exact: no instance and no limit is ever taken as a double, so
// 1.00000000000000001 is above 1, 0.99999999999999999 below it and
// 1e-2000000 above 0. A plain digit text against a 64-bit limit is read in
// place as an integer; any other text is compared by sign, power of ten and
// digits, and nothing allocates.

#include <compare>      // std::weak_ordering
#include <cstdint>      // std::uint64_t, std::int64_t
#include <string_view>  // std::string_view

#include "validator/numeric/decimal.h"

namespace varnitel {

/// The instance text's order against a 64-bit limit: as an integer when
/// the text is plain digits within 64 bits, else by its decimal form; a
/// text that is no number lies beyond every limit on its sign's side.
///   order_against_u64("1.00000000000000001", 1) == greater
std::weak_ordering order_against_u64(std::string_view text, std::uint64_t limit) noexcept;
std::weak_ordering order_against_i64(std::string_view text, std::int64_t limit) noexcept;

/// The exact order against any limit in its decimal form.
std::weak_ordering order_against_decimal(std::string_view text, const DecimalView& limit) noexcept;

/// The order against a limit in whichever form a keyword holds it.
inline std::weak_ordering order_against_limit(std::string_view text, std::uint64_t limit) noexcept {
  return order_against_u64(text, limit);
}
inline std::weak_ordering order_against_limit(std::string_view text, std::int64_t limit) noexcept {
  return order_against_i64(text, limit);
}
inline std::weak_ordering order_against_limit(std::string_view text, const Decimal& limit) noexcept {
  return order_against_decimal(text, limit.view());
}

/// The number is greater than the unsigned limit (the unsigned exclusive
/// minimum).  compare_number_with_limit("0.5", 0) == true, ("-0", 0) == false,
/// ("1e-2000000", 0) == true
inline bool compare_number_with_limit(std::string_view text, std::uint64_t limit) noexcept {
  return order_against_u64(text, limit) > 0;
}

inline bool number_at_least_u64(std::string_view text, std::uint64_t limit) noexcept {
  return order_against_u64(text, limit) >= 0;
}

}  // namespace varnitel

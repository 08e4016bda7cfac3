#pragma once
// The normalised decimal form of a number text: a sign, the significant
// digits S (no leading or trailing zeros) and the power of ten of the last
// of them, so the value is sign × S × 10^exponent. "-12.50e3" is
// -, "125", 2; "0.0e7" is zero. Two texts denote one value exactly when
// their forms are equal, and the order of two values is decided by sign,
// then by the power of the first digit, then digit by digit. None of it
// builds a big number, however long the text or its exponent: reading a
// form is one pass over the text, and every decision is exact.
//
// A form is read in place (`DecimalView` points into the text); `Decimal`
// owns its text, for values held by compiled keywords.

#include <compare>      // std::weak_ordering
#include <cstdint>      // std::int8_t
#include <memory>       // std::shared_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

class ValueHasher;

/// Up to 18 digits (leading zeros aside) an exponent fits 64 bits without
/// an overflow check; a longer one is `wide`.
inline constexpr std::size_t kNarrowExponentDigits = 18;

/// The form of a number text, pointing into that text.
struct DecimalView {
  /// The significant digits, in two pieces when the point lies between
  /// them ("12.5": "12" and "5"); `tail` is empty otherwise.
  std::string_view head, tail;
  /// The power of ten of the last significant digit. When the written
  /// exponent does not fit 64 bits (`wide`), only the part that the digits
  /// and the point add to it; `written_exponent` then holds its text.
  __int128 exponent = 0;
  std::string_view written_exponent;  // sign and digits, only when wide
  std::int8_t sign = 0;               // -1, 1, or 0 for zero (no digits)
  bool wide = false;

  bool is_zero() const noexcept { return sign == 0; }
  std::size_t digit_count() const noexcept { return head.size() + tail.size(); }
  char digit(std::size_t i) const noexcept { return i < head.size() ? head[i] : tail[i - head.size()]; }
  /// The value is an integer: zero, or no significant digit below the units.
  bool is_integer() const noexcept;
};

/// The form of a decimal text: an optional "-", digits (leading zeros
/// allowed), optionally "." and digits, optionally "e" or "E", an optional
/// sign and digits (an exponent of any length). Nothing for anything else
/// ("+1", ".5", "1.", "1e", "").
std::optional<DecimalView> read_decimal(std::string_view text) noexcept;

/// Exact orders and equality of two forms.
std::weak_ordering compare_decimals(const DecimalView& a, const DecimalView& b) noexcept;
/// The order of |a| and |b|, for two non-zero forms.
std::weak_ordering compare_magnitudes(const DecimalView& a, const DecimalView& b) noexcept;
bool decimals_equal(const DecimalView& a, const DecimalView& b) noexcept;

/// The power of ten of the first significant digit, clamped to ±2^100 for
/// a wide exponent (beyond any that fits 64 bits, so still ordered right
/// against every form that is not wide). Zero has none; answers 0.
__int128 leading_power(const DecimalView& value) noexcept;

/// `exponent(a) - exponent(b)`, clamped to ±2^100.
__int128 exponent_difference(const DecimalView& a, const DecimalView& b) noexcept;

/// Feeds the form into `state`: equal values feed equal words.
void hash_decimal(const DecimalView& value, ValueHasher& state) noexcept;

/// A form that owns its text; copies share it.
class Decimal {
 public:
  /// Nothing when `read_decimal` refuses the text.
  static std::optional<Decimal> read(std::string_view text);
  const DecimalView& view() const noexcept { return view_; }
  std::string_view text() const noexcept { return *text_; }

 private:
  std::shared_ptr<const std::string> text_;
  DecimalView view_;
};

}  // namespace varnitel

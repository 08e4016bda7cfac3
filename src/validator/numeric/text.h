#pragma once
// The cheap readings of a JSON number text, which every numeric decision of
// the validator tries before it builds a big number: the unsigned and signed
// 64-bit digit forms, the finite double, and the split of a decimal text into
// its digits, point position and exponent that the exact readers share.
//
// All readers are total over arbitrary text: what they cannot read gives
// nothing, never a failure.

#include <cstdint>      // std::uint64_t, std::int64_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// The unsigned form: an optional "+", then decimal digits only, the value
/// within 64 bits unsigned. "1.0", "-0", "+" and "" have no unsigned form.
///   read_u64("18446744073709551615") == UINT64_MAX, read_u64("-1") == nullopt
std::optional<std::uint64_t> read_u64(std::string_view text) noexcept;

/// The signed form: an optional "+" or "-", then decimal digits only, the
/// value within 64 bits signed. read_i64("-0") == 0.
std::optional<std::int64_t> read_i64(std::string_view text) noexcept;

/// The nearest double of a JSON number text, when it is finite; nothing for
/// a magnitude beyond the double range (1e400) and for text that is not a
/// JSON number.
std::optional<double> read_finite_f64(std::string_view text) noexcept;

/// A decimal text taken apart without copying: an optional "-", integer
/// digits, optionally "." and fraction digits, optionally "e"/"E" with an
/// optional sign and exponent digits that fit 64 bits signed.
struct NumberTextParts {
  std::string_view integer_digits;
  std::string_view fraction_digits;  // empty without a point
  std::int64_t exponent = 0;         // 0 without an exponent
  bool negative = false;             // the text began with "-"
  bool has_exponent = false;

  /// The digit string D (integer digits, then fraction digits) has only "0"s.
  bool all_zero() const noexcept;
  /// D ends in at least `count` "0"s.
  bool ends_in_zeros(std::uint64_t count) const noexcept;
  std::size_t digit_count() const noexcept { return integer_digits.size() + fraction_digits.size(); }
};

/// Nothing for the empty text, a lone "-", a "+" sign, a point or an
/// exponent without digits, an exponent beyond 64 bits, or anything left
/// over. "1.", ".5" and "1e" do not split.
std::optional<NumberTextParts> split_number_parts(std::string_view text) noexcept;

/// The split with its digits copied out, as the exact readers describe it.
struct SplitNumber {
  std::string digits;                 // integer digits then fraction digits, no sign or point
  std::uint64_t fraction_digits = 0;  // how many of `digits` came after the point
  std::int64_t exponent = 0;          // as written; 0 without one
  bool negative = false;              // the text began with "-"
};

///   split_number_text("-12.50e3") == {"1250", 2, 3, true}
std::optional<SplitNumber> split_number_text(std::string_view text);

}  // namespace varnitel

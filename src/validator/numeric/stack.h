#pragma once
// The stack GMP takes. GMP keeps its temporaries on the stack up to about
// 32 KiB each, several at once: reading "1…(40,000 digits)…e-99000" into a
// fraction (mpz_set_str, then the gcd of mpq_canonicalize) takes about
// 155 KiB, dividing by a big divisor some 35 KiB (measured by painting a
// thread's stack). No margin covers that on a 128 KiB thread, so exact
// arithmetic on big numbers runs on a stack of its own where the caller's
// has less than `kBigNumberStack` left (support/stack_guard.h). Texts of at
// most 1,000 bytes with an exponent below 1,000 give GMP operands of at most
// a few thousand digits, which take under 12 KiB: the margin covers them.

#include <cstddef>      // std::size_t
#include <string_view>  // std::string_view

#include "support/stack_guard.h"
#include "validator/numeric/decimal.h"

namespace varnitel {

inline constexpr std::size_t kBigNumberStack = 256 * 1024 * kStackScale;

/// The digits of a number text's exponent, without its sign and leading
/// zeros; empty when it has none.
inline std::string_view exponent_digits(std::string_view text) noexcept {
  std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) return {};
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
  return exponent;
}

/// Whether exact arithmetic on the number `text` may give GMP big operands:
/// longer than 1,000 bytes, or an exponent of four digits or more.
inline bool is_big_number_text(std::string_view text) noexcept {
  return text.size() > 1000 || exponent_digits(text).size() > 3;
}

/// Whether the decimal form of `text` has a wide exponent, which comparing
/// it reads with GMP.
inline bool has_wide_exponent(std::string_view text) noexcept {
  return exponent_digits(text).size() > kNarrowExponentDigits;
}

/// Whether arithmetic with a big operand (`big`) must go on a stack of its
/// own (`on_own_stack`): the calling thread's is short for GMP.
inline bool number_stack_short(bool big) noexcept { return big && !stack_space_left(kBigNumberStack); }

}  // namespace varnitel

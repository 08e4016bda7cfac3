// A number text against a numeric limit. Each mixed comparison (an integer
// against a double, a 64-bit value against a big number) is exact: a double
// is split into its truncation and fraction rather than an integer being
// rounded to a double. The common case, a digit text against a 64-bit
// limit, reads the text in place and allocates nothing.
// Tested by tests/cpp/validator/validator_numeric_limit_test.cc.

#include "validator/numeric_limit.h"

#include <cmath>  // std::trunc, std::isnan, std::isinf

#include "json/number.h"
#include "validator/numeric_gmp.h"
#include "validator/numeric_text.h"

namespace varnitel {

namespace {

using std::weak_ordering;

// Orders a number text against a limit by trying readings in turn until one gives an answer. For
// 64-bit and double limits a shared template starts with the digit readings and picks the
// comparison by overload on the reading's and the limit's types; big limits have their own
// sequences, which start with the big readings. The sequence matters: a double reading may round,
// so it must come after the digit readings. Nothing is kept between calls.
constexpr double kTwo63 = 9223372036854775808.0;
// Both powers of two are exact doubles, whereas INT64_MAX and UINT64_MAX are not, so the upper
// range tests below exclude these bounds before casting to an integer.
constexpr double kTwo64 = 18446744073709551616.0;

weak_ordering reverse(weak_ordering order) noexcept { return 0 <=> order; }

weak_ordering from_partial(std::partial_ordering order) noexcept {
  if (order < 0) return weak_ordering::less;
  if (order > 0) return weak_ordering::greater;
  return weak_ordering::equivalent;  // equal, or a NaN that no limit text gives
}

// --- exact orders of 64-bit integers and doubles --------------------------

weak_ordering order_of(std::uint64_t v, std::uint64_t limit) noexcept { return v <=> limit; }
weak_ordering order_of(std::int64_t v, std::int64_t limit) noexcept { return v <=> limit; }
weak_ordering order_of(std::uint64_t v, std::int64_t limit) noexcept {
  // The sign is settled before the cast, which would turn a limit of -1 into 2^64 - 1.
  return limit < 0 ? weak_ordering::greater : v <=> static_cast<std::uint64_t>(limit);
}
weak_ordering order_of(std::int64_t v, std::uint64_t limit) noexcept {
  return v < 0 ? weak_ordering::less : static_cast<std::uint64_t>(v) <=> limit;
}

// The range checks come first because casting an out-of-range double to an integer is undefined.
// Then the truncated limit decides, and only on a tie its fraction: 5 against 4.5 compares 5 with
// 4 and is greater, while 4 ties with 4 and is less because 4.5 lies above its truncation.
weak_ordering order_of(std::uint64_t v, double limit) noexcept {
  if (std::isnan(limit)) return weak_ordering::equivalent;
  if (limit < 0) return weak_ordering::greater;
  if (limit >= kTwo64) return weak_ordering::less;
  double whole = std::trunc(limit);
  auto t = static_cast<std::uint64_t>(whole);
  if (v != t) return v <=> t;
  return limit > whole ? weak_ordering::less : weak_ordering::equivalent;
}

weak_ordering order_of(std::int64_t v, double limit) noexcept {
  if (std::isnan(limit)) return weak_ordering::equivalent;
  if (limit < -kTwo63) return weak_ordering::greater;
  if (limit >= kTwo63) return weak_ordering::less;
  double whole = std::trunc(limit);
  auto t = static_cast<std::int64_t>(whole);
  if (v != t) return v <=> t;
  // Truncation goes toward zero, so a negative limit can lie below its whole part: -4 against -4.5
  // ties at -4, and -4 > -4.5 makes the value greater.
  return from_partial(whole <=> limit);
}

weak_ordering order_of(double d, std::uint64_t limit) noexcept { return reverse(order_of(limit, d)); }
weak_ordering order_of(double d, std::int64_t limit) noexcept { return reverse(order_of(limit, d)); }
weak_ordering order_of(double d, double limit) noexcept { return from_partial(d <=> limit); }

std::optional<weak_ordering> order_of(const BigInteger& big, std::uint64_t limit) noexcept { return big <=> limit; }
std::optional<weak_ordering> order_of(const BigInteger& big, std::int64_t limit) noexcept { return big <=> limit; }
// Gives nothing for a double limit that is NaN, fractional or finite outside the 64-bit ranges;
// the caller then falls back to the double order.
std::optional<weak_ordering> order_of(const BigInteger& big, double limit) noexcept {
  return compare_big_integer_with_f64(big, limit);
}

BigFraction fraction_of(std::uint64_t limit) { return big_fraction_from_u64(limit); }
BigFraction fraction_of(std::int64_t limit) { return big_fraction_from_i64(limit); }
BigFraction fraction_of(double limit) { return big_fraction_from_f64(limit); }

// A text that no reading takes lies beyond every limit on its sign's side.
weak_ordering order_by_sign(std::string_view text) noexcept {
  return !text.empty() && text[0] == '-' ? weak_ordering::less : weak_ordering::greater;
}

template <class Limit>
weak_ordering order_against(std::string_view text, Limit limit) {
  if (auto u = read_u64(text)) return order_of(*u, limit);
  if (auto s = read_i64(text)) return order_of(*s, limit);
  if (auto d = read_finite_f64(text)) {
    // At these magnitudes a double can hide a difference from the limit. "-9223372036854775809"
    // rounds to -2^63 and would tie with INT64_MIN, but its big-integer reading is less.
    if (*d <= -kTwo63 || *d >= kTwo64) {
      if (auto big = parse_big_integer(text))
        if (auto order = order_of(*big, limit)) return *order;
    }
    return order_of(*d, limit);
  }
  // Reached only when the text has no finite double, so the costlier fraction is not built for
  // ordinary decimals.
  if (auto fraction = parse_big_fraction(text)) return compare_big_fractions(*fraction, fraction_of(limit));
  return order_by_sign(text);
}

// An integer (sign and magnitude) against a fraction, without building one.
weak_ordering order_integer_with_fraction(bool negative, std::uint64_t magnitude, const BigFraction& limit) {
  if (limit.kind() == BigFraction::Kind::NaN) return weak_ordering::greater;
  if (limit.kind() == BigFraction::Kind::Infinity) return limit.is_negative() ? weak_ordering::greater : weak_ordering::less;
  int value_sign = magnitude == 0 ? 0 : negative ? -1 : 1;
  int limit_sign = limit.is_zero() ? 0 : limit.is_negative() ? -1 : 1;
  // Different signs settle the order. Past this point both sides share a sign, so magnitudes are
  // enough.
  if (value_sign != limit_sign) return value_sign <=> limit_sign;
  if (value_sign == 0) return weak_ordering::equivalent;
  // GMP compares the limit with the value, hence the negation. The fraction's sign is held apart
  // from its GMP magnitude: for -3 against -7/2, 7/2 exceeds 3, so the magnitude order is less,
  // and the reversal below makes -3 the greater.
  int c = -mpq_cmp_ui(gmp(limit), magnitude, 1);  // |value| against |limit|
  weak_ordering by_magnitude = c <=> 0;
  return negative ? reverse(by_magnitude) : by_magnitude;
}

}  // namespace

weak_ordering order_against_u64(std::string_view text, std::uint64_t limit) { return order_against(text, limit); }
weak_ordering order_against_i64(std::string_view text, std::int64_t limit) { return order_against(text, limit); }
weak_ordering order_against_f64(std::string_view text, double limit) { return order_against(text, limit); }

std::optional<weak_ordering> compare_big_integer_with_f64(const BigInteger& value, double limit) noexcept {
  // Infinity is answered before the integrality test, because truncating it returns it unchanged
  // and it would pass as integral.
  if (std::isinf(limit)) return limit > 0 ? weak_ordering::less : weak_ordering::greater;
  if (std::isnan(limit) || limit != std::trunc(limit)) return std::nullopt;
  // The limit is integral and in range here, so the cast loses nothing.
  if (limit >= -kTwo63 && limit < kTwo63) return value <=> static_cast<std::int64_t>(limit);
  if (limit >= kTwo63 && limit < kTwo64) return value <=> static_cast<std::uint64_t>(limit);
  return std::nullopt;
}

weak_ordering order_against_big_integer(std::string_view text, const BigInteger& limit) {
  // A 64-bit digit text is refused by this reader and falls through to the two digit readings
  // below.
  if (auto big = parse_big_integer(text)) return *big <=> limit;
  if (auto u = read_u64(text)) return reverse(limit <=> *u);
  if (auto s = read_i64(text)) return reverse(limit <=> *s);
  if (auto d = read_finite_f64(text)) return from_partial(*d <=> limit.to_double());
  if (auto fraction = parse_big_fraction(text))
    return compare_big_fractions(*fraction, big_fraction_from_big_integer(limit));
  return order_by_sign(text);
}

weak_ordering order_against_big_fraction(std::string_view text, const BigFraction& limit) {
  if (auto fraction = parse_big_fraction(text)) return compare_big_fractions(*fraction, limit);
  if (auto u = read_u64(text)) return order_integer_with_fraction(false, *u, limit);
  if (auto s = read_i64(text)) {
    // Negating as unsigned keeps INT64_MIN defined: its magnitude comes out as 2^63, which a
    // signed negation could not hold.
    std::uint64_t magnitude = *s < 0 ? 0 - static_cast<std::uint64_t>(*s) : static_cast<std::uint64_t>(*s);
    return order_integer_with_fraction(*s < 0, magnitude, limit);
  }
  if (auto d = read_finite_f64(text)) return compare_big_fractions(big_fraction_from_f64(*d), limit);
  return order_by_sign(text);
}

bool number_greater_than_f64_draft4(std::string_view text, double limit) noexcept {
  if (std::isnan(limit)) return false;
  if (auto u = read_u64(text)) {
    if (limit >= kTwo64) return false;
    if (limit < 0) return true;
    // The limit is not negative here, so its truncation never exceeds it and a tie is not greater:
    // 4 is not above 4.5, but 5 is.
    return *u > static_cast<std::uint64_t>(std::trunc(limit));
  }
  if (auto s = read_i64(text)) {
    if (limit >= kTwo63) return false;
    if (limit < -kTwo63) return true;
    auto t = static_cast<std::int64_t>(std::trunc(limit));
    // With a negative limit a tie can still be greater: -4 against -4.5 ties at -4, and the
    // truncation lies above the limit.
    return *s > t || (*s == t && std::trunc(limit) > limit);
  }
  auto x = parse_number_as_double(text);
  // A text without a double reading is reported as not greater.
  return x && *x > limit;
}

}  // namespace varnitel

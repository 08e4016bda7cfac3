// A number text against a numeric limit. Each mixed comparison (an integer
// against a double, a 64-bit value against a big number) is exact: a double
// is split into its truncation and fraction rather than an integer being
// rounded to a double, and big values are compared in their decimal forms,
// which decide numbers of far apart magnitudes at once and build no big
// number at all. The common case, a digit text against a 64-bit limit,
// reads the text in place and allocates nothing.
// Tested by tests/cpp/validator/numeric/validator_numeric_limit_test.cc.

#include "validator/numeric/limit.h"

#include <charconv>  // std::to_chars
#include <cmath>     // std::trunc, std::isnan, std::isinf

#include "json/number.h"
#include "validator/numeric/text.h"

namespace varnitel {

namespace {

using std::weak_ordering;

constexpr double kTwo63 = 9223372036854775808.0;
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
  return limit < 0 ? weak_ordering::greater : v <=> static_cast<std::uint64_t>(limit);
}
weak_ordering order_of(std::int64_t v, std::uint64_t limit) noexcept {
  return v < 0 ? weak_ordering::less : static_cast<std::uint64_t>(v) <=> limit;
}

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
  return from_partial(whole <=> limit);
}

weak_ordering order_of(double d, std::uint64_t limit) noexcept { return reverse(order_of(limit, d)); }
weak_ordering order_of(double d, std::int64_t limit) noexcept { return reverse(order_of(limit, d)); }
weak_ordering order_of(double d, double limit) noexcept { return from_partial(d <=> limit); }

// A text that no reading takes lies beyond every limit on its sign's side.
weak_ordering order_by_sign(std::string_view text) noexcept {
  return !text.empty() && text[0] == '-' ? weak_ordering::less : weak_ordering::greater;
}

// Whether the digits before any exponent are all zeros.
bool digits_all_zero(std::string_view text) noexcept {
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

// A non-zero value whose double is zero lies nearer zero than every
// non-zero double, so against a finite limit its sign and the limit's
// decide.
template <class Limit>
weak_ordering order_tiny(bool negative, Limit limit) noexcept {
  if (limit == 0) return negative ? weak_ordering::less : weak_ordering::greater;
  return limit > 0 ? weak_ordering::less : weak_ordering::greater;
}

template <class Integer>
weak_ordering exact_order(const DecimalView& value, Integer limit) noexcept {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, limit).ptr;
  return compare_decimals(value, *read_decimal(std::string_view(buffer, static_cast<std::size_t>(end - buffer))));
}

std::optional<weak_ordering> exact_order(const DecimalView& value, double limit) noexcept {
  if (std::isinf(limit)) return limit > 0 ? weak_ordering::less : weak_ordering::greater;
  if (std::isnan(limit) || limit != std::trunc(limit)) return std::nullopt;
  if (limit >= -kTwo63 && limit < kTwo63) return exact_order(value, static_cast<std::int64_t>(limit));
  if (limit >= kTwo63 && limit < kTwo64) return exact_order(value, static_cast<std::uint64_t>(limit));
  return std::nullopt;
}

template <class Limit>
weak_ordering order_against(std::string_view text, Limit limit) {
  if (auto u = read_u64(text)) return order_of(*u, limit);
  if (auto s = read_i64(text)) return order_of(*s, limit);
  auto d = parse_number_as_double(text);
  if (!d || std::isinf(*d)) return order_by_sign(text);
  if (*d == 0 && !digits_all_zero(text)) return order_tiny(text[0] == '-', limit);
  if (*d <= -kTwo63 || *d >= kTwo64) {
    if (auto value = read_decimal(text); value && value->is_integer())
      if (std::optional<weak_ordering> order = exact_order(*value, limit)) return *order;
  }
  return order_of(*d, limit);
}

// The nearest double of a text, when it is finite and not zero: the
// reading that the rounding paths may take.
std::optional<double> nonzero_double(std::string_view text) noexcept {
  auto d = parse_number_as_double(text);
  if (!d || !std::isfinite(*d) || *d == 0) return std::nullopt;
  return d;
}

}  // namespace

std::optional<BigIntegerLimit> read_big_integer_limit(std::string_view text) {
  if (!has_big_integer_reading(text)) return std::nullopt;
  auto exact = Decimal::read(text);
  auto nearest = parse_number_as_double(text);
  if (!exact || !nearest) return std::nullopt;
  return BigIntegerLimit{std::move(*exact), *nearest};
}

std::optional<BigFractionLimit> read_big_fraction_limit(std::string_view text) {
  auto fraction = parse_big_fraction(text);
  auto exact = Decimal::read(text);
  if (!fraction || !exact) return std::nullopt;
  return BigFractionLimit{std::move(*exact), std::move(*fraction)};
}

weak_ordering order_against_u64(std::string_view text, std::uint64_t limit) { return order_against(text, limit); }
weak_ordering order_against_i64(std::string_view text, std::int64_t limit) { return order_against(text, limit); }
weak_ordering order_against_f64(std::string_view text, double limit) { return order_against(text, limit); }

std::optional<weak_ordering> compare_big_integer_with_f64(const BigInteger& value, double limit) noexcept {
  if (std::isinf(limit)) return limit > 0 ? weak_ordering::less : weak_ordering::greater;
  if (std::isnan(limit) || limit != std::trunc(limit)) return std::nullopt;
  if (limit >= -kTwo63 && limit < kTwo63) return value <=> static_cast<std::int64_t>(limit);
  if (limit >= kTwo63 && limit < kTwo64) return value <=> static_cast<std::uint64_t>(limit);
  return std::nullopt;
}

weak_ordering order_against_big_integer(std::string_view text, const BigIntegerLimit& limit) {
  auto value = read_decimal(text);
  if (!value) return order_by_sign(text);
  if (!value->is_integer())
    if (auto d = nonzero_double(text)) return from_partial(*d <=> limit.nearest);
  return compare_decimals(*value, limit.exact.view());
}

weak_ordering order_against_big_fraction(std::string_view text, const BigFractionLimit& limit) {
  auto value = read_decimal(text);
  if (!value) return order_by_sign(text);
  if (!read_u64(text) && !read_i64(text) && !has_big_fraction_reading(text))
    if (auto d = nonzero_double(text)) return compare_big_fractions(big_fraction_from_f64(*d), limit.fraction);
  return compare_decimals(*value, limit.exact.view());
}

weak_ordering order_against_decimal(std::string_view text, const DecimalView& limit) {
  auto value = read_decimal(text);
  if (!value) return order_by_sign(text);
  return compare_decimals(*value, limit);
}

bool number_greater_than_f64_draft4(std::string_view text, double limit) noexcept {
  if (std::isnan(limit)) return false;
  if (auto u = read_u64(text)) {
    if (limit >= kTwo64) return false;
    if (limit < 0) return true;
    return *u > static_cast<std::uint64_t>(std::trunc(limit));
  }
  if (auto s = read_i64(text)) {
    if (limit >= kTwo63) return false;
    if (limit < -kTwo63) return true;
    auto t = static_cast<std::int64_t>(std::trunc(limit));
    return *s > t || (*s == t && std::trunc(limit) > limit);
  }
  auto x = parse_number_as_double(text);
  if (!x) return false;
  if (*x == 0 && !digits_all_zero(text)) return order_tiny(text[0] == '-', limit) > 0;
  return *x > limit;
}

bool double_is_faithful(std::string_view text, double value) noexcept {
  return std::isfinite(value) && (value != 0 || digits_all_zero(text));
}

}  // namespace varnitel

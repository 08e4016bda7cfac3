// A number text against a numeric limit. Plain digit texts within 64 bits
// meet a 64-bit limit as integers, the common case read in place; every
// other text meets the limit in decimal form, whose order needs no big
// number and no double, so a long fraction just beside an integral limit
// is still told from it. The limit's decimal form is written into a
// buffer on the stack: nothing allocates.
// Tested by tests/cpp/validator/numeric/validator_numeric_limit_test.cc.

#include "validator/numeric/limit.h"

#include <charconv>  // std::to_chars

#include "validator/numeric/text.h"

namespace varnitel {

namespace {

using std::weak_ordering;

weak_ordering order_of(std::uint64_t v, std::int64_t limit) noexcept {
  return limit < 0 ? weak_ordering::greater : v <=> static_cast<std::uint64_t>(limit);
}
weak_ordering order_of(std::int64_t v, std::uint64_t limit) noexcept {
  return v < 0 ? weak_ordering::less : static_cast<std::uint64_t>(v) <=> limit;
}
weak_ordering order_of(std::uint64_t v, std::uint64_t limit) noexcept { return v <=> limit; }
weak_ordering order_of(std::int64_t v, std::int64_t limit) noexcept { return v <=> limit; }

// A text that no reading takes lies beyond every limit on its sign's side.
weak_ordering order_by_sign(std::string_view text) noexcept {
  return !text.empty() && text[0] == '-' ? weak_ordering::less : weak_ordering::greater;
}

template <class Integer>
weak_ordering order_against_integer(std::string_view text, Integer limit) noexcept {
  if (auto u = read_u64(text)) return order_of(*u, limit);
  if (auto s = read_i64(text)) return order_of(*s, limit);
  auto value = read_decimal(text);
  if (!value) return order_by_sign(text);
  char buffer[24];  // 20 digits and a sign
  auto end = std::to_chars(buffer, buffer + sizeof buffer, limit).ptr;
  // The digits of an integer always read.
  return compare_decimals(*value, *read_decimal(std::string_view(buffer, static_cast<std::size_t>(end - buffer))));
}

}  // namespace

weak_ordering order_against_u64(std::string_view text, std::uint64_t limit) noexcept {
  return order_against_integer(text, limit);
}
weak_ordering order_against_i64(std::string_view text, std::int64_t limit) noexcept {
  return order_against_integer(text, limit);
}

weak_ordering order_against_decimal(std::string_view text, const DecimalView& limit) noexcept {
  auto value = read_decimal(text);
  if (!value) return order_by_sign(text);
  return compare_decimals(*value, limit);
}

}  // namespace varnitel

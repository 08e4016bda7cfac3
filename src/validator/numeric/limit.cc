// A number text against a numeric limit. Plain digit texts within 64 bits
// meet a 64-bit limit as integers, the common case read in place; every
// other text meets the limit in decimal form, whose order needs no big
// number and no double, so a long fraction just beside an integral limit
// is still told from it. The limit's decimal form is written into a
// buffer on the stack: nothing allocates. Only a wide exponent brings in
// GMP, and with it the question of stack space, so that is asked once the
// text has been read rather than by a scan of every text up front.
// Tested by tests/cpp/validator/numeric/validator_numeric_limit_test.cc.

#include "validator/numeric/limit.h"

#include <charconv>  // std::to_chars

#include "validator/numeric/stack.h"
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

weak_ordering compare_on_enough_stack(const DecimalView& value, const DecimalView& limit) noexcept {
  if (number_stack_short(value.wide || limit.wide))
    return on_own_stack([&] { return compare_decimals(value, limit); });
  return compare_decimals(value, limit);
}

template <class Integer>
weak_ordering order_against_integer(std::string_view text, Integer limit) noexcept {
  if (auto u = read_u64(text)) return order_of(*u, limit);
  if (auto s = read_i64(text)) return order_of(*s, limit);
  auto value = read_decimal(text);
  if (!value) return order_by_sign(text);
  if (limit == 0) return compare_on_enough_stack(*value, DecimalView{});
  // The limit's form: its digits without trailing zeros, and their count.
  char buffer[24];  // 20 digits and a sign
  const char* first = buffer;
  const char* written = std::to_chars(buffer, buffer + sizeof buffer, limit).ptr;
  const char* last = written;
  while (last[-1] == '0') --last;
  DecimalView form;
  form.sign = 1;
  if (*first == '-') {
    form.sign = -1;
    ++first;
  }
  form.head = std::string_view(first, static_cast<std::size_t>(last - first));
  form.exponent = written - last;
  return compare_on_enough_stack(*value, form);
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
  return compare_on_enough_stack(*value, limit);
}

}  // namespace varnitel

// Two number texts, separated by the first line break: every reader, order
// and multipleOf test answers without failing; equality is symmetric,
// reflexive and agrees with the decimal order and with the hash; a 64-bit
// limit orders a text as the limit's decimal form does; and where
// both texts have exact big-number readings of moderate size, the decimal
// order, the integer test and multipleOf agree with big-fraction arithmetic.
#include <cstdint>
#include <cstdlib>

#include "json/number.h"
#include "validator/numeric/decimal.h"
#include "validator/numeric/limit.h"
#include "validator/numeric/multiple.h"
#include "validator/numeric/text.h"
#include "validator/types.h"
#include "validator/value/equal.h"
#include "validator/value/hash.h"

using namespace varnitel;

namespace {

std::uint64_t hash_of(std::string_view text, HashKey key) {
  ValueHasher state(key);
  hash_json_value(Json::number(text), state);
  return state.finish();
}

// The exact value as a fraction, for texts whose digits and exponent are
// small enough to build one quickly.
std::optional<BigFraction> exact_fraction(std::string_view text) {
  auto parts = split_number_parts(text);
  if (!parts || parts->exponent > 3000 || parts->exponent < -3000 || parts->digit_count() > 3000) return std::nullopt;
  if (auto u = read_u64(text)) return big_fraction_from_u64(*u);
  if (auto s = read_i64(text)) return big_fraction_from_i64(*s);
  if (auto fraction = parse_big_fraction(text)) return fraction;
  if (auto integer = parse_big_integer(text)) return big_fraction_from_big_integer(std::move(*integer));
  return std::nullopt;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\n');
  std::string_view a = input.substr(0, cut);
  std::string_view b = cut == std::string_view::npos ? a : input.substr(cut + 1);

  (void)order_against_u64(a, 5);
  (void)order_against_i64(a, -5);
  (void)is_integer_text(a);
  (void)is_integer_text_draft4(a);
  if (auto divisor = MultipleOfDivisor::read(b)) (void)divisor->admits(a);

  if (!is_json_number_text(a) || !is_json_number_text(b)) return 0;
  auto x = read_decimal(a), y = read_decimal(b);
  check(x && y);
  bool equal = numbers_equal(a, b);
  check(equal == numbers_equal(b, a) && numbers_equal(a, a));
  std::weak_ordering order = compare_decimals(*x, *y);
  check((order == 0) == equal && compare_decimals(*y, *x) == (0 <=> order));
  check(order_against_decimal(a, *y) == order);
  if (auto u = read_u64(b)) check(order_against_u64(a, *u) == order);
  if (auto s = read_i64(b)) check(order_against_i64(a, *s) == order);
  if (equal) {
    HashKey key = fresh_hash_key();
    check(hash_of(a, key) == hash_of(b, key));
  }

  auto fa = exact_fraction(a), fb = exact_fraction(b);
  if (!fa || !fb) return 0;
  check(compare_big_fractions(*fa, *fb) == order);
  check(is_integer_text(a) == fa->is_integer());
  auto divisor = MultipleOfDivisor::read(b);
  check(divisor.has_value());
  bool multiple;
  if (fb->is_zero())
    multiple = fa->is_zero() && !read_i64(b);
  else
    multiple = fa->is_zero() || big_ratio_div(*fa, *fb).is_integer();
  check(divisor->admits(a) == multiple);
  return 0;
}

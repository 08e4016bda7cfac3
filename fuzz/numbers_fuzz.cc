// Two number texts, separated by the first line break: every reader, order
// and multipleOf test answers without failing; equality is symmetric,
// reflexive and agrees with the exact orders and with the hash.
#include <cstdint>
#include <cstdlib>

#include "json/number.h"
#include "validator/numeric_limit.h"
#include "validator/numeric_multiple.h"
#include "validator/numeric_text.h"
#include "validator/value_equal.h"
#include "validator/value_hash.h"

using namespace varnitel;

namespace {

std::uint64_t hash_of(std::string_view text, HashKey key) {
  ValueHasher state(key);
  hash_json_value(Json::number(text), state);
  return state.finish();
}

// Readings that the orders against a big limit take exactly.
bool machine_integer(std::string_view text) { return read_u64(text) || read_i64(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\n');
  std::string_view a = input.substr(0, cut);
  std::string_view b = cut == std::string_view::npos ? a : input.substr(cut + 1);

  (void)order_against_u64(a, 5);
  (void)order_against_i64(a, -5);
  (void)order_against_f64(a, 2.5);
  (void)number_greater_than_f64_draft4(a, -2.5);
  (void)multiple_of_integer_divisor(a, 3);
  (void)multiple_of_fraction_divisor(a, 0.25);
  auto big = parse_big_integer(b);
  auto fraction = parse_big_fraction(b);
  if (big) {
    (void)multiple_of_big_integer_divisor(a, *big);
    (void)order_against_big_integer(a, *big);
  }
  if (fraction) {
    (void)multiple_of_big_fraction_divisor(a, *fraction);
    (void)order_against_big_fraction(a, *fraction);
  }

  if (!is_json_number_text(a) || !is_json_number_text(b)) return 0;
  bool equal = numbers_equal(a, b);
  if (equal != numbers_equal(b, a) || !numbers_equal(a, a)) std::abort();
  if (equal) {
    HashKey key = fresh_hash_key();
    if (hash_of(a, key) != hash_of(b, key)) std::abort();
  }
  bool integer = machine_integer(a);
  if (fraction && (integer || parse_big_fraction(a)) && equal != (order_against_big_fraction(a, *fraction) == 0))
    std::abort();
  if (big && (integer || parse_big_integer(a)) && equal != (order_against_big_integer(a, *big) == 0)) std::abort();
  return 0;
}

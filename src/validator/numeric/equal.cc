// Equality of two number texts by value: two texts are equal exactly when
// their normalised decimal forms are (numeric/decimal.h), which is decided
// on the texts in place, without big numbers, for texts of any length and
// any exponent: 1e-2000000 is not 0, and 1e2000000 equals 10e1999999.
// Tested by tests/cpp/validator/validator_value_equal_test.cc.

#include "json/number.h"
#include "support/panic.h"
#include "validator/numeric/big.h"
#include "validator/numeric/decimal.h"
#include "validator/numeric/text.h"
#include "validator/value/equal.h"

namespace varnitel {

namespace {

bool has_any_reading(std::string_view text) noexcept {
  return read_u64(text) || read_i64(text) || has_big_integer_reading(text) || has_big_fraction_reading(text) ||
         parse_number_as_double(text);
}

}  // namespace

bool numbers_equal(std::string_view left, std::string_view right) {
  if (left == right) return true;
  if (auto a = read_i64(left)) {
    if (auto b = read_i64(right)) return *a == *b;
  }
  auto a = read_decimal(left), b = read_decimal(right);
  if (a && b) return decimals_equal(*a, *b);
  // An exact left side against a right side that is no number at all is a
  // caller's fault.
  if (!b && !read_u64(left) && !read_i64(left) &&
      (has_big_integer_reading(left) || has_big_fraction_reading(left)) && !has_any_reading(right))
    panic("Right is not parseable as any numeric type - should not happen for valid JSON numbers");
  return false;
}

}  // namespace varnitel

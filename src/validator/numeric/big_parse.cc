// The two exact readers of number texts. Both give up at once, without
// allocating, on the signed 64-bit digit texts the integer paths carry, and
// both bound the work an exponent can cause: at most 1,000,000 appended
// zeros, no exponent below -1,000,000, and fewer than 2^32 decimal places.
// Tested by tests/cpp/validator/numeric/validator_numeric_big_test.cc.

#include "validator/numeric/gmp.h"
#include "validator/numeric/text.h"

namespace varnitel {

namespace {

constexpr std::int64_t kMaxAppendedZeros = 1000000;
constexpr std::int64_t kMinExponent = -1000000;
constexpr std::uint64_t kMaxDecimalPlaces = 4294967295;  // 2^32 - 1
constexpr std::int64_t kSmallIntegerBound = 9007199254740992;  // 2^53

bool has_point_or_exponent(std::string_view text) noexcept {
  return text.find_first_of(".eE") != std::string_view::npos;
}

// Reads decimal digits (any number, leading zeros allowed) into `out`.
void set_digits(mpz_ptr out, std::string_view digits) {
  // Text that is empty or all zeros finds no significant digit and is set to zero here, because
  // mpz_set_str rejects an empty string.
  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    mpz_set_ui(out, 0);
    return;
  }
  std::string text(digits.substr(first));  // mpz_set_str wants a terminated text
  mpz_set_str(out, text.c_str(), 10);
}

// Joins the digits on both sides of the point and cuts `dropped` of them from the end. `dropped`
// must not exceed the digit count, or the unsigned subtraction wraps.
void set_digits(mpz_ptr out, const NumberTextParts& parts, std::size_t dropped) {
  std::string digits;
  digits.reserve(parts.digit_count() - dropped);
  digits.append(parts.integer_digits);
  digits.append(parts.fraction_digits);
  digits.resize(digits.size() - dropped);
  set_digits(out, digits);
}

// Exponent minus decimal places, without overflow.
__int128 scale_of(const NumberTextParts& parts) noexcept {
  // The value is all digits read as one integer, times ten to this scale: "1.25e1" is 125 with
  // scale 1 - 2 = -1.
  return static_cast<__int128>(parts.exponent) - static_cast<__int128>(parts.fraction_digits.size());
}

}  // namespace

bool has_big_integer_reading(std::string_view text) noexcept {
  if (auto small = read_i64(text); small && *small >= -kSmallIntegerBound && *small <= kSmallIntegerBound)
    return false;
  if (!has_point_or_exponent(text)) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  }
  auto parts = split_number_parts(text);
  if (!parts) return false;
  __int128 scale = scale_of(*parts);
  // This cap stands before the zero test, so a zero with a larger scale is refused as well.
  if (scale > kMaxAppendedZeros) return false;
  if (scale >= 0 || parts->all_zero()) return true;
  // A negative scale leaves an integer only if the digits it cuts off are zeros: "1.50e1" cuts one
  // from 150 and gives 15, while "1.55e1" would lose a 5.
  return parts->exponent >= kMinExponent && parts->ends_in_zeros(static_cast<std::uint64_t>(-scale));
}

std::optional<BigInteger> parse_big_integer(std::string_view text) {
  // Success here guarantees that the text is not empty, that the split below yields parts, and
  // that a positive scale is small enough for the cast to unsigned long.
  if (!has_big_integer_reading(text)) return std::nullopt;
  BigInteger out;
  if (!has_point_or_exponent(text)) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    set_digits(gmp(out), digits);
    if (text[0] == '-') mpz_neg(gmp(out), gmp(out));
    return out;
  }
  auto parts = split_number_parts(text);
  __int128 scale = scale_of(*parts);
  if (scale >= 0) {
    set_digits(gmp(out), *parts, 0);
    // Zero skips the power, which could otherwise be a number of a million digits built for
    // nothing.
    if (scale > 0 && mpz_sgn(gmp(out)) != 0) {
      mpz_t power;
      mpz_init(power);
      // For "1.5e3" the digits are 15 and the scale is 2, so 15 is multiplied by 100.
      mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(scale));
      mpz_mul(gmp(out), gmp(out), power);
      mpz_clear(power);
    }
  } else {
    // Zero must leave before digits are dropped: "0e-5" has one digit but a scale of -5.
    if (parts->all_zero()) return out;
    set_digits(gmp(out), *parts, static_cast<std::size_t>(-scale));
  }
  if (parts->negative) mpz_neg(gmp(out), gmp(out));
  return out;
}

bool has_big_fraction_reading(std::string_view text) noexcept {
  if (read_i64(text) || !has_point_or_exponent(text)) return false;
  auto parts = split_number_parts(text);
  if (!parts) return false;
  // Without an exponent there must be a point, so "2.0" is accepted although its value is
  // integral.
  if (!parts->has_exponent) return true;
  __int128 scale = scale_of(*parts);
  // The test looks at the scale, not the value: "1.50e1" has scale -1 and passes, so both readers
  // accept it.
  return scale < 0 && parts->exponent >= kMinExponent && -scale <= static_cast<__int128>(kMaxDecimalPlaces);
}

std::optional<BigFraction> parse_big_fraction(std::string_view text) {
  if (!has_big_fraction_reading(text)) return std::nullopt;
  auto parts = split_number_parts(text);
  // For "1.25e1" this is 1 place, giving 125/10, which reduces to 25/2.
  std::uint64_t places = parts->has_exponent ? static_cast<std::uint64_t>(-scale_of(*parts)) : parts->fraction_digits.size();
  BigFraction out;
  mpq_ptr q = gmp(out);
  set_digits(mpq_numref(q), *parts, 0);
  mpz_ui_pow_ui(mpq_denref(q), 10, places);
  // Comparison, division and `is_integer` need lowest terms, and a power of ten often shares
  // factors with the digits.
  mpq_canonicalize(q);
  // The flag is set for zero too, so "-0.0" becomes -0/1.
  BigNumberAccess::set_negative(out, parts->negative);
  return out;
}

}  // namespace varnitel

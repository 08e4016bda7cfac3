// The JSON type vocabulary and the integer tests.
//
// The integer tests never build a big number: whether the exact reading of a
// decimal text (as the big-number readers take it) is an
// integer depends only on its digit string and scale, so the digits are
// inspected in place. Tested by tests/cpp/lumvex/validator_types_test.cc.

#include "validator/types.h"

#include <cmath>    // std::trunc, std::isfinite
#include <cstdint>  // std::uint64_t, std::int64_t

#include "json/number.h"
#include "support/panic.h"

namespace varnitel {

namespace {

constexpr std::string_view kTypeNames[] = {"null", "boolean", "integer", "number", "string", "array", "object"};

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An optional "+", then digits whose value fits 64 bits unsigned.
bool parse_u64(std::string_view text) noexcept {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '+') ++i;
  if (i == text.size()) return false;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
    unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// An optional "+" or "-", then digits whose value fits 64 bits signed.
bool parse_i64(std::string_view text) noexcept {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
    unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// A decimal text with a point or an exponent, split as the exact big-number
// readers split it: an optional "-", integer digits, optionally "." and
// fraction digits, optionally "e"/"E", an optional sign and exponent digits
// that fit a signed 64-bit integer.
struct DecimalParts {
  std::string_view integer_digits;
  std::string_view fraction_digits;
  std::int64_t exponent = 0;
  bool has_exponent = false;
};

bool split_decimal(std::string_view text, DecimalParts& out) noexcept {
  std::size_t i = 0, n = text.size();
  if (i < n && text[i] == '-') ++i;
  std::size_t start = i;
  while (i < n && is_digit(text[i])) ++i;
  if (i == start) return false;
  out.integer_digits = text.substr(start, i - start);
  if (i < n && text[i] == '.') {
    start = ++i;
    while (i < n && is_digit(text[i])) ++i;
    if (i == start) return false;
    out.fraction_digits = text.substr(start, i - start);
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    std::size_t sign_at = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == n) return false;
    if (!parse_i64(text.substr(sign_at))) return false;
    std::string_view exponent = text.substr(sign_at);
    bool negative = exponent[0] == '-';
    std::size_t j = (exponent[0] == '-' || exponent[0] == '+') ? 1 : 0;
    // Accumulate toward the sign so that the most negative value fits.
    std::int64_t value = 0;
    for (; j < exponent.size(); ++j) {
      std::int64_t digit = exponent[j] - '0';
      value = negative ? value * 10 - digit : value * 10 + digit;
    }
    out.exponent = value;
    out.has_exponent = true;
    i = n;
  }
  return i == n;
}

// The digit string D of the parts (integer digits, then fraction digits),
// read without joining them.
struct DigitString {
  const DecimalParts& parts;
  std::size_t size() const noexcept { return parts.integer_digits.size() + parts.fraction_digits.size(); }
  char operator[](std::size_t i) const noexcept {
    std::size_t k = parts.integer_digits.size();
    return i < k ? parts.integer_digits[i] : parts.fraction_digits[i - k];
  }
  bool all_zero() const noexcept {
    for (std::size_t i = 0; i < size(); ++i)
      if ((*this)[i] != '0') return false;
    return true;
  }
  // The last `count` digits are zeros (and there are at least that many).
  bool ends_in_zeros(__int128 count) const noexcept {
    if (count > static_cast<__int128>(size())) return false;
    for (std::size_t i = size() - static_cast<std::size_t>(count); i < size(); ++i)
      if ((*this)[i] != '0') return false;
    return true;
  }
};

constexpr __int128 kMaxScale = 1000000;
constexpr std::int64_t kMinExponent = -1000000;

// Whether `parse_big_integer` yields a value for a text that neither 64-bit
// reading took.
bool big_integer_yields(std::string_view text) noexcept {
  if (text.find_first_of(".eE") == std::string_view::npos) {
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
      if (!is_digit(text[i])) return false;
    return true;
  }
  DecimalParts parts;
  if (!split_decimal(text, parts)) return false;
  DigitString digits{parts};
  __int128 scale = static_cast<__int128>(parts.exponent) - static_cast<__int128>(parts.fraction_digits.size());
  if (scale > kMaxScale) return false;
  if (scale >= 0) return true;
  if (digits.all_zero()) return true;
  if (parts.exponent < kMinExponent) return false;
  return digits.ends_in_zeros(-scale);
}

enum class FractionReading { None, Integer, NotInteger };

// What `parse_big_fraction` yields, reduced to whether its denominator is 1.
FractionReading big_fraction_reading(std::string_view text) noexcept {
  if (text.empty() || parse_i64(text)) return FractionReading::None;
  bool has_point = text.find('.') != std::string_view::npos;
  bool has_exponent = text.find_first_of("eE") != std::string_view::npos;
  if (!has_point && !has_exponent) return FractionReading::None;
  DecimalParts parts;
  if (!split_decimal(text, parts)) return FractionReading::None;
  DigitString digits{parts};
  if (!parts.has_exponent) {
    for (char c : parts.fraction_digits)
      if (c != '0') return FractionReading::NotInteger;
    return FractionReading::Integer;
  }
  __int128 scale = static_cast<__int128>(parts.exponent) - static_cast<__int128>(parts.fraction_digits.size());
  if (scale >= 0 || parts.exponent < kMinExponent || -scale > 4294967295) return FractionReading::None;
  if (digits.all_zero() || digits.ends_in_zeros(-scale)) return FractionReading::Integer;
  return FractionReading::NotInteger;
}

bool double_is_integer(std::string_view text) noexcept {
  auto value = parse_number_as_double(text);
  if (!value || !std::isfinite(*value)) return false;
  return *value == std::trunc(*value);
}

bool by_value_rule(std::string_view text) noexcept {
  if (big_integer_yields(text)) return true;
  switch (big_fraction_reading(text)) {
    case FractionReading::Integer:
      return true;
    case FractionReading::NotInteger:
      return false;
    case FractionReading::None:
      break;
  }
  return double_is_integer(text);
}

}  // namespace

std::string_view json_type_name(JsonType type) {
  auto bits = static_cast<std::uint8_t>(type);
  for (std::size_t i = 0; i < 7; ++i)
    if (bits == (1u << i)) return kTypeNames[i];
  panic("Invalid JsonType representation: " + std::to_string(bits));
}

std::uint8_t type_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < 7; ++i)
    if (name == kTypeNames[i]) return static_cast<std::uint8_t>(1u << i);
  return 0;
}

std::string JsonTypeSet::listed() const {
  std::string out;
  for_each([&](JsonType type) {
    if (!out.empty()) out += ", ";
    out += '"';
    out += json_type_name(type);
    out += '"';
  });
  return out;
}

std::string JsonTypeSet::parenthesised() const {
  std::string out = "(";
  bool first = true;
  for_each([&](JsonType type) {
    if (!first) out += ", ";
    first = false;
    out += json_type_name(type);
  });
  out += ')';
  return out;
}

bool is_integer_text_draft4(std::string_view text) noexcept {
  if (parse_u64(text) || parse_i64(text)) return true;
  if (text.find('.') != std::string_view::npos) return false;
  return big_integer_yields(text);
}

bool is_integer_text(std::string_view text) noexcept {
  if (parse_i64(text) || parse_u64(text)) return true;
  return by_value_rule(text);
}

bool is_integer_number(std::string_view text) noexcept {
  if (parse_u64(text) || parse_i64(text)) return true;
  return by_value_rule(text);
}

}  // namespace varnitel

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
#include "validator/numeric_text.h"

namespace varnitel {

namespace {

constexpr std::string_view kTypeNames[] = {"null", "boolean", "integer", "number", "string", "array", "object"};

constexpr __int128 kMaxScale = 1000000;
constexpr std::int64_t kMinExponent = -1000000;

// Whether `parse_big_integer` yields a value for a text that neither 64-bit
// reading took.
bool big_integer_yields(std::string_view text) noexcept {
  if (text.find_first_of(".eE") == std::string_view::npos) {
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    return i < text.size() && text.find_first_not_of("0123456789", i) == std::string_view::npos;
  }
  auto parts = split_number_parts(text);
  if (!parts) return false;
  __int128 scale = static_cast<__int128>(parts->exponent) - static_cast<__int128>(parts->fraction_digits.size());
  if (scale > kMaxScale) return false;
  if (scale >= 0) return true;
  if (parts->all_zero()) return true;
  if (parts->exponent < kMinExponent) return false;
  return parts->ends_in_zeros(static_cast<std::uint64_t>(-scale));
}

enum class FractionReading { None, Integer, NotInteger };

// What `parse_big_fraction` yields, reduced to whether its denominator is 1.
FractionReading big_fraction_reading(std::string_view text) noexcept {
  if (text.empty() || read_i64(text)) return FractionReading::None;
  if (text.find_first_of(".eE") == std::string_view::npos) return FractionReading::None;
  auto parts = split_number_parts(text);
  if (!parts) return FractionReading::None;
  if (!parts->has_exponent) {
    return parts->fraction_digits.find_first_not_of('0') == std::string_view::npos ? FractionReading::Integer
                                                                                   : FractionReading::NotInteger;
  }
  __int128 scale = static_cast<__int128>(parts->exponent) - static_cast<__int128>(parts->fraction_digits.size());
  if (scale >= 0 || parts->exponent < kMinExponent || -scale > 4294967295) return FractionReading::None;
  auto places = static_cast<std::uint64_t>(-scale);
  return parts->all_zero() || parts->ends_in_zeros(places) ? FractionReading::Integer : FractionReading::NotInteger;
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
  if (read_u64(text) || read_i64(text)) return true;
  if (text.find('.') != std::string_view::npos) return false;
  return big_integer_yields(text);
}

bool is_integer_text(std::string_view text) noexcept {
  if (read_i64(text) || read_u64(text)) return true;
  return by_value_rule(text);
}

bool is_integer_number(std::string_view text) noexcept {
  if (read_u64(text) || read_i64(text)) return true;
  return by_value_rule(text);
}

}  // namespace varnitel

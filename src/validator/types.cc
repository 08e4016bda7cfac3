// The JSON type vocabulary and the integer tests.
//
// The integer tests never build a big number: a number is an integer when
// its normalised decimal form has no significant digit below the units
// (numeric/decimal.h), which is read off the text in place, exactly, for
// any exponent. Tested by tests/cpp/lumvex/validator_types_test.cc.

#include "validator/types.h"

#include "support/panic.h"
#include "validator/numeric/decimal.h"

namespace varnitel {

namespace {

constexpr std::string_view kTypeNames[] = {"null", "boolean", "integer", "number", "string", "array", "object"};

}  // namespace

bool is_digit_text(std::string_view text) noexcept {
  std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i] - '0') > 9) return false;
  return true;
}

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
  if (is_digit_text(text)) return true;
  if (text.find('.') != std::string_view::npos) return false;
  return is_integer_text(text);
}

bool is_integer_text(std::string_view text) noexcept {
  if (is_digit_text(text)) return true;
  auto value = read_decimal(text);
  return value && value->is_integer();
}

}  // namespace varnitel

// Value coercion: the readings of one parameter text, tried in a fixed
// order so that a schema admitting several types gets the same value on
// every run. Integers come out in canonical decimal and other numbers in
// the JSON writer's shortest form ("5" as a number is "5.0"), so one value
// always has one text. Tested by tests/cpp/recorders/parse_coercion_test.cc.

#include <cmath>   // std::isfinite
#include <limits>  // std::numeric_limits
#include <string>  // std::string

#include "json/number.h"
#include "openapi/parameters/parse.h"
#include "openapi/schema_probes.h"
#include "validator/numeric/decimal.h"

namespace varnitel {
namespace {

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_nocase(std::string_view text, std::string_view lower_word) noexcept {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lower_word[i]) return false;
  return true;
}

int popcount(JsonTypeBits bits) noexcept { return __builtin_popcount(bits); }

bool string_preferred(const ValueHints& hints) noexcept {
  return hints.numeric_hint && (hints.json_types & kTypeString);
}

bool starts_with_double_zero(std::string_view text) noexcept { return text.size() >= 2 && text.starts_with("00"); }

std::optional<Json> read_null(std::string_view text, const ValueHints& hints) {
  if ((hints.json_types & kTypeNull) && equals_nocase(text, "null")) return Json();
  return std::nullopt;
}

std::optional<Json> read_boolean(std::string_view text, const ValueHints& hints) {
  if (!(hints.json_types & kTypeBoolean)) return std::nullopt;
  switch (text.size()) {
    case 1:
      if (text == "0") return Json::boolean(false);
      if (text == "1") return Json::boolean(true);
      break;
    case 2:
      if (equals_nocase(text, "no")) return Json::boolean(false);
      if (equals_nocase(text, "on")) return Json::boolean(true);
      break;
    case 3:
      if (equals_nocase(text, "off")) return Json::boolean(false);
      if (equals_nocase(text, "yes")) return Json::boolean(true);
      break;
    case 4:
      if (equals_nocase(text, "true")) return Json::boolean(true);
      break;
    case 5:
      if (equals_nocase(text, "false")) return Json::boolean(false);
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<Json> read_integer(std::string_view text, const ValueHints& hints) {
  if (!(hints.json_types & kTypeInteger) || string_preferred(hints) || starts_with_double_zero(text))
    return std::nullopt;
  return read_integer_text(text);
}

std::optional<Json> read_number(std::string_view text, const ValueHints& hints) {
  if (!(hints.json_types & kTypeNumber) || string_preferred(hints) || starts_with_double_zero(text))
    return std::nullopt;
  return read_number_value(text);
}

Json structured_reading(std::string_view text, const CoercionProfile& profile, bool want_object,
                        const Json& schema) {
  switch (profile.location) {
    case CoercionProfile::Location::Query:
      return decode_query_style(text, profile.explode, profile.style, want_object, schema);
    case CoercionProfile::Location::Path:
      return decode_path_style(text, profile.explode, profile.style, want_object, schema);
    case CoercionProfile::Location::Header:
      return decode_header_value(text, profile.explode, want_object, schema);
    case CoercionProfile::Location::Cookie:
      return decode_cookie_value(text, profile.explode, want_object, schema);
    case CoercionProfile::Location::Swagger:
      return decode_collection_format(text, profile.format, schema);
  }
  return Json::string(text);
}

// The text that the primitive readings see: a label value without its one
// leading '.', a matrix value without ";name=" (a bare ";name" is the empty
// value, as RFC 6570 writes it). The structured readings keep the prefix
// for the decoders, which remove it themselves.
std::string_view primitive_text(std::string_view text, const CoercionProfile& profile) noexcept {
  if (!profile.prefixed || profile.location != CoercionProfile::Location::Path) return text;
  if (profile.style == ParameterStyle::Label) {
    if (text.starts_with('.')) text.remove_prefix(1);
  } else if (profile.style == ParameterStyle::Matrix && text.starts_with(';')) {
    std::size_t eq = text.find('=');
    text = eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
  }
  return text;
}

}  // namespace

const Json& empty_schema() {
  static const Json empty = Json::empty_object();
  return empty;
}

std::optional<Json> read_integer_text(std::string_view text, bool signed_only) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const std::uint64_t limit = negative || signed_only
                                  ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0)
                                  : std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (!negative) return Json::number(value);
  if (value == 0) return Json::number(std::int64_t{0});
  // -(2^63) does not fit a positive int64: negate in unsigned arithmetic.
  return Json::number(static_cast<std::int64_t>(~value + 1));
}

namespace {

// A decimal text respelled in the JSON number grammar (no '+', no leading
// zeros, a digit on both sides of the point), which the JSON reader
// converts without depending on the C locale and which a number value may
// keep as its text. Nothing for inf, nan and what is no decimal text.
std::optional<std::string> json_number_spelling(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t at = 0;
  auto digits = [&] {
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return text.substr(start, at - start);
  };
  std::string_view whole = digits();
  std::string_view fraction;
  if (at < text.size() && text[at] == '.') {
    ++at;
    fraction = digits();
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  std::string_view exponent_sign;
  std::string_view exponent;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) exponent_sign = text.substr(at++, 1);
    exponent = digits();
    if (exponent.empty()) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  std::string json;
  json.reserve(text.size() + 3);
  if (negative) json.push_back('-');
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  json.append(whole.empty() ? std::string_view("0") : whole);
  if (!fraction.empty()) {
    json.push_back('.');
    json.append(fraction);
  }
  if (!exponent.empty()) {
    json.push_back('e');
    json.append(exponent_sign);
    json.append(exponent);
  }
  return json;
}

}  // namespace

std::optional<double> read_decimal_text(std::string_view text) {
  std::string_view unsigned_text = text;
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    unsigned_text.remove_prefix(1);
  }
  if (equals_nocase(unsigned_text, "inf") || equals_nocase(unsigned_text, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (equals_nocase(unsigned_text, "nan")) return std::numeric_limits<double>::quiet_NaN();
  auto json = json_number_spelling(text);
  if (!json) return std::nullopt;
  return parse_number_as_double(*json);
}

std::optional<Json> read_number_value(std::string_view text) {
  auto value = read_decimal_text(text);
  if (!value) return std::nullopt;
  if (*value == 0.0 || !std::isfinite(*value)) {
    // A non-zero value that the double zeroes or overflows keeps its
    // text, respelled where it is not in the JSON grammar ("-01e-400",
    // "+1e-400"), so the value's text stays a JSON number.
    std::optional<std::string> respelled;
    std::string_view json = text;
    if (!is_json_number_text(text)) {
      respelled = json_number_spelling(text);  // nothing for "inf" and "nan"
      json = respelled ? std::string_view(*respelled) : std::string_view();
    }
    if (auto exact = read_decimal(json); exact && !exact->is_zero()) return Json::number(json);
  }
  return Json::number_from_double(*value);  // null for infinities and NaN
}

Json coerce_text(std::string_view text, const ValueHints& hints, const CoercionProfile& profile, const Json& schema) {
  std::string_view plain = primitive_text(text, profile);
  if (auto value = read_null(plain, hints)) return std::move(*value);
  if (auto value = read_boolean(plain, hints)) return std::move(*value);
  if (auto value = read_integer(plain, hints)) return std::move(*value);
  if (auto value = read_number(plain, hints)) return std::move(*value);
  if (hints.json_types & kTypeArray) return structured_reading(text, profile, false, schema);
  if (hints.json_types & kTypeObject) return structured_reading(text, profile, true, schema);
  return Json::string(plain);
}

void coerce_candidates(std::string_view text, const ValueHints& hints, const CoercionProfile& profile,
                       const Json& schema, std::vector<Json>& out) {
  out.clear();
  if (popcount(hints.json_types) <= 1) {
    out.push_back(coerce_text(text, hints, profile, schema));
    return;
  }
  std::string_view plain = primitive_text(text, profile);
  if (auto value = read_null(plain, hints)) out.push_back(std::move(*value));
  if (auto value = read_boolean(plain, hints)) out.push_back(std::move(*value));
  if (auto value = read_integer(plain, hints)) out.push_back(std::move(*value));
  if (auto value = read_number(plain, hints)) out.push_back(std::move(*value));
  if (hints.json_types & kTypeString) out.push_back(Json::string(plain));
  if (hints.json_types & kTypeArray) out.push_back(structured_reading(text, profile, false, schema));
  if (hints.json_types & kTypeObject) out.push_back(structured_reading(text, profile, true, schema));
  if (out.empty()) out.push_back(Json::string(plain));
}

ItemHints item_value_hints(const Json& schema) {
  const Json* items = schema.is_object() ? schema.find("items") : nullptr;
  const Json& item_schema = items != nullptr ? *items : empty_schema();
  ValueHints hints;
  if (auto types = schema_json_types(item_schema)) {
    hints.json_types = static_cast<JsonTypeBits>(*types & ~(kTypeArray | kTypeObject));
    hints.numeric_hint = has_numeric_hint(item_schema) || (*types & kTypeString) != 0;
  } else {
    hints.numeric_hint = true;
    hints.json_types = kTypeNull | kTypeBoolean | kTypeInteger | kTypeNumber | kTypeString;
  }
  return {hints, item_schema};
}

ValueHints schema_value_hints(const Json& schema) {
  ValueHints hints;
  if (auto types = schema_json_types(schema)) {
    hints.numeric_hint = has_numeric_hint(schema);
    hints.json_types = *types;
  } else {
    hints.numeric_hint = true;
    hints.json_types = kAnyType;
  }
  return hints;
}

}  // namespace varnitel

// The fifteen OpenAPI formats. String formats pass every non-string (and
// report NotApplicable for it); the number formats fail every non-number,
// since a "format": "int32" on a string is a mistake the trace should show.
// Tested by tests/cpp/lumvex/lumvex_openapi_compile_test.cc.

#include "lumvex/openapi_formats.h"

#include <cmath>        // std::fabs
#include <cstdint>      // std::int64_t
#include <limits>       // std::numeric_limits
#include <memory>       // std::make_shared
#include <string>       // std::string
#include <utility>      // std::pair
#include <string_view>  // std::string_view

#include "validator/formats/checkers.h"
#include "validator/numeric/text.h"
#include "validator/types.h"

namespace varnitel {
namespace {

using TextCheck = bool (*)(std::string_view);

// Takes one of two routes by how the number is written: plain digits are compared exactly as
// 64-bit integers, while other spellings, such as 1.0 or 1e3, must first prove to be whole and are
// then compared as doubles. Non-numbers fail.
bool integer_in(const Json& instance, std::int64_t low, std::int64_t high) noexcept {
  if (!instance.is_number()) return false;
  std::string_view text = instance.number_text();
  if (is_digit_text(text)) {
    // Digits beyond the signed 64-bit range lie outside both ranges.
    auto value = read_i64(text);
    return value && *value >= low && *value <= high;
  }
  // The double may round a fraction to a whole number ("1e-2000000" is 0):
  // the text itself must be an integer.
  if (!is_integer_text(text)) return false;
  auto value = read_finite_f64(text);
  // Up to 2^53 a double holds each integer exactly. Beyond it neighbours merge, so a larger value
  // in this spelling fails both formats: 1e16 is refused even for int64, though the same number in
  // plain digits passes.
  if (!value || std::fabs(*value) > 9007199254740992.0) return false;
  // The int64 maximum rounds up to 2^63 in this cast. That cannot let a wrong value through,
  // because the magnitude is already at most 2^53 here.
  return *value >= static_cast<double>(low) && *value <= static_cast<double>(high);
}

// The first flag is true for the URI form and false for both IRI forms; the second is true just
// for `iri`, the one that does not accept a relative reference.
bool uri_reference(std::string_view text) { return check_uri(text, true, false); }
bool iri(std::string_view text) { return check_uri(text, false, true); }
bool iri_reference(std::string_view text) { return check_uri(text, false, false); }
bool uuid4_text(std::string_view text) noexcept {
  // The UUID check has to come first: indexing a string_view is unchecked, and positions 14
  // (version digit) and 19 (variant digit) exist only in text of the full 8-4-4-4-12 form.
  if (!check_uuid(text) || text[14] != '4') return false;
  char variant = text[19];
  return variant == '8' || variant == '9' || variant == 'a' || variant == 'b' || variant == 'A' || variant == 'B';
}
bool any_text(std::string_view) { return true; }

class StringFormat final : public CustomFormat {
 public:
  explicit StringFormat(TextCheck check) : check_(check) {}
  bool check(const Json& instance) const override { return !instance.is_string() || check_(instance.str()); }
  bool applies_to(const Json& instance) const override { return instance.is_string(); }

 private:
  TextCheck check_;
};

class NumberFormat final : public CustomFormat {
 public:
  explicit NumberFormat(bool (*check)(const Json&) noexcept) : check_(check) {}
  bool check(const Json& instance) const override { return check_(instance); }
  // True even for a string, so that the false from `check` counts as a failure and not as
  // NotApplicable.
  bool applies_to(const Json&) const override { return true; }

 private:
  bool (*check_)(const Json&) noexcept;
};

// Stateless, so one set serves every compilation of the process.
struct FormatTable {
  // The bound must match the initializer list: one row too many does not compile, but one too few
  // leaves an empty name with a null format, which registration would pass on.
  std::pair<std::string_view, std::shared_ptr<const CustomFormat>> formats[15];
};

const FormatTable& format_table() {
  static const FormatTable table{{
      {"binary", std::make_shared<StringFormat>(any_text)},
      {"byte", std::make_shared<StringFormat>(any_text)},
      {"uuid", std::make_shared<StringFormat>([](std::string_view t) { return check_uuid(t); })},
      {"uuid4", std::make_shared<StringFormat>(uuid4_text)},
      {"int64", std::make_shared<NumberFormat>(is_int64)},
      {"int32", std::make_shared<NumberFormat>(is_int32)},
      {"double", std::make_shared<NumberFormat>(is_double)},
      {"duration", std::make_shared<StringFormat>([](std::string_view t) { return check_duration(t); })},
      {"idn-hostname", std::make_shared<StringFormat>([](std::string_view t) { return check_idn_hostname(t); })},
      {"iri", std::make_shared<StringFormat>(iri)},
      {"iri-reference", std::make_shared<StringFormat>(iri_reference)},
      {"json-pointer", std::make_shared<StringFormat>([](std::string_view t) { return check_json_pointer(t); })},
      {"relative-json-pointer",
       std::make_shared<StringFormat>([](std::string_view t) { return check_relative_json_pointer(t); })},
      {"uri-reference", std::make_shared<StringFormat>(uri_reference)},
      {"uri-template", std::make_shared<StringFormat>([](std::string_view t) { return check_uri_template(t); })},
  }};
  return table;
}

}  // namespace

bool is_int32(const Json& instance) noexcept { return integer_in(instance, -2147483648LL, 2147483647LL); }
bool is_int64(const Json& instance) noexcept {
  return integer_in(instance, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}
// No range or wholeness test: any number passes whose text reads as a finite double.
bool is_double(const Json& instance) noexcept {
  return instance.is_number() && read_finite_f64(instance.number_text()).has_value();
}
bool is_uuid4(const Json& instance) noexcept { return !instance.is_string() || uuid4_text(instance.str()); }

void register_openapi_formats(ValidatorOptions& options) {
  // `emplace` does not replace, so a format already registered under the same name stays. Each
  // options object shares ownership of the table's checkers.
  for (const auto& [name, format] : format_table().formats) options.formats.emplace(std::string(name), format);
}

}  // namespace varnitel

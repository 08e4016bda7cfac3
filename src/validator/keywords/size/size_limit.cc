// The size keywords' limit and validator. A string's length is its number
// of code points; arrays and objects are measured by their stored size, so
// nothing is iterated.

#include "validator/keywords/size/size_limit.h"

#include <bit>      // std::popcount
#include <cmath>    // std::trunc
#include <cstring>  // std::memcpy

#include "json/number.h"
#include "validator/numeric/decimal.h"
#include "validator/numeric/text.h"

namespace varnitel {

namespace {

// Negative values give 0, values of 2^64 and above the largest limit.
std::uint64_t saturate_to_u64(double value) noexcept {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

enum class Measure : std::uint8_t { CodePoints, Items, Members };

// Min: valid when the measure is at least the limit; else at most.
template <Measure M, bool Min>
class SizeLimitValidator final : public Validate {
 public:
  SizeLimitValidator(ValidationErrorKind kind, Location location, std::uint64_t limit)
      : location_(std::move(location)), limit_(limit), kind_(kind) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    if (!applies_to(instance)) return true;
    std::uint64_t measure = M == Measure::CodePoints ? count_code_points(instance.str()) : instance.size();
    return Min ? measure >= limit_ : measure <= limit_;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(kind_, limit_, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override {
    switch (M) {
      case Measure::CodePoints: return instance.is_string();
      case Measure::Items: return instance.is_array();
      case Measure::Members: return instance.is_object();
    }
    return false;
  }

 private:
  Location location_;
  std::uint64_t limit_;
  ValidationErrorKind kind_;
};

template <Measure M, bool Min>
std::unique_ptr<Validate> make(ValidationErrorKind kind, Location location, std::uint64_t limit) {
  return std::make_unique<SizeLimitValidator<M, Min>>(kind, std::move(location), limit);
}

}  // namespace

std::size_t count_code_points(std::string_view text) noexcept {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const char* p = text.data();
  std::size_t left = text.size(), continuation = 0;
  // Eight bytes at a time: a continuation byte has bit 7 set and bit 6
  // clear; shifting left by one brings each byte's bit 6 under its bit 7.
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    continuation += static_cast<std::size_t>(std::popcount(word & ~(word << 1) & kHigh));
  }
  for (; left > 0; ++p, --left) continuation += (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
  return text.size() - continuation;
}

std::expected<std::uint64_t, ErrorPtr> parse_size_limit(const Json& value, const Location& location, Draft draft) {
  if (value.is_number()) {
    std::string_view text = value.number_text();
    if (auto limit = read_u64(text)) return *limit;
    if (draft != Draft::Draft4) {
      // Integral by its digits, not by its double: 1e-2000000 has the
      // double 0 and is no integer.
      auto number = parse_number_as_double(text);
      auto decimal = read_decimal(text);
      if (number && std::isfinite(*number) && decimal && decimal->is_integer()) return saturate_to_u64(*number);
    }
    if (read_i64(text))
      return std::unexpected(schema_error(ValidationErrorKind::Minimum, Json::number("0"), value, location));
  }
  return std::unexpected(expected_type_error(JsonType::Integer, value, location));
}

std::unique_ptr<Validate> new_size_limit_validator(ValidationErrorKind kind, Location location, std::uint64_t limit) {
  using K = ValidationErrorKind;
  switch (kind) {
    case K::MinLength: return make<Measure::CodePoints, true>(kind, std::move(location), limit);
    case K::MaxLength: return make<Measure::CodePoints, false>(kind, std::move(location), limit);
    case K::MinItems: return make<Measure::Items, true>(kind, std::move(location), limit);
    case K::MinProperties: return make<Measure::Members, true>(kind, std::move(location), limit);
    case K::MaxProperties: return make<Measure::Members, false>(kind, std::move(location), limit);
    default: return make<Measure::Items, false>(kind, std::move(location), limit);  // MaxItems, AdditionalItems
  }
}

CompileResult compile_size_limit(const CompileContext& context, const Json& value, std::string_view keyword,
                                 ValidationErrorKind kind) {
  Location location = context.location().join(keyword);
  auto limit = parse_size_limit(value, location, context.draft());
  if (!limit) return std::unexpected(std::move(limit.error()));
  return new_size_limit_validator(kind, std::move(location), *limit);
}

}  // namespace varnitel

// The numeric limit validators. A validator holds a copy of the limit as
// the schema wrote it (the payload of its error, so messages print "2.50"
// and "-0" as written) and the limit in one of five forms; the order of an
// instance text against each form comes from numeric/limit.h, which never
// rounds an integer to a double to compare it. A limit text beyond the
// exact readers' bounds is held in its decimal form, so 1e-1000001 stays
// above zero and 1e1000001 stays finite.

#include "validator/keywords/number/limit.h"

#include <type_traits>  // std::is_same_v

#include "validator/numeric/limit.h"
#include "validator/numeric/stack.h"
#include "validator/numeric/text.h"

namespace varnitel {

namespace {

std::weak_ordering order_of(std::string_view text, std::uint64_t limit) { return order_against_u64(text, limit); }
std::weak_ordering order_of(std::string_view text, std::int64_t limit) { return order_against_i64(text, limit); }
std::weak_ordering order_of(std::string_view text, const BigIntegerLimit& limit) {
  return order_against_big_integer(text, limit);
}
std::weak_ordering order_of(std::string_view text, const BigFractionLimit& limit) {
  return order_against_big_fraction(text, limit);
}
std::weak_ordering order_of(std::string_view text, const Decimal& limit) {
  return order_against_decimal(text, limit.view());
}

constexpr bool accepts(LimitKeyword keyword, std::weak_ordering order) noexcept {
  switch (keyword) {
    case LimitKeyword::Minimum: return order >= 0;
    case LimitKeyword::Maximum: return order <= 0;
    case LimitKeyword::ExclusiveMinimum: return order > 0;
    case LimitKeyword::ExclusiveMaximum: return order < 0;
  }
  return false;
}

constexpr ValidationErrorKind error_kind(LimitKeyword keyword) noexcept {
  switch (keyword) {
    case LimitKeyword::Minimum: return ValidationErrorKind::Minimum;
    case LimitKeyword::Maximum: return ValidationErrorKind::Maximum;
    case LimitKeyword::ExclusiveMinimum: return ValidationErrorKind::ExclusiveMinimum;
    case LimitKeyword::ExclusiveMaximum: return ValidationErrorKind::ExclusiveMaximum;
  }
  return ValidationErrorKind::Minimum;
}

constexpr std::string_view keyword_text(LimitKeyword keyword) noexcept {
  switch (keyword) {
    case LimitKeyword::Minimum: return "minimum";
    case LimitKeyword::Maximum: return "maximum";
    case LimitKeyword::ExclusiveMinimum: return "exclusiveMinimum";
    case LimitKeyword::ExclusiveMaximum: return "exclusiveMaximum";
  }
  return {};
}

template <LimitKeyword Keyword, class Limit>
class LimitValidator final : public Validate {
 public:
  LimitValidator(Json limit_value, Location location, Limit limit)
      : limit_value_(std::move(limit_value)), location_(std::move(location)), limit_(std::move(limit)),
        limit_uses_gmp_(kFractionLimit ? is_big_number_text(limit_value_.number_text())
                                       : has_wide_exponent(limit_value_.number_text())) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (instance.is_number() && number_stack_short(limit_uses_gmp_ || has_wide_exponent(instance.number_text())))
      return on_own_stack([&] { return is_valid(instance, context); });
    return !instance.is_number() || accepts(Keyword, order_of(instance.number_text(), limit_));
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(error_kind(Keyword), limit_value_, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_number(); }

 private:
  // Only a big fraction limit gives GMP big operands; the other forms
  // compare decimal forms, which read a wide exponent with GMP.
  static constexpr bool kFractionLimit = std::is_same_v<Limit, BigFractionLimit>;

  Json limit_value_;
  Location location_;
  Limit limit_;
  bool limit_uses_gmp_;
};

template <class Limit>
using MinimumValidator = LimitValidator<LimitKeyword::Minimum, Limit>;
template <class Limit>
using MaximumValidator = LimitValidator<LimitKeyword::Maximum, Limit>;
template <class Limit>
using ExclusiveMinimumValidator = LimitValidator<LimitKeyword::ExclusiveMinimum, Limit>;
template <class Limit>
using ExclusiveMaximumValidator = LimitValidator<LimitKeyword::ExclusiveMaximum, Limit>;

template <class Limit>
std::unique_ptr<Validate> new_limit_validator(LimitKeyword keyword, const Json& value, Location location,
                                              Limit limit) {
  switch (keyword) {
    case LimitKeyword::Minimum:
      return std::make_unique<MinimumValidator<Limit>>(value, std::move(location), std::move(limit));
    case LimitKeyword::Maximum:
      return std::make_unique<MaximumValidator<Limit>>(value, std::move(location), std::move(limit));
    case LimitKeyword::ExclusiveMinimum:
      return std::make_unique<ExclusiveMinimumValidator<Limit>>(value, std::move(location), std::move(limit));
    case LimitKeyword::ExclusiveMaximum:
      return std::make_unique<ExclusiveMaximumValidator<Limit>>(value, std::move(location), std::move(limit));
  }
  return nullptr;
}

// The exact forms of a limit beyond the 64-bit integers; nothing for a text
// that both exact readers refuse (an exponent or scale beyond their bounds).
std::unique_ptr<Validate> new_big_limit_validator(LimitKeyword keyword, std::string_view text, const Json& value,
                                                  const Location& location) {
  if (number_stack_short(is_big_number_text(text)))
    return on_own_stack([&] { return new_big_limit_validator(keyword, text, value, location); });
  if (auto integer = read_big_integer_limit(text))
    return new_limit_validator(keyword, value, location, std::move(*integer));
  if (auto fraction = read_big_fraction_limit(text))
    return new_limit_validator(keyword, value, location, std::move(*fraction));
  return nullptr;
}

}  // namespace

ErrorPtr expected_number_error(const Location& context_location, std::string_view keyword, const Json& value) {
  return expected_type_error(JsonType::Number, value, context_location.join(keyword));
}

CompileResult compile_limit(const CompileContext& context, const Json& value, LimitKeyword keyword) {
  std::string_view name = keyword_text(keyword);
  if (!value.is_number()) return std::unexpected(expected_number_error(context.location(), name, value));
  Location location = context.location().join(name);
  std::string_view text = value.number_text();
  if (auto limit = read_u64(text)) return new_limit_validator(keyword, value, std::move(location), *limit);
  if (auto limit = read_i64(text)) return new_limit_validator(keyword, value, std::move(location), *limit);
  if (auto validator = new_big_limit_validator(keyword, text, value, location)) return validator;
  // Only texts beyond the exact readers' bounds get here (1e1000001,
  // 1e-1000001).
  auto exact = Decimal::read(text);
  if (!exact) return std::unexpected(expected_number_error(context.location(), name, value));
  return new_limit_validator(keyword, value, std::move(location), std::move(*exact));
}

}  // namespace varnitel

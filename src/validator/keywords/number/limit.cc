// The numeric limit validators. A validator holds a copy of the limit as
// the schema wrote it (the payload of its error, so messages print "2.50"
// and "-0" as written) and the limit in one of three forms: unsigned or
// signed 64-bit for a plain digit text, its decimal form for any other.
// The order of an instance text against each form is exact
// (numeric/limit.h): no side is ever rounded to a double, so 1e-1000001
// stays above zero and 1.00000000000000001 above 1.

#include "validator/keywords/number/limit.h"

#include "validator/numeric/limit.h"
#include "validator/numeric/text.h"

namespace varnitel {

namespace {

// `order` is the instance relative to the limit, not the reverse. An instance of 5 against a limit
// of 5 compares equivalent, so the two inclusive keywords accept it and the two exclusive ones
// refuse it.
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

// The names serve both as the last segment of the validator's location and in the type error's
// path. They view string literals, so the result never dangles.
constexpr std::string_view keyword_text(LimitKeyword keyword) noexcept {
  switch (keyword) {
    case LimitKeyword::Minimum: return "minimum";
    case LimitKeyword::Maximum: return "maximum";
    case LimitKeyword::ExclusiveMinimum: return "exclusiveMinimum";
    case LimitKeyword::ExclusiveMaximum: return "exclusiveMaximum";
  }
  return {};
}

// The keyword is a template argument, so the switches in accepts and error_kind get a constant and
// no keyword is stored. `Limit` is one of the three forms that compile_limit reads.
template <LimitKeyword Keyword, class Limit>
class LimitValidator final : public Validate {
 public:
  LimitValidator(Json limit_value, Location location, Limit limit)
      : limit_value_(std::move(limit_value)), location_(std::move(location)), limit_(std::move(limit)) {}

  // A value that is not a number passes: the string "abc" is valid under "minimum": 3. Numbers are
  // compared by their text, never through a double.
  bool is_valid(const Json& instance, ValidationContext&) const override {
    return !instance.is_number() || accepts(Keyword, order_against_limit(instance.number_text(), limit_));
  }
  // Decides through is_valid, so both entry points agree, and builds an error only on failure;
  // nullptr means valid.
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(error_kind(Keyword), limit_value_, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_number(); }

 private:
  // Kept only for the error; comparisons use `limit_`.
  Json limit_value_;
  Location location_;
  Limit limit_;
};

template <class Limit>
using MinimumValidator = LimitValidator<LimitKeyword::Minimum, Limit>;
template <class Limit>
using MaximumValidator = LimitValidator<LimitKeyword::Maximum, Limit>;
template <class Limit>
using ExclusiveMinimumValidator = LimitValidator<LimitKeyword::ExclusiveMinimum, Limit>;
template <class Limit>
using ExclusiveMaximumValidator = LimitValidator<LimitKeyword::ExclusiveMaximum, Limit>;

// Turns the run-time keyword into a validator type. `Limit` is deduced from the caller's argument,
// and `value` is copied into the validator, which therefore does not depend on the schema's
// lifetime for it.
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
  // Reached only by a value outside the four enumerators.
  return nullptr;
}

}  // namespace

// The path ends in the keyword, so "minimum": "3" is reported at the member itself and not at the
// schema object around it.
ErrorPtr expected_number_error(const Location& context_location, std::string_view keyword, const Json& value) {
  return expected_type_error(JsonType::Number, value, context_location.join(keyword));
}

CompileResult compile_limit(const CompileContext& context, const Json& value, LimitKeyword keyword) {
  std::string_view name = keyword_text(keyword);
  if (!value.is_number()) return std::unexpected(expected_number_error(context.location(), name, value));
  Location location = context.location().join(name);
  std::string_view text = value.number_text();
  // The forms are tried from narrowest use to widest: 5 is held unsigned, -5 falls through to
  // signed, and 2.5 or an integer beyond 64 bits goes on to the decimal form.
  if (auto limit = read_u64(text)) return new_limit_validator(keyword, value, std::move(location), *limit);
  if (auto limit = read_i64(text)) return new_limit_validator(keyword, value, std::move(location), *limit);
  auto exact = Decimal::read(text);
  // A number that the decimal reader refuses fails the build with the same error as a value that
  // is no number.
  if (!exact) return std::unexpected(expected_number_error(context.location(), name, value));
  return new_limit_validator(keyword, value, std::move(location), std::move(*exact));
}

}  // namespace varnitel

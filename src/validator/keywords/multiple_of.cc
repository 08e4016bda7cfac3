// "multipleOf". The divisor is read once, in the first form that holds it
// exactly: a big integer ("2.0", "1e2", 2^64), a big fraction ("0.1" is
// 1/10), or, for what neither reader takes, a double, integral or not. A
// divisor without a usable double (overflowing like 1e1000001, or
// underflowing to zero like 1e-1000001) builds no validator: no number
// could be checked against it. The arithmetic is numeric_multiple.h.

#include <cmath>  // std::isfinite, std::trunc

#include "json/number.h"
#include "validator/keywords/keywords.h"
#include "validator/numeric_multiple.h"
#include "validator/numeric_stack.h"
#include "validator/numeric_text.h"

namespace varnitel {

namespace {

struct IntegerDivisor {
  double value;
  bool test(std::string_view text) const { return multiple_of_integer_divisor(text, value); }
};
struct FloatDivisor {
  double value;
  bool test(std::string_view text) const { return multiple_of_fraction_divisor(text, value); }
};
struct BigIntegerDivisor {
  BigInteger value;
  bool test(std::string_view text) const { return multiple_of_big_integer_divisor(text, value); }
};
struct BigFractionDivisor {
  BigFraction value;
  bool test(std::string_view text) const { return multiple_of_big_fraction_divisor(text, value); }
};

template <class Divisor>
class MultipleOfValidator final : public Validate {
 public:
  MultipleOfValidator(Json divisor_text, Divisor divisor, Location location)
      : divisor_text_(std::move(divisor_text)), divisor_(std::move(divisor)), location_(std::move(location)),
        big_(is_big_number_text(divisor_text_.number_text())) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (instance.is_number() && number_stack_short(big_ || is_big_number_text(instance.number_text())))
      return on_own_stack([&] { return is_valid(instance, context); });
    return !instance.is_number() || divisor_.test(instance.number_text());
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(ValidationErrorKind::MultipleOf, divisor_text_, instance, instance_path, evaluation_path,
                         location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_number(); }

 private:
  Json divisor_text_;  // the divisor as written, for the error
  Divisor divisor_;
  Location location_;
  bool big_;  // the divisor's text is a big number
};

template <class Divisor>
std::unique_ptr<Validate> make(const Json& value, Divisor divisor, Location location) {
  return std::make_unique<MultipleOfValidator<Divisor>>(value, std::move(divisor), std::move(location));
}

}  // namespace

CompileResult compile_multiple_of(const CompileContext& context, const Json& schema, const Json& value) {
  Location location = context.location().join("multipleOf");
  if (!value.is_number()) return std::unexpected(expected_type_error(JsonType::Number, value, location));
  std::string_view text = value.number_text();
  if (number_stack_short(is_big_number_text(text)))
    return on_own_stack([&] { return compile_multiple_of(context, schema, value); });
  if (auto big = parse_big_integer(text)) return make(value, BigIntegerDivisor{std::move(*big)}, std::move(location));
  if (auto fraction = parse_big_fraction(text))
    return make(value, BigFractionDivisor{std::move(*fraction)}, std::move(location));
  auto divisor = parse_number_as_double(text);
  if (!divisor || !std::isfinite(*divisor)) return no_validator();
  if (*divisor == 0) {
    auto parts = split_number_parts(text);
    if (!parts || !parts->all_zero()) return no_validator();  // too small for a double, yet not zero
  }
  if (*divisor != std::trunc(*divisor)) return make(value, FloatDivisor{*divisor}, std::move(location));
  return make(value, IntegerDivisor{*divisor}, std::move(location));
}

}  // namespace varnitel

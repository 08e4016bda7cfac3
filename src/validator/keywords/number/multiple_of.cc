// "multipleOf". The divisor is read once into its exact decimal form
// (numeric/multiple.h), whatever its text: 0.1 is exactly a tenth, and
// 1e-1000001 or 1e1000001 are divisors like any other. The arithmetic is
// exact for every instance text.

#include "validator/keywords/keywords.h"
#include "validator/numeric/multiple.h"
#include "validator/numeric/stack.h"

namespace varnitel {

namespace {

class MultipleOfValidator final : public Validate {
 public:
  MultipleOfValidator(Json divisor_text, MultipleOfDivisor divisor, Location location)
      : divisor_text_(std::move(divisor_text)), divisor_(std::move(divisor)), location_(std::move(location)),
        big_(is_big_number_text(divisor_text_.number_text())),
        wide_(has_wide_exponent(divisor_text_.number_text())) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (instance.is_number() && number_stack_short(uses_gmp(instance.number_text())))
      return on_own_stack([&] { return is_valid(instance, context); });
    return !instance.is_number() || divisor_.admits(instance.number_text());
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
  // Divisor digits beyond 64 bits divide with GMP; otherwise only a wide
  // exponent is read with it.
  bool uses_gmp(std::string_view text) const noexcept {
    return (divisor_.has_big_digits() && (big_ || is_big_number_text(text))) || wide_ || has_wide_exponent(text);
  }

  Json divisor_text_;  // the divisor as written, for the error
  MultipleOfDivisor divisor_;
  Location location_;
  bool big_;   // the divisor's text is a big number
  bool wide_;  // the divisor's exponent is wide
};

}  // namespace

CompileResult compile_multiple_of(const CompileContext& context, const Json& schema, const Json& value) {
  Location location = context.location().join("multipleOf");
  if (!value.is_number()) return std::unexpected(expected_type_error(JsonType::Number, value, location));
  if (number_stack_short(is_big_number_text(value.number_text())))
    return on_own_stack([&] { return compile_multiple_of(context, schema, value); });
  auto divisor = MultipleOfDivisor::read(value.number_text());
  if (!divisor) return no_validator();
  return std::make_unique<MultipleOfValidator>(value, std::move(*divisor), std::move(location));
}

}  // namespace varnitel

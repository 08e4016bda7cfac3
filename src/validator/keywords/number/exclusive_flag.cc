// Draft 4's exclusive limits. The flag keyword names the validator (its
// location, its errors) and trace reports the one outcome twice: at the flag,
// then at the limit, so the coverage of both keywords counts it.
//
// The limit is held as the later drafts' limits are: unsigned or signed
// 64-bit for a plain digit text, its decimal form for any other, each
// compared exactly (numeric/limit.h).

#include "validator/keywords/number/exclusive_flag.h"

#include "validator/keywords/number/limit.h"
#include "validator/numeric/limit.h"
#include "validator/numeric/text.h"

namespace varnitel {

namespace {

template <bool Maximum, class Limit>
class Draft4ExclusiveLimit final : public Validate {
 public:
  Draft4ExclusiveLimit(Json limit_value, Location location, Location limit_location, Limit limit)
      : limit_value_(std::move(limit_value)),
        location_(std::move(location)),
        limit_location_(std::move(limit_location)),
        limit_(std::move(limit)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    return !instance.is_number() || test(instance.number_text());
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(Maximum ? ValidationErrorKind::ExclusiveMaximum : ValidationErrorKind::ExclusiveMinimum,
                         limit_value_, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_number(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext&) const override {
    if (!instance.is_number()) {
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
      report_event(callback, instance_path, limit_location_, TraceOutcome::NotApplicable);
      return true;
    }
    bool valid = test(instance.number_text());
    report_outcome(callback, instance_path, location_, valid);
    report_outcome(callback, instance_path, limit_location_, valid);
    return valid;
  }

 private:
  bool test(std::string_view text) const {
    std::weak_ordering order = order_against_limit(text, limit_);
    return Maximum ? order < 0 : order > 0;
  }

  Json limit_value_;
  Location location_;        // the flag: "exclusiveMaximum" or "exclusiveMinimum"
  Location limit_location_;  // "maximum" or "minimum"
  Limit limit_;
};

template <class Limit>
using Draft4ExclusiveMaximumValidator = Draft4ExclusiveLimit<true, Limit>;
template <class Limit>
using Draft4ExclusiveMinimumValidator = Draft4ExclusiveLimit<false, Limit>;

template <class Limit>
std::unique_ptr<Validate> new_exclusive(bool maximum, const Json& value, Location location, Location limit_location,
                                        Limit limit) {
  if (maximum)
    return std::make_unique<Draft4ExclusiveMaximumValidator<Limit>>(value, std::move(location),
                                                                    std::move(limit_location), std::move(limit));
  return std::make_unique<Draft4ExclusiveMinimumValidator<Limit>>(value, std::move(location),
                                                                  std::move(limit_location), std::move(limit));
}

}  // namespace

CompileResult compile_limit_draft4(const CompileContext& context, const Json& schema, const Json& value,
                                   bool maximum) {
  std::string_view flag_name = maximum ? "exclusiveMaximum" : "exclusiveMinimum";
  std::string_view limit_name = maximum ? "maximum" : "minimum";
  const Json* flag = schema.find(flag_name);
  if (flag == nullptr || !flag->is_true())
    return compile_limit(context, value, maximum ? LimitKeyword::Maximum : LimitKeyword::Minimum);
  if (!value.is_number()) {
    // This error names the schema object as its instance path and leaves its
    // schema path empty, unlike every other limit error.
    ErrorPtr error = expected_type_error(JsonType::Number, value, empty_location());
    error->instance_path = context.location();
    return std::unexpected(std::move(error));
  }
  Location location = context.location().join(flag_name);
  Location limit_location = context.location().join(limit_name);
  std::string_view text = value.number_text();
  if (auto limit = read_u64(text))
    return new_exclusive(maximum, value, std::move(location), std::move(limit_location), *limit);
  if (auto limit = read_i64(text))
    return new_exclusive(maximum, value, std::move(location), std::move(limit_location), *limit);
  auto exact = Decimal::read(text);
  if (!exact) return std::unexpected(expected_type_error(JsonType::Number, value, location));
  return new_exclusive(maximum, value, std::move(location), std::move(limit_location), std::move(*exact));
}

}  // namespace varnitel

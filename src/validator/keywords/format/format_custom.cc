// The validator of a format registered by the caller. The format decides
// what it accepts for every instance, and which instances it concerns: its
// trace reports NotApplicable where `applies_to` says so, while the result
// stays `check`'s answer.

#include "validator/keywords/format/format.h"

namespace varnitel {

namespace {

class CustomFormatValidator final : public Validate {
 public:
  CustomFormatValidator(std::string name, Location location, std::shared_ptr<const CustomFormat> format)
      : name_(std::move(name)),
        location_(std::move(location)),
        annotation_(Json::string(name_)),
        format_(std::move(format)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override { return format_->check(instance); }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext&) const override {
    if (format_->check(instance)) return nullptr;
    return format_error(location_, EvaluationPath::from_lazy(evaluation_path, location_), instance_path.to_location(),
                        instance, name_);
  }
  // Only strings are checked here; anything else is valid, unannotated.
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_string()) return ApplyResult::valid_result();
    return annotated_format_result(validate(instance, instance_path, evaluation_path, context), annotation_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return format_->applies_to(instance); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext&) const override {
    bool valid = format_->check(instance);
    if (!format_->applies_to(instance))
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
    else
      report_outcome(callback, instance_path, location_, valid);
    return valid;
  }

 private:
  std::string name_;
  Location location_;
  Json annotation_;
  std::shared_ptr<const CustomFormat> format_;
};

}  // namespace

std::unique_ptr<Validate> new_custom_format_validator(std::string name, Location location,
                                                      std::shared_ptr<const CustomFormat> format) {
  return std::make_unique<CustomFormatValidator>(std::move(name), std::move(location), std::move(format));
}

}  // namespace varnitel

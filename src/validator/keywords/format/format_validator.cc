// The validator of a built-in format name: one checker of the format table
// on string instances. "email", "idn-email" and "regex" concern every
// instance (a non-string passes and traces as Passed); the other names only
// strings (a non-string traces as NotApplicable).

#include "validator/keywords/format/format.h"

namespace varnitel {

namespace {

// The verdict is made in is_valid alone: validate turns a false one into an error, and apply wraps
// what validate returns. A change to the check therefore belongs in is_valid, or the three would
// disagree. Fields are set once in the constructor; what changes during a run lives in the
// context.
class FormatValidator final : public Validate {
 public:
  FormatValidator(BuiltinFormat format, Location location, std::optional<EmailOptions> email)
      : format_(format),
        every_instance_(builtin_format_applies_to_every_instance(format)),
        email_(email.value_or(EmailOptions{})),
        annotation_(Json::string(builtin_format_name(format))),
        location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    // Must come first, as both checks below read the instance as a string.
    if (!instance.is_string()) return true;
    // Takes the path with remembered answers, so that a pattern repeated in one run is checked
    // once.
    if (format_ == BuiltinFormat::Regex) return check_regex_format(instance, context);
    return check_builtin_format(format_, instance.str(), email_);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return format_error(location_, EvaluationPath::from_lazy(evaluation_path, location_), instance_path.to_location(),
                        instance, annotation_.str());
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    // Returning here keeps the format's name off non-strings; annotated_format_result would attach
    // it even to a valid result.
    if (!instance.is_string()) return ApplyResult::valid_result();
    return annotated_format_result(validate(instance, instance_path, evaluation_path, context), annotation_);
  }
  const Location& location() const noexcept override { return location_; }
  // Affects relevance, not validity: the number 5 is valid under each name, but it counts as
  // concerned only where every_instance_ is set.
  bool applies_to(const Json& instance) const noexcept override { return every_instance_ || instance.is_string(); }

 private:
  BuiltinFormat format_;
  bool every_instance_;
  EmailOptions email_;
  Json annotation_;  // the name as the table spells it
  Location location_;
};

}  // namespace

std::unique_ptr<Validate> new_format_validator(BuiltinFormat format, Location location,
                                               std::optional<EmailOptions> email) {
  return std::make_unique<FormatValidator>(format, std::move(location), email);
}

ApplyResult annotated_format_result(ErrorPtr error, const Json& annotation) {
  ApplyResult result = error ? ApplyResult::invalid_result({describe_error(*error)}) : ApplyResult::valid_result();
  // Set after the outcome is chosen, so a failing string carries the name as well as its error.
  result.annotations = annotation;
  return result;
}

bool check_regex_format(const Json& instance, ValidationContext& context) {
  if (!instance.is_string()) return true;
  ValidationContext::TextTable& answers = context.texts();
  // A stored 0 is a finished answer, a refused pattern, so presence is tested through find and not
  // by the value.
  if (auto found = answers.find(instance.str()); found != answers.end()) return found->second != 0;
  bool usable = check_builtin_format(BuiltinFormat::Regex, instance.str());
  // The key is an owned copy of the text, so the entry does not depend on the instance's storage.
  // Refused patterns are kept too, which spares a second failing attempt.
  answers.emplace(std::string(instance.str()), usable ? 1 : 0);
  return usable;
}

}  // namespace varnitel

// The annotation-only validator.

#include "validator/keywords/annotation.h"

namespace varnitel {

namespace {

// Nothing here can fail an instance: the error-producing calls return empty results without
// looking at it, and the keyword's value leaves only through apply. apply and applies_to use the
// same string test, so change them together, or trace and the output will disagree about which
// instances the keyword covers.
class AnnotationValidator final : public Validate {
 public:
  AnnotationValidator(Json annotation, Location location)
      : annotation_(std::move(annotation)), location_(std::move(location)) {}

  ErrorIterator iter_errors(const Json&, const LazyLocation&, const LazyEvaluationPath*,
                            ValidationContext&) const override {
    return {};
  }
  bool is_valid(const Json&, ValidationContext&) const override { return true; }
  ErrorPtr validate(const Json&, const LazyLocation&, const LazyEvaluationPath*, ValidationContext&) const override {
    return nullptr;
  }
  ApplyResult apply(const Json& instance, const LazyLocation&, const LazyEvaluationPath*,
                    ValidationContext&) const override {
    ApplyResult result;
    // A non-string instance still gets a valid result, just with no annotation set. The member is
    // copied, not moved, because the validator is const and serves many instances.
    if (instance.is_string()) result.annotations = annotation_;
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_string(); }

 private:
  Json annotation_;  // shared: copies cost a count
  Location location_;
};

}  // namespace

std::unique_ptr<Validate> new_annotation_validator(Json annotation, Location location) {
  return std::make_unique<AnnotationValidator>(std::move(annotation), std::move(location));
}

}  // namespace varnitel

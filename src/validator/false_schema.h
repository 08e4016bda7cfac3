/*
 * Neither entry point looks inside the instance: is_valid returns a constant, while validate
 * builds a FalseSchema error from the instance, both paths and the stored location.
 */
#pragma once
// The validator of the schema false: rejects every instance.

#include "validator/validate.h"

namespace varnitel {

class FalseSchemaValidator final : public Validate {
 public:
  // Takes the location by value and moves it into the member.
  explicit FalseSchemaValidator(Location location) : location_(std::move(location)) {}

  bool is_valid(const Json&, ValidationContext&) const override { return false; }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext&) const override {
    return keyword_error(ValidationErrorKind::FalseSchema, {}, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }

 private:
  Location location_;
};

}  // namespace varnitel

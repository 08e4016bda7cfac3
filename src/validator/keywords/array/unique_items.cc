// "uniqueItems": true requires the items of an array to be pairwise
// different under JSON equality (numbers by value, object members in any
// order). Any other value is inert.

#include "validator/keywords/keywords.h"
#include "validator/value/unique.h"

namespace varnitel {

namespace {

class UniqueItemsValidator final : public Validate {
 public:
  explicit UniqueItemsValidator(Location location) : location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    return !instance.is_array() || is_unique(instance.items());
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(ValidationErrorKind::UniqueItems, {}, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_array(); }

 private:
  Location location_;
};

}  // namespace

CompileResult compile_unique_items(const CompileContext& context, const Json&, const Json& value) {
  if (!value.is_true()) return no_validator();
  return std::make_unique<UniqueItemsValidator>(context.location().join("uniqueItems"));
}

}  // namespace varnitel

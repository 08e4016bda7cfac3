// "const": the instance equals one value (numbers by value, strings by
// bytes, arrays item by item, objects as member sets). Never
// NotApplicable: an instance of another kind is rejected.

#include "validator/keywords/keywords.h"
#include "validator/value/equal.h"

namespace varnitel {

namespace {

class ConstValidator final : public Validate {
 public:
  ConstValidator(Json value, Location location) : value_(std::move(value)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    if (instance.kind() != value_.kind()) return false;
    switch (value_.kind()) {
      case JsonKind::Null: return true;
      case JsonKind::Boolean: return instance.as_bool() == value_.as_bool();
      case JsonKind::Number: return numbers_equal(instance.number_text(), value_.number_text());
      case JsonKind::String: return instance.str() == value_.str();
      case JsonKind::Array:
      case JsonKind::Object: return instance.size() == value_.size() && json_equal(instance, value_);
    }
    return false;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    return keyword_error(ValidationErrorKind::Constant, value_, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }

 private:
  Json value_;
  Location location_;
};

}  // namespace

CompileResult compile_const(const CompileContext& context, const Json&, const Json& value) {
  return std::make_unique<ConstValidator>(value, context.location().join("const"));
}

}  // namespace varnitel

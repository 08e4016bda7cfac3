// "items" whose schema is only {"type": T} for a primitive T: the elements'
// kinds are read directly, with no schema node per element. Errors and
// events are those the general form would give: Type errors and per-element
// events at items/type, then the keyword's event at items. A non-array adds
// a NotApplicable event at items/type after the one at items.

#include <string>  // std::string

#include "json/writer.h"
#include "validator/keywords/array/items.h"
#include "validator/type_check.h"

namespace varnitel {

namespace {

// Checks each element of an array against one primitive type and builds no node for the elements.
// The query methods share one pattern: a non-array passes at once, then the elements are read in
// order through check_. They differ in what a mismatch does: is_valid and validate stop at the
// first, while iter_errors, apply and trace go through the whole array. The object holds no state
// that changes after construction, and none of its methods uses the validation context.
class TypedItemsValidator final : public Validate {
 public:
  TypedItemsValidator(JsonType type, bool draft4, Location type_location, Location items_location)
      : check_{static_cast<std::uint8_t>(type), draft4},
        type_(type),
        type_location_(std::move(type_location)),
        items_location_(std::move(items_location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    if (!instance.is_array()) return true;
    for (const Json& item : instance.items())
      if (!type_check_accepts(check_, item)) return false;
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext&) const override {
    if (!instance.is_array()) return nullptr;
    auto items = instance.items();
    // The index goes into the instance path, so for [1, "a", 2] with type string the error points
    // at index 0 and the element at index 2 is never read.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!type_check_accepts(check_, items[i])) return error_at(items[i], instance_path.push(i), evaluation_path);
    return nullptr;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext&) const override {
    if (!instance.is_array()) return {};
    ErrorList errors;
    auto items = instance.items();
    // No early exit here: [1, "a", 2] with type string gives two errors, for indexes 0 and 2, in
    // array order.
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!type_check_accepts(check_, items[i]))
        errors.push_back(error_at(items[i], instance_path.push(i), evaluation_path));
    return ErrorIterator(std::move(errors));
  }
  // Words its output itself: "<element> at index <i> is not of type "<T>"".
  ApplyResult apply(const Json& instance, const LazyLocation&, const LazyEvaluationPath*,
                    ValidationContext&) const override {
    if (!instance.is_array()) return ApplyResult::valid_result();
    // Both path arguments are ignored, so the index inside each text is what tells the reader
    // which element failed.
    std::vector<ErrorDescription> descriptions;
    auto items = instance.items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!type_check_accepts(check_, items[i]))
        descriptions.push_back(ErrorDescription{"type", to_json(items[i]) + " at index " + std::to_string(i) +
                                                            " is not of type \"" +
                                                            std::string(json_type_name(type_)) + "\""});
    ApplyResult result =
        descriptions.empty() ? ApplyResult::valid_result() : ApplyResult::invalid_result(std::move(descriptions));
    // Set whether or not the elements passed: an empty array is annotated false, an array with at
    // least one element true.
    result.annotations = Json::boolean(!items.empty());
    return result;
  }
  const Location& location() const noexcept override { return type_location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_array(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext&) const override {
    if (!instance.is_array()) {
      report_event(callback, instance_path, items_location_, TraceOutcome::NotApplicable);
      report_event(callback, instance_path, type_location_, TraceOutcome::NotApplicable);
      return true;
    }
    bool valid = true;
    auto items = instance.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      bool passes = type_check_accepts(check_, items[i]);
      // Reported before the result is folded into valid, so elements after a failure still get
      // their event. For ["a", 1] with type string, index 0 passes, index 1 fails, and the keyword
      // then fails at items.
      report_outcome(callback, instance_path.push(i), type_location_, passes);
      valid = valid && passes;
    }
    report_outcome(callback, instance_path, items_location_, valid);
    return valid;
  }

 private:
  // Shared by validate and iter_errors so both give the same error. It carries the element, not
  // the array, as the instance, and items/type as the schema path.
  ErrorPtr error_at(const Json& item, const LazyLocation& item_path, const LazyEvaluationPath* evaluation_path) const {
    return keyword_error(ValidationErrorKind::Type, TypeKind::one(type_), item, item_path, evaluation_path,
                         type_location_);
  }

  // check_ decides acceptance; type_ is kept beside it to name the type in errors and output
  // texts. Both come from the same constructor argument and must stay in step.
  TypeCheck check_;
  JsonType type_;
  Location type_location_;   // items/type
  Location items_location_;  // items
};

}  // namespace

std::unique_ptr<Validate> new_typed_items_validator(JsonType type, bool draft4, Location type_location,
                                                    Location items_location) {
  return std::make_unique<TypedItemsValidator>(type, draft4, std::move(type_location), std::move(items_location));
}

}  // namespace varnitel

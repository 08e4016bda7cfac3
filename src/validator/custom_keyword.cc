// Custom keyword validators and the re-anchoring of their errors.

#include "validator/custom_keyword.h"

namespace varnitel {

namespace {

// Runs a registered keyword and rewrites the errors it returns, so that they name the place where
// the keyword was applied, whatever paths the keyword itself filled in. The kind is kept, and so
// is the payload, except that a Custom one takes the registered name. An advisory keyword is not
// asked for errors at all; its outcome shows in trace alone.
void rename_custom(ValidationError& error, std::string_view name) {
  // std::get throws when the payload holds another alternative, so an error of kind Custom must
  // carry CustomData.
  if (error.kind == ValidationErrorKind::Custom) std::get<CustomData>(error.payload).keyword = std::string(name);
}

}  // namespace

ErrorPtr CustomKeywordValidator::reanchor(ErrorPtr error, const Json& instance,
                                          const LazyLocation& instance_path) const {
  rename_custom(*error, name_);
  error->evaluation_path = EvaluationPath();
  error->instance = instance;
  error->instance_path = instance_path.to_location();
  error->schema_path = location_;
  error->absolute_keyword_location.reset();
  return error;
}

ErrorPtr CustomKeywordValidator::validate(const Json& instance, const LazyLocation& instance_path,
                                          const LazyEvaluationPath*, ValidationContext&) const {
  if (keyword_->is_advisory()) return nullptr;
  ErrorPtr error = keyword_->validate(instance, instance_path);
  return error ? reanchor(std::move(error), instance, instance_path) : nullptr;
}

ErrorIterator CustomKeywordValidator::iter_errors(const Json& instance, const LazyLocation& instance_path,
                                                  const LazyEvaluationPath*, ValidationContext&) const {
  if (keyword_->is_advisory()) return ErrorIterator(ErrorList{});
  // The iterator is drained at once, since each error has to be rewritten before the caller sees
  // it.
  ErrorList errors = std::move(keyword_->iter_errors(instance, instance_path)).take_all();
  for (ErrorPtr& error : errors) error = reanchor(std::move(error), instance, instance_path);
  return ErrorIterator(std::move(errors));
}

bool CustomKeywordValidator::trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                                   ValidationContext&) const {
  bool valid = keyword_->is_valid(instance);
  report_outcome(callback, instance_path, location_, valid);
  // The callback has already received the real outcome; an advisory keyword that fails reports
  // false there but returns true here.
  return valid || keyword_->is_advisory();
}

ErrorPtr custom_keyword_error(ErrorPtr error, const Json& value, const Location& location, std::string_view name) {
  rename_custom(*error, name);
  error->evaluation_path = EvaluationPath::plain(location);
  error->instance = value;
  error->instance_path = empty_location();
  error->schema_path = location;
  error->absolute_keyword_location.reset();
  return error;
}

}  // namespace varnitel

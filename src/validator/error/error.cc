// Building and transforming validation errors.

#include "validator/error/error.h"

namespace varnitel {

// Builds validation errors and later settles their evaluation paths. Errors about an instance
// carry its location, while those about the schema leave the instance path at its default and use
// the schema location as a plain evaluation path. An evaluation path may need the error's schema
// path to be resolved, so unbox_error and to_owned_error combine the two before handing the result
// on.
ValidationError::~ValidationError() = default;

ErrorPtr keyword_error(ValidationErrorKind kind, ErrorPayload payload, const Json& instance,
                       const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                       const Location& location) {
  auto error = std::make_unique<ValidationError>();
  error->evaluation_path = EvaluationPath::from_lazy(evaluation_path, location);
  error->kind = kind;
  error->payload = std::move(payload);
  error->instance = instance;
  error->instance_path = instance_path.to_location();
  error->schema_path = location;
  return error;
}

ErrorPtr schema_error(ValidationErrorKind kind, ErrorPayload payload, const Json& value, const Location& location) {
  auto error = std::make_unique<ValidationError>();
  error->evaluation_path = EvaluationPath::plain(location);
  error->kind = kind;
  error->payload = std::move(payload);
  error->instance = value;
  error->schema_path = location;
  return error;
}

ErrorPtr expected_type_error(JsonType expected, const Json& value, const Location& location) {
  return schema_error(ValidationErrorKind::Type, TypeKind::one(expected), value, location);
}

ErrorPtr expected_types_error(JsonTypeSet expected, const Json& value, const Location& location) {
  return schema_error(ValidationErrorKind::Type, TypeKind::any_of(expected), value, location);
}

ErrorPtr format_error(Location schema_path, EvaluationPath evaluation_path, Location instance_path,
                      const Json& instance, std::string_view format_name) {
  auto error = std::make_unique<ValidationError>();
  error->evaluation_path = std::move(evaluation_path);
  error->kind = ValidationErrorKind::Format;
  // The name is copied into the payload, so the caller's view need not outlive the call.
  error->payload = std::string(format_name);
  error->instance = instance;
  error->instance_path = std::move(instance_path);
  error->schema_path = std::move(schema_path);
  return error;
}

ErrorPtr error_from_reference_error(ReferenceError reference_error) {
  auto error = std::make_unique<ValidationError>();
  // There is no schema location to give here, so the path is plain and empty, and the instance and
  // schema path keep their defaults.
  error->evaluation_path = EvaluationPath::plain(empty_location());
  error->kind = ValidationErrorKind::Reference;
  error->payload = std::move(reference_error);
  return error;
}

UnboxedError unbox_error(ErrorPtr error) {
  // Resolved before the braces below, whose initializers run left to right: schema_path would
  // already be moved from by the time evaluation_path is reached.
  Location evaluation_path = error->evaluation_path.resolve(error->schema_path);
  return UnboxedError{error->kind,
                      std::move(error->payload),
                      std::move(error->instance),
                      std::move(error->instance_path),
                      std::move(error->schema_path),
                      std::move(evaluation_path),
                      std::move(error->absolute_keyword_location)};
}

ErrorPtr to_owned_error(ErrorPtr error) {
  // A plain path no longer depends on schema_path, so calling this again on its own result changes
  // nothing.
  if (error->evaluation_path.form() == EvaluationPath::Form::Plain) return error;
  error->evaluation_path = EvaluationPath::plain(error->evaluation_path.resolve(error->schema_path));
  return error;
}

}  // namespace varnitel

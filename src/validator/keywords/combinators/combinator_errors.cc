// The branch-carrying errors of "anyOf" and "oneOf".

#include "validator/keywords/combinators/combinators.h"

namespace varnitel {

namespace {

// Builds an error whose payload is one error list per branch. The three public builders differ
// only in the kind they pass, so a change to the layout belongs here. Location, paths and branches
// are taken by value and moved into the error, while the instance comes by reference and is
// assigned.
ErrorPtr branch_error(ValidationErrorKind kind, Location location, EvaluationPath evaluation_path,
                      Location instance_path, const Json& instance, BranchErrors branches) {
  // Each pointer is replaced in place by its self-contained form, keeping branch and error order.
  // This has to precede the move of branches into the payload below.
  for (ErrorList& branch : branches)
    for (ErrorPtr& error : branch) error = to_owned_error(std::move(error));
  auto error = std::make_unique<ValidationError>();
  error->evaluation_path = std::move(evaluation_path);
  error->kind = kind;
  error->payload = std::move(branches);
  error->instance = instance;
  error->instance_path = std::move(instance_path);
  error->schema_path = std::move(location);
  return error;
}

}  // namespace

ErrorPtr any_of_error(Location location, EvaluationPath evaluation_path, Location instance_path, const Json& instance,
                      BranchErrors branches) {
  return branch_error(ValidationErrorKind::AnyOf, std::move(location), std::move(evaluation_path),
                      std::move(instance_path), instance, std::move(branches));
}

ErrorPtr one_of_not_valid_error(Location location, EvaluationPath evaluation_path, Location instance_path,
                                const Json& instance, BranchErrors branches) {
  return branch_error(ValidationErrorKind::OneOfNotValid, std::move(location), std::move(evaluation_path),
                      std::move(instance_path), instance, std::move(branches));
}

// Here the branches come from a value that matched too many subschemas, so a branch that held may
// well have an empty list; the loops above accept that.
ErrorPtr one_of_multiple_valid_error(Location location, EvaluationPath evaluation_path, Location instance_path,
                                     const Json& instance, BranchErrors branches) {
  return branch_error(ValidationErrorKind::OneOfMultipleValid, std::move(location), std::move(evaluation_path),
                      std::move(instance_path), instance, std::move(branches));
}

}  // namespace varnitel

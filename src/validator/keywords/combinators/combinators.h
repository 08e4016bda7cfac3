#pragma once
// Error builders of "anyOf" and "oneOf", shared with the meta-schema checks.

#include "validator/error/error.h"

namespace varnitel {

/// The AnyOf error: every branch error made self-contained; the instance
/// shared; `location` as schema path; no absolute location.
ErrorPtr any_of_error(Location location, EvaluationPath evaluation_path, Location instance_path, const Json& instance,
                      BranchErrors branches);
/// The same with kind OneOfNotValid.
ErrorPtr one_of_not_valid_error(Location location, EvaluationPath evaluation_path, Location instance_path,
                                const Json& instance, BranchErrors branches);
/// The same with kind OneOfMultipleValid.
ErrorPtr one_of_multiple_valid_error(Location location, EvaluationPath evaluation_path, Location instance_path,
                                     const Json& instance, BranchErrors branches);

}  // namespace varnitel

#pragma once
// The Enum error, shared with the meta-schema checks.

#include "validator/error/error.h"

namespace varnitel {

/// Kind Enum with `options` (the allowed values) as payload; the instance
/// shared; `location` as schema path; no absolute location.
ErrorPtr enum_error(Location location, EvaluationPath evaluation_path, Location instance_path, const Json& instance,
                    const Json& options);

}  // namespace varnitel

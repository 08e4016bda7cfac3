#pragma once
// "required": the names an object instance must have. The same builder
// makes the required checks of "dependentRequired" and of a "dependencies"
// name list.

#include <expected>  // std::expected
#include <memory>    // std::unique_ptr

#include "validator/validate.h"

namespace varnitel {

/// The required validator of a names array at `location` (the keyword
/// location, or the dependency member's): a Type error expecting array, or
/// expecting string for the first element that is not one; one to three
/// names are held inline, others in a list. Never "no validator".
std::expected<std::unique_ptr<Validate>, ErrorPtr> new_required_validator(const Json& value, const Location& location);

}  // namespace varnitel

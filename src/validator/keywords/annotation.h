#pragma once
// Keywords that only annotate: "format" when formats are not asserted, and
// the content keywords from Draft 2019-09 on. They accept every instance;
// apply attaches the keyword's value to a string instance; trace reports
// Passed for a string and NotApplicable for anything else.

#include <memory>  // std::unique_ptr

#include "validator/validate.h"

namespace varnitel {

/// `annotation` is the keyword's value as written (shared, not copied).
std::unique_ptr<Validate> new_annotation_validator(Json annotation, Location location);

}  // namespace varnitel

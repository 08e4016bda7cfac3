#pragma once
// A keyword that only annotates: it accepts every instance and, for a
// string instance, contributes its value to the output. The content
// keywords from Draft 2019-09 on are such keywords, and so is "format" when
// formats do not assert.

#include <memory>  // std::unique_ptr

#include "validator/validate.h"

namespace varnitel {

/// The validator of an annotation-only keyword at `location` (the keyword's
/// own). Trace reports Passed for a string, NotApplicable otherwise; never
/// Failed.
std::unique_ptr<Validate> new_annotation_validator(Json annotation, Location location);

}  // namespace varnitel

#pragma once
// Draft 4's "maximum" and "minimum" beside a true "exclusiveMaximum" or
// "exclusiveMinimum" flag: one validator for both keywords.

#include "validator/keywords/keywords.h"

namespace varnitel {

/// The Draft 4 compile step of "maximum" (`maximum` true) or "minimum": the
/// ordinary limit unless the sibling flag is the boolean true; with it, the
/// exclusive validator, located at the flag, that also reports at the limit.
CompileResult compile_limit_draft4(const CompileContext& context, const Json& schema, const Json& value, bool maximum);

}  // namespace varnitel

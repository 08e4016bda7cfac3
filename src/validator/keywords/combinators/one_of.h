#pragma once
// "oneOf" of any length but one.

#include "validator/keywords/keywords.h"

namespace varnitel {

/// A Type error expecting array at <location>/oneOf, or every element
/// compiled at oneOf/i into the list validator (an empty array: no
/// subschemas, nothing passes).
CompileResult compile_one_of_list(const CompileContext& context, const Json& value);

}  // namespace varnitel

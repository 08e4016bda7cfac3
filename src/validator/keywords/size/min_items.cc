// "minItems" (size_limit.h).

#include "validator/keywords/size/size_limit.h"

namespace varnitel {

CompileResult compile_min_items(const CompileContext& context, const Json&, const Json& value) {
  return compile_size_limit(context, value, "minItems", ValidationErrorKind::MinItems);
}

}  // namespace varnitel

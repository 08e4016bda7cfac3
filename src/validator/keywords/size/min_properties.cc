// "minProperties" (size_limit.h).

#include "validator/keywords/size/size_limit.h"

namespace varnitel {

CompileResult compile_min_properties(const CompileContext& context, const Json&, const Json& value) {
  return compile_size_limit(context, value, "minProperties", ValidationErrorKind::MinProperties);
}

}  // namespace varnitel

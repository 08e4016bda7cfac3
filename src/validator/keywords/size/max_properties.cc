// "maxProperties" (size_limit.h).

#include "validator/keywords/size/size_limit.h"

namespace varnitel {

CompileResult compile_max_properties(const CompileContext& context, const Json&, const Json& value) {
  return compile_size_limit(context, value, "maxProperties", ValidationErrorKind::MaxProperties);
}

}  // namespace varnitel

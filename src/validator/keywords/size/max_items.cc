// "maxItems" (size_limit.h).

#include "validator/keywords/size/size_limit.h"

namespace varnitel {

CompileResult compile_max_items(const CompileContext& context, const Json&, const Json& value) {
  return compile_size_limit(context, value, "maxItems", ValidationErrorKind::MaxItems);
}

}  // namespace varnitel

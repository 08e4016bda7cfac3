// "exclusiveMaximum" as a number, from Draft 6 on. In Draft 4 it is a boolean flag
// that the Draft 4 compile step of "maximum" reads (maximum_draft_4.cc).

#include "validator/keywords/number/limit.h"

namespace varnitel {

CompileResult compile_exclusive_maximum(const CompileContext& context, const Json&, const Json& value) {
  return compile_limit(context, value, LimitKeyword::ExclusiveMaximum);
}

}  // namespace varnitel

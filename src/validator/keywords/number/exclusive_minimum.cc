// "exclusiveMinimum" as a number, from Draft 6 on. In Draft 4 it is a boolean flag
// that the Draft 4 compile step of "minimum" reads (minimum_draft_4.cc).

#include "validator/keywords/number/limit.h"

namespace varnitel {

CompileResult compile_exclusive_minimum(const CompileContext& context, const Json&, const Json& value) {
  return compile_limit(context, value, LimitKeyword::ExclusiveMinimum);
}

}  // namespace varnitel

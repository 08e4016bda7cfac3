// "minimum". Draft 4 compiles it here too unless a true "exclusiveMinimum"
// flag stands beside it (minimum_draft_4.cc).

#include "validator/keywords/number/limit.h"

namespace varnitel {

CompileResult compile_minimum(const CompileContext& context, const Json&, const Json& value) {
  return compile_limit(context, value, LimitKeyword::Minimum);
}

}  // namespace varnitel

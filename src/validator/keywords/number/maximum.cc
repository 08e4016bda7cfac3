// "maximum". Draft 4 compiles it here too unless a true "exclusiveMaximum"
// flag stands beside it (maximum_draft_4.cc).

#include "validator/keywords/number/limit.h"

namespace varnitel {

CompileResult compile_maximum(const CompileContext& context, const Json&, const Json& value) {
  return compile_limit(context, value, LimitKeyword::Maximum);
}

}  // namespace varnitel

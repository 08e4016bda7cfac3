// "maximum". Draft 4 compiles it here too unless a true "exclusiveMaximum"
// flag stands beside it (legacy/).

#include "validator/keywords/limit.h"

namespace varnitel {

CompileResult compile_maximum(const CompileContext& context, const Json&, const Json& value) {
  return compile_limit(context, value, LimitKeyword::Maximum);
}

}  // namespace varnitel

// Draft 4's "maximum": with "exclusiveMaximum": true beside it, the exclusive
// form of exclusive_flag.cc; otherwise the ordinary limit.

#include "validator/keywords/number/exclusive_flag.h"

namespace varnitel {

CompileResult compile_maximum_draft4(const CompileContext& context, const Json& schema, const Json& value) {
  return compile_limit_draft4(context, schema, value, true);
}

}  // namespace varnitel

#pragma once
// Which members of a schema object the compiled validator never evaluates:
// a name that is no keyword of the draft (kept as an annotation), a
// "format" name that is neither registered nor built in when unknown names
// are ignored, and the members that only take part beside a sibling that is
// missing ("then" without "if", Draft 4's "exclusiveMaximum" without a true
// flag and a "maximum", ...). No value can ever reach such a member, so a
// coverage count of it could only stay empty.

#include <string_view>  // std::string_view

#include "json/value.h"
#include "referencing/draft.h"

namespace varnitel {

class CompilerConfig;

/// True when the member `name` (value `value`) of the schema object `schema`
/// compiled under `draft` and `config` gets no validator and no sibling's
/// validator reports at it. Members a custom keyword factory takes are
/// evaluated. The answer follows the compiler's own dispatch.
///   keyword_never_evaluated(config, Draft::Draft4, {"const": 1}, "const", 1) == true
///   keyword_never_evaluated(config, Draft::Draft7, {"const": 1}, "const", 1) == false
bool keyword_never_evaluated(const CompilerConfig& config, Draft draft, const Json& schema, std::string_view name,
                             const Json& value);

}  // namespace varnitel

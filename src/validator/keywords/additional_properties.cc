// "additionalProperties".
//
// INTERIM (stub): the keyword compiles to nothing until its validators are
// built (issue 14); this file is replaced whole by that work.

#include "validator/keywords/keywords.h"

namespace varnitel {

CompileResult compile_additional_properties(const CompileContext&, const Json&, const Json&) { return no_validator(); }

}  // namespace varnitel

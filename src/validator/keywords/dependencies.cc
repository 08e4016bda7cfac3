// "dependencies".
//
// INTERIM (stub): the keyword compiles to nothing until its validators are
// built (issue 15); this file is replaced whole by that work.

#include "validator/keywords/keywords.h"

namespace varnitel {

CompileResult compile_dependencies(const CompileContext&, const Json&, const Json&) { return no_validator(); }

}  // namespace varnitel

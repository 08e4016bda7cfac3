// The check against the draft-06 meta-schema.
//
// INTERIM: not built yet; the entry answers that every document conforms,
// so such schemas go on to the compiler unchecked.

#include "validator/meta/meta_check.h"

namespace varnitel {

ErrorPtr meta_validate_draft6(const Json&) { return nullptr; }

}  // namespace varnitel

// The check against the draft 2019-09 meta-schema and its vocabularies.
//
// INTERIM: not built yet; the entry answers that every document conforms,
// so such schemas go on to the compiler unchecked.

#include "validator/meta/meta_check.h"

namespace varnitel {

ErrorPtr meta_validate_draft2019_09(const Json&) { return nullptr; }

}  // namespace varnitel

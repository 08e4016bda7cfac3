#pragma once
// The draft 2019-09 meta-schema check of a schema document, per mode: the
// root and its six vocabularies, every subschema reached through
// "$recursiveRef": "#" and so checked against the whole meta-schema again.
//
//   draft2019_09_root_first_error(parse(R"({"$id": "a#b"})"))
//     // Pattern "^[^#]*#?$" at "/properties/$id/pattern", instance path "/$id"

#include "json/value.h"
#include "validator/error/error.h"

namespace varnitel {

/// The first error, or nothing when the document satisfies the meta-schema;
/// `meta_validate_draft2019_09`.
ErrorPtr draft2019_09_root_first_error(const Json& document);
bool draft2019_09_root_is_valid(const Json& document);
/// Appends every error, in check order.
void draft2019_09_root_collect(const Json& document, ErrorList& errors);

}  // namespace varnitel

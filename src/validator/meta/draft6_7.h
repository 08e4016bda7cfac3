#pragma once
// The draft-06 and draft-07 meta-schema checks of a schema document, per
// mode. Each document check first empties the calling thread's "uri" and
// "uri-reference" answers of its draft (uri_cache.h).
//
//   draft7_root_first_error(parse(R"({"$ref": "a b"})"))
//     // Format "uri-reference" at "/properties/$ref/format", instance path "/$ref"

#include "json/value.h"
#include "validator/error/error.h"

namespace varnitel {

/// The first error, or nothing when the document satisfies the meta-schema;
/// `meta_validate_draft6` and `meta_validate_draft7`.
ErrorPtr draft6_root_first_error(const Json& document);
bool draft6_root_is_valid(const Json& document);
/// Appends every error, in check order.
void draft6_root_collect(const Json& document, ErrorList& errors);

ErrorPtr draft7_root_first_error(const Json& document);
bool draft7_root_is_valid(const Json& document);
void draft7_root_collect(const Json& document, ErrorList& errors);

}  // namespace varnitel

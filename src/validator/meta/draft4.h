#pragma once
// The draft-04 meta-schema check of a schema document, per mode. Every
// schema of a Swagger 2.0 or OpenAPI 3.0 description goes through it.
//
//   draft4_schema_first_error(parse(R"({"maxLength": -1})"))
//     // Minimum at "/definitions/positiveInteger/minimum", instance path "/maxLength"

#include "json/value.h"
#include "validator/error/error.h"

namespace varnitel {

/// The first error, or nothing when the document satisfies the meta-schema.
ErrorPtr draft4_schema_first_error(const Json& document);
bool draft4_schema_is_valid(const Json& document);
/// Appends every error, in check order.
void draft4_schema_collect(const Json& document, ErrorList& errors);

}  // namespace varnitel

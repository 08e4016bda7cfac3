#pragma once
// The meta-schema check of a schema document: before the compiler builds a
// validator from a schema, the schema is checked against the embedded
// meta-schema of its draft (when the options ask for it). The checks are
// fixed functions per meta-schema place and mode, not an interpreter of the
// meta-schema texts (scheme.h). Only the first error is reported.
//
//   if (ErrorPtr error = check_meta_schema(Draft::Draft4, schema)) ...

#include <array>  // std::array

#include "json/value.h"
#include "referencing/draft.h"
#include "validator/error/error.h"

namespace varnitel {

/// One draft's entry: nothing when the document satisfies the meta-schema,
/// else the first error, whose instance is a share of the offending value
/// and whose instance path points at it inside the document.
using MetaValidateFn = ErrorPtr (*)(const Json& document);

ErrorPtr meta_validate_draft4(const Json& document);
ErrorPtr meta_validate_draft6(const Json& document);
ErrorPtr meta_validate_draft7(const Json& document);
ErrorPtr meta_validate_draft2019_09(const Json& document);
/// Also the entry of documents whose draft is not recognised.
ErrorPtr meta_validate_draft2020_12(const Json& document);

/// The entries of drafts 4, 6, 7 and 2019-09, by the draft's number (0 to
/// 3); 2020-12 and unknown drafts use `meta_validate_draft2020_12`.
extern const std::array<MetaValidateFn, 4> meta_validator_table;

/// The entry of a draft.
MetaValidateFn meta_validator_for(Draft draft) noexcept;

/// The caller's part: booleans and objects without members are taken as
/// they are; any other document is checked by its draft's entry, and an
/// error comes back self-contained (`to_owned_error`).
ErrorPtr check_meta_schema(Draft draft, const Json& document);

}  // namespace varnitel

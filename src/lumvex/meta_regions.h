#pragma once
// The meta-schema check of a prepared schema, one draft at a time (private
// to lumvex; `compile_validator` runs it before each attempt).

#include "json/value.h"
#include "referencing/draft.h"
#include "validator/error/error.h"

namespace varnitel {

/// Checks `schema`, compiled as a schema of `draft` (`schema_draft`), the
/// way its validator reads it: the root against the meta-schema its own
/// "$schema" names (one naming no draft the validator knows: 2020-12's),
/// else `draft`'s; and every schema object it reaches, through subschemas
/// or local references, whose "$schema" names another draft than the one
/// it sits in, and every reference target that names one or sits in such a
/// part, against the meta-schema of its own draft, each left out of the
/// check of the part around it. Nothing when all pass; else the first error,
/// its instance path counted from the root of `schema`.
///   check_meta_schemas(Draft::Draft4, {"$ref": "#/c/A", "c": {"A": {"$schema": <2020-12>,
///                                      "exclusiveMinimum": true}}})
///     → the 2020-12 check's error at "/c/A/exclusiveMinimum"
ErrorPtr check_meta_schemas(Draft draft, const Json& schema);

}  // namespace varnitel

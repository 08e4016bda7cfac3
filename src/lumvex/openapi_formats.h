#pragma once
// The formats and keywords OpenAPI schemas use beyond JSON Schema, and the
// validator options every OpenAPI schema is compiled with.
//
// Fifteen format names are registered as custom formats, so they are checked
// alike in every draft: the OpenAPI ones ("binary", "byte", "int32",
// "int64", "double", "uuid4") and JSON Schema names that Draft 4 lacks
// ("uuid", "duration", "iri", ...). "example" and "default" become advisory
// keywords (traced Passed when the value equals theirs, never failing the
// schema), "nullable" and "x-nullable" a check that refuses null and "null".

#include <memory>  // std::shared_ptr

#include "json/value.h"
#include "validator/options.h"

namespace varnitel {

class Retriever;

// The number formats read the number's text: plain integer texts by digit
// arithmetic, anything else as a double (integral, at most 2^53 in size).
bool is_int32(const Json& instance) noexcept;
bool is_int64(const Json& instance) noexcept;
/// A number whose double is finite (1e309 is not).
bool is_double(const Json& instance) noexcept;
/// A UUID of version 4 and the RFC 4122 variant; non-strings pass.
bool is_uuid4(const Json& instance) noexcept;

/// Registers the fifteen formats, in their fixed order.
void register_openapi_formats(ValidatorOptions& options);
/// Registers "example" and "default", then "nullable" and "x-nullable".
void register_openapi_keywords(ValidatorOptions& options);

/// The options of one OpenAPI compilation attempt under `draft`: formats
/// asserted, unknown formats ignored, the meta-schema check on, the
/// backtracking pattern engine, the formats and keywords above; with
/// `nullable` (Swagger 2.0 and OpenAPI 3.0), a true "nullable" adds null to
/// its schema's "type".
ValidatorOptions openapi_validator_options(Draft draft, bool nullable = false);

/// `openapi_validator_options(draft)`, made once per process: what the
/// keyword-map builder asks about the keywords those options compile.
const CompilerConfig& openapi_validator_config(Draft draft);

}  // namespace varnitel

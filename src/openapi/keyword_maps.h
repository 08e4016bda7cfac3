#pragma once
// The steps every parameter, body and content builder runs on a schema's
// fresh keyword coverage map after its own pre-marks.

#include "json/value.h"
#include "lumvex/coverage.h"
#include "openapi/spec_error.h"
#include "referencing/draft.h"

namespace varnitel {

/// `compile_validator` for one side of an exchange, its failure as a
/// `SchemaCompile` error, with what the build's compilations share (`share`).
std::expected<CompiledSchema, SpecError> compile_schema(Json& schema, Draft draft, SchemaSide side,
                                                        const CompileShare& share, SchemaMemberIndex* members = nullptr);

/// `build_keyword_map` over the whole schema (root = schema, path ""), which
/// keeps every entry already present; with the build's keyword-map memo.
/// The draft is `schema_draft(draft, schema)`, as its compilation chose, and
/// the keywords that compilation's validator never evaluates are Unsupported
/// (NotChecked), with every entry below them.
void fill_keyword_map(const Json& schema, Draft draft, KeywordCoverageMap& map, KeywordMapMemo* memo = nullptr);

/// Deepest paths first, a Keyword or Node entry that needs both outcomes
/// becomes NeedsValid when every Keyword entry below it is NeedsValid.
void propagate_needs_valid(KeywordCoverageMap& map);

/// The patterns compiling removed become Unsupported entries (invalid
/// pattern), replacing what was there; the list is released.
void enter_removed_patterns(KeywordCoverageMap& map, CompiledSchema& compiled);

}  // namespace varnitel

/*
 * Compiles one schema into a validator and fills the keyword coverage map that goes with it.
 * Compiling also lists the patterns it dropped; a later step writes those into the map and then
 * empties the lists, so it works once per compiled schema. The functions are thin wrappers that
 * add error conversion, the choice of draft and the release of memory.
 */
#include "openapi/keyword_maps.h"

#include <string>         // std::string
#include <unordered_set>  // std::unordered_set

#include "lumvex/openapi_formats.h"

namespace varnitel {

std::expected<CompiledSchema, SpecError> compile_schema(Json& schema, Draft draft, SchemaSide side,
                                                        const CompileShare& share, SchemaMemberIndex* members) {
  auto compiled = compile_validator(schema, draft, share.retriever, members, share.memos.get(), side);
  if (!compiled) {
    SpecError error = SpecError::with_message(SpecErrorKind::SchemaCompile, std::move(compiled.error().message));
    error.location = std::move(compiled.error().location);
    return std::unexpected(std::move(error));
  }
  return std::move(*compiled);
}

void fill_keyword_map(const Json& schema, Draft draft, KeywordCoverageMap& map, KeywordMapMemo* memo) {
  std::unordered_set<std::string> visited;
  // The draft and the options the schema's validator was compiled with, so
  // that what it never evaluates is marked so.
  Draft chosen = schema_draft(draft, schema);
  // Taken before the build, so that entries already in the map can be told from those the build
  // adds.
  std::size_t early = map.size();
  build_keyword_map(schema, schema, chosen, visited, "", map, memo, &openapi_validator_config(chosen));
  mark_below_unchecked(map, early);
}

void propagate_needs_valid(KeywordCoverageMap& map) { promote_satisfiability(map); }

void enter_removed_patterns(KeywordCoverageMap& map, CompiledSchema& compiled) {
  mark_invalid_patterns(map, compiled);
  // Only after marking, which is handed these lists. clear() alone keeps the capacity;
  // shrink_to_fit() asks for the memory back.
  compiled.invalid_patterns.clear();
  compiled.invalid_patterns.shrink_to_fit();
  compiled.emptied_pattern_keywords.clear();
  compiled.emptied_pattern_keywords.shrink_to_fit();
}

}  // namespace varnitel

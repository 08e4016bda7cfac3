// The validator compilation seam, and the stage that
// turns the patterns removed during compilation into Unsupported entries.
//
// INTERIM: the JSON Schema validator does not exist yet, so compilation is
// only the preprocessing ("xml" annotations and readOnly
// properties removed from the caller's schema), and the result holds no
// validator. With no validator there is no meta-schema check and no retry,
// so no pattern is ever removed; keyword outcomes are not counted yet
// (see trace.cc). The compile steps, the retry loop and the
// OpenAPI formats and keywords arrive with the validator.

#include "lumvex/coverage.h"
#include "lumvex/preprocess.h"

namespace varnitel {

std::expected<CompiledSchema, SchemaCompileError> compile_validator(Json& schema, Draft draft,
                                                                    SchemaMemberIndex* members) {
  (void)draft;  // chooses the meta-schema and keyword set once the validator exists
  std::uint8_t names = members != nullptr ? members->names_within(schema) : SchemaMemberIndex::kAll;
  if (names & SchemaMemberIndex::kXml) strip_xml_annotations(schema);
  if (names & SchemaMemberIndex::kReadOnly) strip_read_only_properties(schema);
  return CompiledSchema{};
}

void mark_invalid_patterns(KeywordCoverageMap& map, const CompiledSchema& compiled) {
  for (const auto& [path, value] : compiled.invalid_patterns)
    keyword_map_insert(map, path, KeywordEntry::unsupported(UnsupportedReason::InvalidPattern));
}

}  // namespace varnitel

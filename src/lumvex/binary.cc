// Binary string bodies: {"type": "string", "format": "binary"}
// with nothing but annotations beside them. Such a body is recorded as a
// string that cannot fail, so its root, "type" and "format" need only a
// passing instance.
//
// Tested by tests/cpp/lumvex/lumvex_preprocess_test.cc.

#include "lumvex/analysis.h"
#include "lumvex/coverage.h"

namespace varnitel {

bool is_binary_string_schema(const Json& schema) {
  if (!schema.is_object()) return false;
  const Json* type = schema.find("type");
  const Json* format = schema.find("format");
  if (type == nullptr || !type->is_string() || type->str() != "string") return false;
  if (format == nullptr || !format->is_string() || format->str() != "binary") return false;
  for (const auto& member : schema.members()) {
    auto name = member.name();
    if (name != "type" && name != "format" && !is_annotation_keyword(name)) return false;
  }
  return true;
}

bool mark_binary_schema(const Json& schema, KeywordCoverageMap& map) {
  if (!is_binary_string_schema(schema)) return false;
  keyword_map_insert(map, "", KeywordEntry::make(EntryKind::Node, Satisfiability::NeedsValid));
  keyword_map_insert(map, "/type", KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid));
  keyword_map_insert(map, "/format", KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid));
  return true;
}

}  // namespace varnitel

#pragma once
// What the document model and the recorders call in the keyword coverage
// layer: the map builder, the OpenAPI preprocessing writers, the validator
// compilation seam and the trace recorder.

#include <expected>     // std::expected
#include <memory>       // std::shared_ptr
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <unordered_set>  // std::unordered_set
#include <utility>      // std::pair
#include <vector>       // std::vector

#include "json/value.h"
#include "lumvex/map.h"
#include "referencing/draft.h"

namespace varnitel {

class Validator;  // the compiled JSON Schema validator (validator/)
class SchemaMemberIndex;  // lumvex/preprocess.h

/// A compiled parameter or body schema with the `pattern` members that had to
/// be taken out for it to compile: (schema path ending in "/pattern", value).
struct CompiledSchema {
  std::shared_ptr<const Validator> validator;  // null until the validator exists
  std::vector<std::pair<std::string, Json>> invalid_patterns;
};

/// Why a schema did not compile; `message` is the validation error's text.
struct SchemaCompileError {
  std::string message;
};

/// Compiles the OpenAPI-flavoured validator of `schema`, which is changed in
/// place: "xml" annotations and readOnly properties are removed first
/// (a removal `members` finds nothing for is skipped).
/// Interim until the validator exists: only that preprocessing runs, and the
/// result holds no validator (lumvex/compile.cc).
std::expected<CompiledSchema, SchemaCompileError> compile_validator(Json& schema, Draft draft,
                                                                    SchemaMemberIndex* members = nullptr);

/// Stage 5: the entry of every removed pattern becomes Unsupported with
/// InvalidPattern.
void mark_invalid_patterns(KeywordCoverageMap& map, const CompiledSchema& compiled);

/// Enters an entry for every keyword, element, example and subschema met
/// below `path`; references are walked once per reference text, under the
/// target's own pointer. Existing entries stay as they are. A reference that
/// does not resolve gets its "$ref" entry (Both) and walks nothing; a walk
/// stops below `kMaxSchemaWalkDepth` levels (support/limits.h).
void build_keyword_map(const Json& root, const Json& schema, Draft draft,
                       std::unordered_set<std::string>& visited_refs, std::string_view path,
                       KeywordCoverageMap& map);

/// Marks NeedsValid where a string instance cannot fail (see the writers'
/// own comments); run on a fresh map before `build_keyword_map`.
void relax_string_types(const Json& root, const Json& schema, KeywordCoverageMap& map,
                        std::string_view path);

/// `relax_string_types` for several schemas of one root into one map (the
/// properties of a form, every "propertyNames"): a reference target is
/// relaxed once for all of them, so many schemas that reach one large
/// component cost one walk of it. The entries are those of one call per
/// schema.
class StringTypeRelaxer {
 public:
  StringTypeRelaxer(const Json& root, KeywordCoverageMap& map) : root_(root), map_(map) {}
  StringTypeRelaxer(const StringTypeRelaxer&) = delete;  // holds the root and the map by reference
  StringTypeRelaxer& operator=(const StringTypeRelaxer&) = delete;

  void relax(const Json& schema, std::string_view path);

 private:
  void relax(const Json& schema, const std::string& path, std::size_t depth);
  void relax_items(const Json& list, const std::string& path, std::string_view keyword, std::size_t depth);

  const Json& root_;
  KeywordCoverageMap& map_;
  std::unordered_set<std::string> followed_;  // the pointers of the targets relaxed
};
/// With `members`, a schema without any "propertyNames" is not walked.
void relax_property_names(const Json& schema, KeywordCoverageMap& map, SchemaMemberIndex* members = nullptr);
bool is_binary_string_schema(const Json& schema);
bool mark_binary_schema(const Json& schema, KeywordCoverageMap& map);

/// Traces `instance` through the compiled validator and counts every keyword
/// outcome in `map`, stamping newly covered entries with `timestamp`.
/// Interim until the validator exists: keyword outcomes are not counted yet,
/// and the map is left as it is (lumvex/trace.cc).
void trace_value(KeywordCoverageMap& map, const Json& schema_root, const Json& instance,
                 const CompiledSchema& compiled, double timestamp);

}  // namespace varnitel

#pragma once
// Content entries: the media types of one response, each with its hydrated
// schema, compiled validator, keyword coverage map and XML hints.

#include <cstdint>  // std::uint64_t
#include <memory>   // std::shared_ptr
#include <vector>   // std::vector

#include "json/value.h"
#include "lumvex/coverage.h"
#include "lumvex/map.h"
#include "openapi/media_type.h"
#include "openapi/parameters/xml_hints.h"
#include "openapi/spec_error.h"
#include "referencing/draft.h"

namespace varnitel {

struct ContentEntry {
  MediaType media_type;
  std::uint64_t hits = 0;
  double fully_covered_at = 0.0;
  KeywordCoverageMap keywords;
  Json schema;             // hydrated, as compiling left it
  CompiledSchema validator;  // its removed patterns are entries of `keywords`
  XmlHints xml_hints;  // empty unless the media type is application/xml or text/xml
};

/// Content schemas already hydrated, compiled and mapped during one build,
/// by schema text and draft. A response schema that many operations share
/// (an error response, say) is then prepared once, and each entry takes a
/// copy of its keyword map and shares its schema and validator.
/// Schemas are hydrated with `hydration` and prepared with `members` when
/// given; their compilations share `share`.
class ContentSchemaCache;
class HydrationCache;
std::shared_ptr<ContentSchemaCache> new_content_schema_cache(std::shared_ptr<HydrationCache> hydration = nullptr,
                                                             std::shared_ptr<SchemaMemberIndex> members = nullptr,
                                                             CompileShare share = {});

/// The content entries of one response object (its "$ref" already
/// followed): one per member of "content" whose value has a "schema", most
/// specific media type first (type/subtype, then type/* and */subtype, then
/// */*), equal specificity in key order. A member that fails (a key that is
/// no media type, a second key with the same essence, a schema that does not
/// hydrate or compile) gets no entry; its error is appended to `errors` at
/// `place` with the member's key as media type.
/// Their schemas are response schemas: readOnly properties stay in them.
/// Entries of media types whose bodies are not traced have every map entry
/// Unsupported. Only XML entries get XML hints: a body reaches an entry of
/// its own essence, and only XML bodies are read with hints.
std::vector<ContentEntry> build_content_map(const Json& holder, const Json& root, Draft draft,
                                            std::vector<PlacedError>& errors, const IssuePlace& place = {},
                                            ContentSchemaCache* cache = nullptr);

}  // namespace varnitel

// Content entries of a response. A schema is prepared (hydrated, compiled,
// mapped and promoted) apart from its media type, so that within one build
// the same schema text is prepared once however many responses carry it.
// Tested by tests/cpp/openapi/openapi_content_test.cc.

#include "openapi/content.h"

#include <algorithm>  // std::stable_sort
#include <string>     // std::string

#include <unordered_map>  // std::unordered_map
#include <unordered_set>  // std::unordered_set

#include "hydration/hydrate.h"
#include "json/writer.h"
#include "lumvex/preprocess.h"
#include "openapi/keyword_maps.h"

namespace varnitel {

// One schema made ready for a content entry: everything but the steps that
// depend on the media type (XML hints, the untraceable marks).
struct PreparedSchema {
  std::optional<SpecError> error;  // hydration or compilation failed
  Json source;                     // hydrated, before compiling took the "xml" annotations
  Json schema;
  CompiledSchema validator;
  KeywordCoverageMap keywords;
};

// Response schemas repeat across operations (shared error bodies, lists of
// one component); each distinct schema text is prepared once per build and
// every entry copies the prepared map, which costs far less than building it.
class ContentSchemaCache {
 public:
  std::unordered_map<std::string, std::optional<PreparedSchema>> prepared;
  std::shared_ptr<HydrationCache> hydration;
  std::shared_ptr<SchemaMemberIndex> members;
  CompileShare share;
};

std::shared_ptr<ContentSchemaCache> new_content_schema_cache(std::shared_ptr<HydrationCache> hydration,
                                                             std::shared_ptr<SchemaMemberIndex> members,
                                                             CompileShare share) {
  auto cache = std::make_shared<ContentSchemaCache>();
  cache->share = std::move(share);
  cache->hydration = std::move(hydration);
  cache->members = std::move(members);
  return cache;
}

namespace {

PreparedSchema prepare(const Json& schema_value, const Json& root, Draft draft, HydrationCache* hydration,
                       SchemaMemberIndex* members, const CompileShare& share) {
  PreparedSchema prepared;
  auto hydrated = hydrate_schema(schema_value, root, schema_draft(draft, schema_value), hydration);
  if (!hydrated) {
    prepared.error = SpecError::from_hydration(std::move(hydrated.error()));
    return prepared;
  }
  prepared.source = *hydrated;
  prepared.schema = std::move(*hydrated);
  auto compiled = compile_schema(prepared.schema, draft, SchemaSide::Response, share, members);
  if (!compiled) {
    prepared.error = std::move(compiled.error());
    return prepared;
  }
  prepared.validator = std::move(*compiled);
  mark_binary_schema(prepared.schema, prepared.keywords);
  relax_property_names(prepared.schema, prepared.keywords, members);
  fill_keyword_map(prepared.schema, draft, prepared.keywords, share.maps.get());
  propagate_needs_valid(prepared.keywords);
  enter_removed_patterns(prepared.keywords, prepared.validator);
  return prepared;
}

// The cached preparation of the schema, or nullptr when this is the first
// time the schema is seen (the caller prepares its own).
const PreparedSchema* find_prepared(const Json& schema_value, const Json& root, Draft draft,
                                    ContentSchemaCache& cache) {
  std::string key(1, static_cast<char>(draft));
  write_json(key, schema_value);
  auto [found, first_sight] = cache.prepared.try_emplace(std::move(key));
  if (first_sight) found->second = prepare(schema_value, root, draft, cache.hydration.get(), cache.members.get(), cache.share);
  return &*found->second;
}

}  // namespace

std::vector<ContentEntry> build_content_map(const Json& holder, const Json& root, Draft draft,
                                            std::vector<PlacedError>& errors, const IssuePlace& place,
                                            ContentSchemaCache* cache) {
  std::vector<ContentEntry> entries;
  const Json* content = holder.find("content");
  if (content != nullptr && !content->is_object() && !content->is_null()) {
    PlacedError placed{place, SpecError::wrong_type("content", kTypeObject)};
    if (placed.place.site == IssueSite::Response) placed.place.name = "content";
    errors.push_back(std::move(placed));
  }
  if (content == nullptr || content->empty() || !content->is_object()) return entries;
  std::unordered_set<std::string> taken;  // the essences of the entries
  for (const JsonMember& member : content->members()) {
    std::string_view key = member.name();
    auto fail = [&](SpecError error) {
      PlacedError placed{place, std::move(error)};
      placed.place.media_type = key;
      errors.push_back(std::move(placed));
    };
    if (!member.value.is_object() && !member.value.is_null()) fail(SpecError::wrong_type({}, kTypeObject));
    const Json* schema_value = member.value.find("schema");
    if (schema_value == nullptr) continue;
    auto media_type = parse_media_type(key);
    if (!media_type) {
      fail(SpecError::with_message(SpecErrorKind::NotMediaType, std::string(key)));
      continue;
    }
    if (taken.contains(media_type->essence)) {
      fail(SpecError::with_message(SpecErrorKind::DuplicateMediaType, media_type->essence));
      continue;
    }
    const PreparedSchema* shared = cache != nullptr ? find_prepared(*schema_value, root, draft, *cache) : nullptr;
    PreparedSchema own;
    if (shared == nullptr) own = prepare(*schema_value, root, draft, nullptr, nullptr, {});
    const PreparedSchema& prepared = shared != nullptr ? *shared : own;
    if (prepared.error) {
      fail(*prepared.error);
      continue;
    }
    ContentEntry entry;
    entry.media_type = std::move(*media_type);
    entry.schema = prepared.schema;
    entry.validator = prepared.validator;
    if (shared != nullptr)
      entry.keywords = shared->keywords;
    else
      entry.keywords = std::move(own.keywords);
    auto [type, subtype] = media_type_parts(entry.media_type);
    if (is_xml_media_type(type, subtype)) entry.xml_hints = build_xml_hints(prepared.source);
    if (!is_traceable_media_type(type, subtype)) mark_untraceable(entry.keywords);
    taken.insert(entry.media_type.essence);
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const ContentEntry& a, const ContentEntry& b) {
    return media_type_specificity(a.media_type) > media_type_specificity(b.media_type);
  });
  return entries;
}

}  // namespace varnitel

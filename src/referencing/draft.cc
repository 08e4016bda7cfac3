// Draft detection, the keyword table and identifiers of schema objects.

#include "referencing/draft.h"

#include <array>    // std::array
#include <cstddef>  // std::size_t

#include "json/pointer.h"

namespace varnitel {
namespace {

// Works out which draft governs a schema and answers questions that depend on it. A pointer walk
// runs draft detection at each value it enters, and detection hands the "$schema" text to the URL
// comparison. Keyword lookup and identifier lookup take the resulting draft as given. Nothing is
// kept between calls; the only shared data are constant tables, indexed by keyword length at
// compile time.
constexpr std::string_view kHttpHost = "http://json-schema.org";
constexpr std::string_view kHttpsHost = "https://json-schema.org";

struct KnownKeyword {
  std::string_view name;
  // The first draft that knows the name. There is no upper bound, so "additionalItems", listed
  // from draft 4, still counts as known in Draft202012.
  Draft since;
};

// Ordered by length, so a lookup compares with the few names of its length.
constexpr std::array<KnownKeyword, 54> kKeywords{{
    {"id", Draft::Draft4},  // draft 4 only, see is_known_keyword
    {"if", Draft::Draft7},
    {"$id", Draft::Draft6},
    {"not", Draft::Draft4},
    {"$ref", Draft::Draft4},
    {"else", Draft::Draft7},
    {"enum", Draft::Draft4},
    {"then", Draft::Draft7},
    {"type", Draft::Draft4},
    {"$defs", Draft::Draft201909},
    {"allOf", Draft::Draft4},
    {"anyOf", Draft::Draft4},
    {"const", Draft::Draft6},
    {"items", Draft::Draft4},
    {"oneOf", Draft::Draft4},
    {"format", Draft::Draft4},
    {"$anchor", Draft::Draft201909},
    {"$schema", Draft::Draft4},
    {"maximum", Draft::Draft4},
    {"minimum", Draft::Draft4},
    {"pattern", Draft::Draft4},
    {"contains", Draft::Draft6},
    {"maxItems", Draft::Draft4},
    {"minItems", Draft::Draft4},
    {"required", Draft::Draft4},
    {"maxLength", Draft::Draft4},
    {"minLength", Draft::Draft4},
    {"multipleOf", Draft::Draft4},
    {"properties", Draft::Draft4},
    {"$dynamicRef", Draft::Draft202012},
    {"definitions", Draft::Draft4},
    {"maxContains", Draft::Draft201909},
    {"minContains", Draft::Draft201909},
    {"prefixItems", Draft::Draft202012},
    {"uniqueItems", Draft::Draft4},
    {"dependencies", Draft::Draft4},
    {"$recursiveRef", Draft::Draft201909},
    {"contentSchema", Draft::Draft201909},
    {"maxProperties", Draft::Draft4},
    {"minProperties", Draft::Draft4},
    {"propertyNames", Draft::Draft6},
    {"$dynamicAnchor", Draft::Draft202012},
    {"additionalItems", Draft::Draft4},
    {"contentEncoding", Draft::Draft6},
    {"$recursiveAnchor", Draft::Draft201909},
    {"contentMediaType", Draft::Draft6},
    {"dependentSchemas", Draft::Draft201909},
    {"exclusiveMaximum", Draft::Draft4},
    {"exclusiveMinimum", Draft::Draft4},
    {"unevaluatedItems", Draft::Draft201909},
    {"dependentRequired", Draft::Draft201909},
    {"patternProperties", Draft::Draft4},
    {"additionalProperties", Draft::Draft4},
    {"unevaluatedProperties", Draft::Draft201909},
}};

// The length of "unevaluatedProperties", the longest name. A longer entry needs a larger value
// here, or the static_assert below stops the build.
constexpr std::size_t kMaxKeywordLength = 21;

// kFirstOfLength[n] up to kFirstOfLength[n + 1]: the entries of length n.
constexpr auto kFirstOfLength = [] {
  // One slot for each length from 0 to the maximum, plus an end slot so that the longest length
  // also has an upper bound.
  std::array<std::size_t, kMaxKeywordLength + 2> first{};
  std::size_t at = 0;
  for (std::size_t length = 0; length <= kMaxKeywordLength; ++length) {
    // A length without entries gets the same start as the next one, hence an empty range. Lengths
    // 0, 1 and 2 start at 0; "id" and "if" then move the start of length 3 to 2.
    first[length] = at;
    while (at < kKeywords.size() && kKeywords[at].name.size() == length) ++at;
  }
  first[kMaxKeywordLength + 1] = at;
  return first;
}();
// The scan cannot get past an entry that is shorter than its predecessor, so a misplaced name
// leaves the final count below the table size.
static_assert(kFirstOfLength[kMaxKeywordLength + 1] == kKeywords.size(), "keyword table must be ordered by length");

}  // namespace

Draft draft_from_meta_schema_url(std::string_view url) noexcept {
  while (!url.empty() && url.back() == '#') url.remove_suffix(1);
  std::string_view path;
  if (url.starts_with(kHttpsHost))
    path = url.substr(kHttpsHost.size());
  else if (url.starts_with(kHttpHost))
    path = url.substr(kHttpHost.size());
  else
    return Draft::Unknown;
  // The whole remainder after the host must match, so a further path segment gives Unknown. Either
  // scheme is accepted for every draft, whichever one the published identifier uses.
  if (path == "/draft-04/schema") return Draft::Draft4;
  if (path == "/draft-06/schema") return Draft::Draft6;
  if (path == "/draft-07/schema") return Draft::Draft7;
  if (path == "/draft/2019-09/schema") return Draft::Draft201909;
  if (path == "/draft/2020-12/schema") return Draft::Draft202012;
  return Draft::Unknown;
}

Draft detect_draft(Draft fallback, const Json& contents) noexcept {
  const Json* schema = contents.find("$schema");
  if (schema == nullptr || !schema->is_string()) return fallback;
  // A string that names no listed draft yields Unknown here, not the fallback: a custom
  // meta-schema overrides the inherited draft.
  return draft_from_meta_schema_url(schema->str());
}

Draft draft_at_pointer(Draft root_draft, const Json& root, std::string_view pointer) noexcept {
  Draft draft = root_draft;
  // An empty pointer names the root itself, whose draft the caller has already determined.
  if (!pointer.starts_with('/')) return draft;
  const Json* current = &root;
  // `at` rests on the "/" before the current token. For "/a/b" it is 0 (token "a", next 2), then 2
  // (token "b", next npos), which ends the loop.
  for (std::size_t at = 0; at != std::string_view::npos;) {
    std::size_t next = pointer.find('/', at + 1);
    current = pointer_step(*current, pointer.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
    if (current == nullptr) break;
    // The draft found so far is the fallback, so a value without its own "$schema" inherits from
    // the nearest value above it that has one.
    draft = detect_draft(draft, *current);
    at = next;
  }
  return draft;
}

bool is_known_keyword(Draft draft, std::string_view keyword) noexcept {
  // Keeps both indexes into kFirstOfLength in range; the second one reads slot size + 1.
  if (keyword.size() > kMaxKeywordLength) return false;
  for (std::size_t i = kFirstOfLength[keyword.size()]; i < kFirstOfLength[keyword.size() + 1]; ++i) {
    const KnownKeyword& entry = kKeywords[i];
    if (entry.name != keyword) continue;
    // The ordinary "since" test would accept "id" in every later draft too, where the identifier
    // keyword is "$id".
    if (keyword == "id") return draft == Draft::Draft4;
    // Unknown has the highest number, so it passes this test for every entry.
    return draft >= entry.since;
  }
  return false;
}

std::optional<std::string_view> id_of(Draft draft, const Json& contents) noexcept {
  if (!contents.is_object()) return std::nullopt;
  bool legacy = draft <= Draft::Draft7;
  // Unknown reads "$id", like every draft but draft 4.
  const Json* id = contents.find(draft == Draft::Draft4 ? "id" : "$id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  // In draft 7 {"$id": "#a"} declares no identifier, while in 2019-09 the same object yields "#a".
  // The mere presence of "$ref" is enough here, whatever its type.
  if (legacy && (contents.contains("$ref") || id->str().starts_with('#'))) return std::nullopt;
  return id->str();
}

}  // namespace varnitel

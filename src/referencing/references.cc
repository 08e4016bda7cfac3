// Reference collection: what a "$ref" or "$schema" text means for the
// registry under construction. A reference into the same document queues a
// local target; any other text is resolved and recorded as an external
// reference (a document to retrieve, or a meta-schema to check); a text
// that names one of the JSON Schema standard's own meta-schemas is not
// recorded at all, and for "$ref" the embedded meta-schemas of the draft it
// names are requested instead.

#include <utility>  // std::exchange

#include "json/pointer.h"
#include "referencing/build_state.h"
#include "referencing/uri/uri.h"
#include "referencing/uri/uri_syntax.h"

namespace varnitel {
namespace {

constexpr std::string_view kHttpsDraftPrefix = "https://json-schema.org/draft/";  // 2019-09 and later
constexpr std::string_view kHttpDraftPrefix = "http://json-schema.org/draft-";    // drafts 4, 6 and 7

// The draft whose meta-schemas a text under one of the two prefixes names;
// the build's default draft when it names none that is embedded.
Draft named_draft(std::string_view text, Draft fallback) {
  auto followed = [](std::string_view rest, std::string_view name) {
    return rest.starts_with(name) && (rest.size() == name.size() || rest[name.size()] == '/' ||
                                      rest[name.size()] == '#');
  };
  if (text.starts_with(kHttpsDraftPrefix)) {
    std::string_view rest = text.substr(kHttpsDraftPrefix.size());
    if (followed(rest, "2019-09")) return Draft::Draft201909;
    if (followed(rest, "2020-12")) return Draft::Draft202012;
  } else if (text.starts_with(kHttpDraftPrefix)) {
    std::string_view rest = text.substr(kHttpDraftPrefix.size());
    if (followed(rest, "04")) return Draft::Draft4;
    if (followed(rest, "06")) return Draft::Draft6;
    if (followed(rest, "07")) return Draft::Draft7;
  }
  return fallback == Draft::Unknown ? Draft::Draft202012 : fallback;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// RFC 3986 fragment characters: pchar, "/" and "?", with "%" only as the
// start of a complete triplet.
bool valid_fragment(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain || std::string_view("-._~!$&'()*+,;=:@/?").find(c) != std::string_view::npos) continue;
    if (c == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

// A reference read against a base that has a fragment: the part before "#"
// against the base without its fragment, then the reference's own fragment
// (percent-encoded when it is not valid as it stands).
std::expected<ParsedUri, ReferenceError> resolve_under_fragment(const ParsedUri& base, std::string_view text,
                                                                BuildState& state) {
  ParsedUri cut = base.without_fragment();
  std::size_t hash = text.find('#');
  auto resolved = state.cache.resolve(cut, text.substr(0, hash));
  if (!resolved) return std::unexpected(std::move(resolved).error());
  if (hash == std::string_view::npos) return **resolved;
  std::string_view fragment = text.substr(hash + 1);
  std::string& scratch = state.references.scratch;
  scratch.assign((*resolved)->text_without_fragment());
  scratch += '#';
  if (valid_fragment(fragment))
    scratch += fragment;
  else
    percent_encode_into(fragment, scratch);
  auto joined = uri_syntax::parse(scratch, true);
  scratch.clear();
  if (!joined)  // cannot happen: both parts are valid
    return std::unexpected(ReferenceError::InvalidUri{std::string(text), joined.error(), true});
  return *std::move(joined);
}

}  // namespace

void ExternalReferences::insert(ExternalReference reference) {
  // The resolved text holds no NUL, so the first NUL ends it.
  std::string key(1, reference.is_schema ? 's' : 'r');
  key += reference.resolved.text();
  key += '\0';
  key += reference.reference;
  if (keys_.insert(std::move(key)).second) entries_.push_back(std::move(reference));
}

std::vector<ExternalReference> ExternalReferences::take() {
  keys_.clear();
  return std::exchange(entries_, {});
}

bool mark_visited(ReferenceCollection& references, const Json& value, const SharedUri& base, Draft draft) {
  return !references.visited.insert(VisitKey{&value, base.get(), draft}).second;
}

std::expected<void, ReferenceError> collect_references(const SharedUri& base, const Json& document_root,
                                                       std::optional<std::string_view> ref,
                                                       std::optional<std::string_view> schema, BuildState& state,
                                                       const SharedUri& document_uri, LocalReferenceSet& local) {
  ReferenceCollection& references = state.references;
  bool base_is_meta_schema = base->text().starts_with(kHttpsDraftPrefix);
  for (int pass = 0; pass < 2; ++pass) {
    bool is_schema = pass == 1;
    std::optional<std::string_view> text = is_schema ? schema : ref;
    if (!text) continue;
    bool names_meta_schema = text->starts_with(kHttpsDraftPrefix) || text->starts_with(kHttpDraftPrefix);
    if (names_meta_schema || base_is_meta_schema) {
      if (!is_schema) {
        Draft draft = named_draft(names_meta_schema ? *text : base->text(), state.default_draft);
        references.meta_schema_drafts |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(draft));
      }
      continue;
    }
    if (*text == "#") continue;
    if (text->starts_with('#')) {
      if (!local.insert(LocalReferenceKey{base.get(), *text}).second) continue;
      std::string_view pointer = *text;
      while (pointer.starts_with('#')) pointer.remove_prefix(1);
      if (const Json* target = pointer_lookup(document_root, pointer))
        references.local_targets.push_back(LocalTarget{std::string(pointer), document_uri, target});
      continue;
    }
    std::expected<ParsedUri, ReferenceError> resolved;
    if (base->has_fragment()) {
      resolved = resolve_under_fragment(*base, *text, state);
    } else {
      auto shared = state.cache.resolve(*base, *text);
      if (shared)
        resolved = **shared;
      else
        resolved = std::unexpected(std::move(shared).error());
    }
    if (!resolved) return std::unexpected(std::move(resolved).error());
    references.external_references.insert(ExternalReference{std::string(*text), *std::move(resolved), is_schema});
  }
  return {};
}

}  // namespace varnitel

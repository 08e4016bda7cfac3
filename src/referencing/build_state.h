#pragma once
// The working state of one registry build, shared by its walks, reference
// collection and the pass over local reference targets. Private to the
// referencing library; everything here lives for one build and belongs to
// the thread that runs it.

#include <cstddef>        // std::size_t
#include <cstdint>        // std::uint8_t
#include <deque>          // std::deque
#include <expected>       // std::expected
#include <functional>     // std::hash
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <unordered_set>  // std::unordered_set
#include <vector>         // std::vector

#include "referencing/error.h"
#include "referencing/store.h"
#include "referencing/uri/parsed_uri.h"
#include "referencing/uri/resolution_cache.h"

namespace varnitel {

/// A "$ref" or "$schema" that names something outside its document,
/// resolved against the base of the object that holds it.
struct ExternalReference {
  std::string reference;  // as written
  ParsedUri resolved;
  bool is_schema;  // from "$schema"
};

/// A JSON Pointer target of a local reference ("#/..."), to be searched for
/// further references.
struct LocalTarget {
  std::string fragment;  // the reference without its leading "#"s
  SharedUri document_uri;
  const Json* target;
};

/// (schema value, base URI record, draft): a subschema searched for
/// references under that base and draft. Addresses are identities; every
/// base of a build is kept alive by the documents or the resolution cache.
struct VisitKey {
  const Json* value;
  const ParsedUri* base;
  Draft draft;
  friend bool operator==(const VisitKey&, const VisitKey&) = default;
};
struct VisitKeyHash {
  std::size_t operator()(const VisitKey& key) const noexcept {
    std::size_t h = std::hash<const void*>{}(key.value);
    h ^= std::hash<const void*>{}(key.base) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ static_cast<std::size_t>(key.draft);
  }
};

/// The local references already followed in one walk: (base record,
/// reference text as written in the document).
struct LocalReferenceKey {
  const ParsedUri* base;
  std::string_view reference;
  friend bool operator==(const LocalReferenceKey&, const LocalReferenceKey&) = default;
};
struct LocalReferenceKeyHash {
  std::size_t operator()(const LocalReferenceKey& key) const noexcept {
    return std::hash<const void*>{}(key.base) ^ (std::hash<std::string_view>{}(key.reference) << 1);
  }
};
using LocalReferenceSet = std::unordered_set<LocalReferenceKey, LocalReferenceKeyHash>;

/// External references in the order they were found, each once.
class ExternalReferences {
 public:
  void insert(ExternalReference reference);
  bool empty() const noexcept { return entries_.empty(); }
  /// Takes every entry out, in insertion order.
  std::vector<ExternalReference> take();

 private:
  std::vector<ExternalReference> entries_;
  std::unordered_set<std::string> keys_;
};

struct ReferenceCollection {
  std::string scratch;  // percent-encoding buffer, emptied after each use
  std::vector<LocalTarget> local_targets;
  ExternalReferences external_references;
  std::unordered_set<VisitKey, VisitKeyHash> visited;
  /// One bit per draft whose embedded meta-schemas a skipped "$ref" asked
  /// for (bit n for `Draft` n; Unknown counts as 2020-12).
  std::uint8_t meta_schema_drafts = 0;
};

/// The set of every URI text the build registered, retrieved, loaded as an
/// embedded meta-schema or derived from an identifier.
using KnownUris = std::unordered_set<std::string, TextOps, TextOps>;

/// The documents of one build by URI (compared by text).
using DocumentTable = std::unordered_map<SharedUri, DocumentHandle, SharedUriByText, SharedUriByText>;

/// A document, or a subschema of it, waiting to be walked.
struct WalkTask {
  std::string pointer;  // empty: the whole document
  SharedUri uri;        // the document's, also the walk's base
  Draft draft;
};

struct BuildState {
  ResourceStore store;
  std::deque<WalkTask> queue;
  std::vector<std::string> unknown_meta_schemas;
  ReferenceCollection references;
  DocumentTable documents;
  KnownUris known_uris;
  ResolutionCache cache;
  Draft default_draft = Draft::Draft202012;
};

/// Records what the "$ref" and "$schema" texts of one schema object mean
/// for the build: local targets, external references, or a request for the
/// embedded meta-schemas.
std::expected<void, ReferenceError> collect_references(const SharedUri& base, const Json& document_root,
                                                       std::optional<std::string_view> ref,
                                                       std::optional<std::string_view> schema, BuildState& state,
                                                       const SharedUri& document_uri, LocalReferenceSet& local);

/// Inserts (value, base, draft) into `visited`; true when it was there.
bool mark_visited(ReferenceCollection& references, const Json& value, const SharedUri& base, Draft draft);

/// Walks a document (or the subschema `value` of it) for identifiers,
/// anchors and references, then the subtrees its nesting bound deferred.
std::expected<void, ReferenceError> walk_document(BuildState& state, const SharedUri& uri,
                                                  const DocumentHandle& document, const Json& value, Draft draft,
                                                  bool is_root);

/// Follows every recorded local target from its document's root and
/// searches it for further references, until none are left.
std::expected<void, ReferenceError> process_local_targets(BuildState& state);

}  // namespace varnitel

#pragma once
// The registry: schema resources addressed by absolute URI, with their
// drafts and anchors, built once from the documents a caller supplies and
// every external document they reference (fetched through a retriever),
// plus the embedded meta-schemas when a reference names one. A finished
// registry never fetches anything and never changes, apart from its
// resolution cache, which any number of threads may use at once.
//
//   RegistryInput input;
//   input.add(*parse_uri("json-schema:///"), ResourceInput::resource_ref(schema, Draft::Draft7));
//   input.retriever = retriever;  // refuses everything unless replaced
//   auto registry = build_registry(std::move(input));
//   Resolver resolver(*registry, base);  // see referencing/resolver.h

#include <cstddef>        // std::size_t
#include <expected>       // std::expected
#include <memory>         // std::shared_ptr, std::unique_ptr
#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_set>  // std::unordered_set
#include <utility>        // std::pair
#include <vector>         // std::vector

#include "json/value.h"
#include "referencing/draft.h"
#include "referencing/error.h"
#include "referencing/resource.h"
#include "referencing/retrieval/retriever.h"
#include "referencing/store.h"
#include "referencing/uri/parsed_uri.h"
#include "referencing/uri/resolution_cache.h"
#include "referencing/vocabulary.h"

namespace varnitel {

/// One document given to a registry build. Json values share their
/// contents when copied, so `value` and `resource` never copy a document;
/// the `_ref` forms keep a reference, and the caller keeps the document
/// alive as long as the registry.
class ResourceInput {
 public:
  /// Registered under the build's draft when it has one, else the draft its
  /// "$schema" names (2020-12 without one).
  static ResourceInput value(Json document) { return ResourceInput(std::move(document), nullptr, std::nullopt); }
  static ResourceInput value_ref(const Json& document) { return ResourceInput(Json(), &document, std::nullopt); }
  /// Registered under `draft` whatever its "$schema" says.
  static ResourceInput resource(Json document, Draft draft) {
    return ResourceInput(std::move(document), nullptr, draft);
  }
  static ResourceInput resource_ref(const Json& document, Draft draft) {
    return ResourceInput(Json(), &document, draft);
  }

  const Json& contents() const noexcept { return external_ != nullptr ? *external_ : owned_; }
  bool is_reference() const noexcept { return external_ != nullptr; }
  std::optional<Draft> draft() const noexcept { return draft_; }

 private:
  ResourceInput(Json owned, const Json* external, std::optional<Draft> draft)
      : owned_(std::move(owned)), external_(external), draft_(draft) {}
  Json owned_;
  const Json* external_;
  std::optional<Draft> draft_;
};

class Registry;

/// What a registry build consumes.
struct RegistryInput {
  /// The documents by absolute URI, in the order they were added (which is
  /// the order they are walked in).
  std::vector<std::pair<ParsedUri, ResourceInput>> resources;
  /// Asked for every document the build must fetch.
  std::shared_ptr<const Retriever> retriever = std::make_shared<DefaultRetriever>();
  /// Lookups that find nothing continue here; it must outlive the registry.
  const Registry* parent = nullptr;
  /// The default draft of the build; 2020-12 when absent.
  std::optional<Draft> draft;
  /// Whether the targets of local references are searched for references
  /// to further documents. A caller that knows that no "$ref" or "$schema"
  /// text inside its documents leads outside them (every one starts with
  /// "#") and that they hold no identifier turns it off: the search would
  /// find nothing.
  bool search_local_targets = true;

  /// Adds a document; a URI already present (same text) keeps its place and
  /// gets the new document.
  void add(ParsedUri uri, ResourceInput resource);
};

class Registry {
 public:
  Registry(Registry&&) noexcept = default;
  Registry& operator=(Registry&&) noexcept = default;
  Registry(const Registry&) = delete;  // resolvers and lookups point into it
  Registry& operator=(const Registry&) = delete;

  /// The resource registered under `uri` (absolute, compared by text), here
  /// or in a parent.
  std::optional<Resource> lookup_resource(std::string_view uri) const;
  /// The anchor `name` declared in the resource with `uri`, here or in a
  /// parent.
  std::optional<Anchor> find_anchor(std::string_view uri, std::string_view name) const;
  /// `find_anchor`, then under the resource's own identifier (without
  /// trailing "#"); NoSuchAnchor, or InvalidAnchor for a name with "/".
  std::expected<Anchor, ReferenceError> anchor(std::string_view uri, std::string_view name) const;
  /// `reference` resolved against `base` through the shared resolution
  /// cache; callable from any thread.
  std::expected<SharedUri, ReferenceError> resolve_against(const ParsedUri& base, std::string_view reference) const {
    return cache_->resolve(base, reference);
  }
  /// The vocabularies of `contents`: fixed sets for the five drafts, and
  /// for a custom meta-schema what its "$vocabulary" enables (all eight when
  /// it cannot be read). Never fails, never fetches.
  VocabularySet find_vocabularies(Draft draft, const Json& contents) const;

  /// Whether the build registered, retrieved, embedded or derived `uri`.
  bool knows_uri(std::string_view uri) const { return known_uris_.contains(uri); }
  const Registry* parent() const noexcept { return parent_; }
  /// Resources registered in this registry (not its parent).
  std::size_t resource_count() const noexcept { return store_.resource_count(); }
  std::size_t cached_resolutions() const { return cache_->size(); }

 private:
  friend std::expected<Registry, ReferenceError> build_registry(RegistryInput input);
  Registry() = default;

  ResourceStore store_;
  std::unordered_set<std::string, TextOps, TextOps> known_uris_;
  const Registry* parent_ = nullptr;
  std::unique_ptr<LockedResolutionCache> cache_;
};

/// Builds the registry: registers every input, walks every document for
/// identifiers, anchors and references, retrieves every external document
/// referenced (each at most once), registers the embedded meta-schemas of
/// each draft a reference names, and checks that every custom meta-schema
/// named in "$schema" is present. The first error ends the build.
std::expected<Registry, ReferenceError> build_registry(RegistryInput input);

}  // namespace varnitel

#pragma once
// The resolver: a position in a finished registry (a base URI and the
// chain of base URIs that led there) from which "$ref", "$dynamicRef" and
// "$recursiveRef" are followed. It never fetches: a reference to anything
// outside the registry is an error.
//
//   Resolver resolver(registry, base);             // base: a SharedUri
//   auto target = resolver.lookup("#/$defs/a");    // target->contents, ->resolver, ->draft
//   auto inner = resolver.enter_subresource(subschema, draft);  // after its "$id"

#include <expected>     // std::expected
#include <memory>       // std::shared_ptr
#include <string_view>  // std::string_view

#include "json/value.h"
#include "referencing/draft.h"
#include "referencing/error.h"
#include "referencing/uri/parsed_uri.h"
#include "referencing/vocabulary.h"

namespace varnitel {

class Registry;
struct Resolved;

/// One link of the dynamic scope chain: the base URI that was current
/// before a resource was entered, and the link entered before it. Chains
/// are persistent (new links share the tail) and released iteratively; a
/// link is created non-const (`std::make_shared<ScopeNode>`) and shared as
/// const, so its release may unlink it.
struct ScopeNode {
  SharedUri uri;
  std::shared_ptr<const ScopeNode> next;

  ScopeNode(SharedUri uri, std::shared_ptr<const ScopeNode> next) : uri(std::move(uri)), next(std::move(next)) {}
  ~ScopeNode();
  ScopeNode(const ScopeNode&) = delete;  // links are shared, never copied
  ScopeNode& operator=(const ScopeNode&) = delete;
};
using ScopeChain = std::shared_ptr<const ScopeNode>;

class Resolver {
 public:
  /// `registry` must outlive the resolver (and must not move meanwhile).
  Resolver(const Registry& registry, SharedUri base, ScopeChain scopes = {})
      : registry_(&registry), base_(std::move(base)), scopes_(std::move(scopes)) {}

  const Registry& registry() const noexcept { return *registry_; }
  const SharedUri& base() const noexcept { return base_; }
  /// The previous base URIs, the most recent first; empty at the start.
  const ScopeChain& scopes() const noexcept { return scopes_; }

  /// The target of a reference text: the resource at its URI, then the
  /// JSON Pointer or anchor of its fragment ("$dynamicRef" resolves a
  /// dynamic anchor to the outermost scope that declares it).
  std::expected<Resolved, ReferenceError> lookup(std::string_view reference) const;
  /// "$recursiveRef": the current resource, or with "$recursiveAnchor"
  /// true the outermost resource of the unbroken run of such resources in
  /// the scope chain.
  std::expected<Resolved, ReferenceError> lookup_recursive_ref() const;

  /// A resolver with the given resource entered: the base becomes `uri`,
  /// and the current base joins the scope chain unless it is `uri` already.
  Resolver enter_resource(SharedUri uri) const;
  /// A resolver for a subschema: its identifier (without trailing "#")
  /// read against the base, the scope chain unchanged; a copy of this one
  /// when it declares none.
  std::expected<Resolver, ReferenceError> enter_subresource(const Json& contents, Draft draft) const;

 private:
  const Registry* registry_;
  SharedUri base_;
  ScopeChain scopes_;
};

/// The answer of a lookup: the target (inside a document of the registry),
/// a resolver positioned at it, and its draft. A pointer that passes through
/// values naming a draft in "$schema" gives the draft of the innermost one
/// (the target's own included), which is then `draft_source`.
struct Resolved {
  const Json* contents;
  Resolver resolver;
  Draft draft;
  const Json* draft_source = nullptr;  // null: the draft is the resource's or the anchor's
};

/// The vocabularies of the resource under `uri`, or of `fallback` when none
/// is registered there.
VocabularySet vocabularies_of_resource(const Registry& registry, const ParsedUri& uri, Draft draft,
                                       const Json& fallback);
/// The vocabularies in force at a lookup's target: those of the value that
/// named its draft on the way, else those of its resource.
VocabularySet vocabularies_of_target(const Registry& registry, const Resolved& resolved);

}  // namespace varnitel

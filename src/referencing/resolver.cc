// The resolver's lookups: reference texts, anchors (plain and dynamic) and
// "$recursiveRef". JSON Pointer fragments are walked in resolver_pointer.cc.

#include "referencing/resolver.h"

#include "referencing/registry.h"
#include "referencing/resolver_pointer.h"

namespace varnitel {
namespace {

// The cause `lookup` puts inside its Unretrievable error when no registered resource has the
// resolved URI.
RetrievalError populated_registry() {
  return RetrievalError{"Retrieving external resources is not supported once the registry is populated",
                        "PopulatedRegistry", {}};
}

// Accepts only the JSON value true: a missing keyword, false or the string "true" all count as not
// recursive.
bool has_recursive_anchor(const Json& contents) {
  const Json* anchor = contents.find("$recursiveAnchor");
  return anchor != nullptr && anchor->is_true();
}

}  // namespace

ScopeNode::~ScopeNode() {
  // Release the tail link by link: a long chain must not unwind as a
  // recursion of destructors. A link held only by us is emptied before it
  // dies; the loop stops at the first link still shared.
  ScopeChain rest = std::move(next);
  while (rest && rest.use_count() == 1) {
    ScopeChain after = std::move(const_cast<ScopeNode&>(*rest).next);
    // The old link dies here with its `next` already moved out, so its own destructor finds no
    // tail and returns at once.
    rest = std::move(after);
  }
}

Resolver Resolver::enter_resource(SharedUri uri) const {
  // An empty base is not recorded as a scope. With an empty chain the base is recorded even when
  // `uri` equals it: the first `lookup("#")` yields a chain of one link, and another from the
  // resolver it returns adds none.
  if (base_->text().empty() || (scopes_ && same_uri(uri, base_))) return Resolver(*registry_, std::move(uri), scopes_);
  // Made mutable (and shared as const) so the iterative release may unlink it.
  return Resolver(*registry_, std::move(uri), std::make_shared<ScopeNode>(base_, scopes_));
}

std::expected<Resolver, ReferenceError> Resolver::enter_subresource(const Json& contents, Draft draft) const {
  auto id = id_of(draft, contents);
  if (!id) return *this;
  while (id->ends_with('#')) id->remove_suffix(1);
  // Resources are found by exact URI text, so an identifier ending in "#" has to lose it before it
  // becomes a base.
  auto resolved = registry_->resolve_against(*base_, *id);
  if (!resolved) return std::unexpected(std::move(resolved).error());
  return Resolver(*registry_, *std::move(resolved), scopes_);
}

std::expected<Resolved, ReferenceError> Resolver::lookup(std::string_view reference) const {
  SharedUri uri;
  std::string_view fragment;
  if (reference.starts_with('#')) {
    uri = base_;
    fragment = reference.substr(1);
  } else {
    // "a.json#/x" splits into "a.json" and "/x". Without "#", `hash` is npos, `substr` keeps the
    // whole text and the fragment stays empty.
    std::size_t hash = reference.find('#');
    if (hash != std::string_view::npos) fragment = reference.substr(hash + 1);
    auto resolved = registry_->resolve_against(*base_, reference.substr(0, hash));
    if (!resolved) return std::unexpected(std::move(resolved).error());
    uri = *std::move(resolved);
  }
  auto resource = registry_->lookup_resource(uri->text());
  if (!resource) return std::unexpected(ReferenceError::Unretrievable{std::string(uri->text()), populated_registry()});

  if (fragment.empty()) return Resolved{resource->contents, enter_resource(std::move(uri)), resource->draft};
  if (fragment.starts_with('/')) {
    Resolver entered = enter_resource(uri);
    return walk_pointer(std::move(entered), *resource->contents, resource->draft, fragment);
  }

  auto anchor = registry_->anchor(uri->text(), fragment);
  if (!anchor) return std::unexpected(std::move(anchor).error());
  Resolver entered = enter_resource(uri);
  if (anchor->kind == AnchorKind::Default) return Resolved{anchor->contents, std::move(entered), anchor->draft};
  // A dynamic anchor: the outermost scope that declares one of this name.
  const Json* contents = anchor->contents;
  Draft draft = anchor->draft;
  // Links run from the most recent to the oldest and each dynamic hit overwrites the last, so the
  // outermost wins: with scopes C, B, A where B and A declare the name, A's is kept. A plain
  // anchor of that name in a scope is passed over.
  for (const ScopeNode* scope = entered.scopes().get(); scope != nullptr; scope = scope->next.get()) {
    auto outer = registry_->anchor(scope->uri->text(), fragment);
    if (!outer) {
      // A scope lacking the anchor does not end the search; any other error, such as an identifier
      // that cannot be parsed, does.
      if (outer.error().kind() == ReferenceError::Kind::NoSuchAnchor) continue;
      return std::unexpected(std::move(outer).error());
    }
    if (outer->kind == AnchorKind::Dynamic) {
      contents = outer->contents;
      draft = outer->draft;
    }
  }
  auto positioned = entered.enter_subresource(*contents, draft);
  if (!positioned) return std::unexpected(std::move(positioned).error());
  return Resolved{contents, *std::move(positioned), draft};
}

std::expected<Resolved, ReferenceError> Resolver::lookup_recursive_ref() const {
  auto first = lookup("#");
  if (!first || !has_recursive_anchor(*first->contents)) return first;
  std::expected<Resolved, ReferenceError> result = std::move(first);
  // Walks this resolver's own chain, not the one `lookup("#")` extended.
  for (const ScopeNode* scope = scopes_.get(); scope != nullptr; scope = scope->next.get()) {
    auto outer = lookup(scope->uri->text());
    if (!outer) return outer;
    // The first resource without the anchor ends the run, even if one further out has it: with
    // scopes B (true), A (false), R (true), the result is B.
    if (!has_recursive_anchor(*outer->contents)) break;
    result = std::move(outer);
  }
  return result;
}

VocabularySet vocabularies_of_resource(const Registry& registry, const ParsedUri& uri, Draft draft,
                                       const Json& fallback) {
  auto resource = registry.lookup_resource(uri.text());
  return registry.find_vocabularies(draft, resource ? *resource->contents : fallback);
}

VocabularySet vocabularies_of_target(const Registry& registry, const Resolved& resolved) {
  // The draft came from this value's "$schema", so the vocabularies must be read from the same
  // value rather than from the enclosing resource.
  if (resolved.draft_source != nullptr) return registry.find_vocabularies(resolved.draft, *resolved.draft_source);
  return vocabularies_of_resource(registry, *resolved.resolver.base(), resolved.draft, *resolved.contents);
}

}  // namespace varnitel

// The resource walk of a registry build: a schema object and, depth first
// and pre-order, every subresource below it. On the way it tracks the base
// URI (an identifier resolved against the enclosing base becomes the base
// of the object and everything below it), registers every object whose
// identifier changes the base and the anchors of every object that
// declares some, and hands "$ref" and "$schema" to reference collection.
// It follows containment only, never a reference, so it always ends.
//
// Nesting is bounded: at most kMaxResourceWalkNesting calls nest; a deeper
// subresource, or one met where the thread's stack is short, is pushed on
// the walk's work stack, and once the top call has returned the stack is
// drained latest first, each entry walked from depth 0, so documents of any
// depth are walked in bounded stack space.

#include <optional>  // std::optional
#include <vector>    // std::vector

#include "referencing/build_state.h"
#include "referencing/subresources.h"
#include "support/limits.h"
#include "support/stack_guard.h"

namespace varnitel {
namespace {

struct DeferredWalk {
  SharedUri base;
  const Json* value;
  Draft draft;
};

struct WalkContext {
  BuildState& state;
  const Json& document_root;
  const SharedUri& document_uri;
  const DocumentHandle& document;
  std::vector<DeferredWalk> deferred;
  LocalReferenceSet local;
  // The first failure; kept here rather than in each frame, which keeps the
  // frames of the nested walk small.
  std::optional<ReferenceError> error;
};

struct NewBase {
  SharedUri uri;
  bool changed;
};

// An identifier read against the current base. A fragment-only identifier
// leaves the base; otherwise one trailing "#" is dropped and the rest is
// resolved. Every resulting base is a known URI.
std::expected<NewBase, ReferenceError> resolve_resource_id(BuildState& state, const SharedUri& base,
                                                           std::string_view id) {
  NewBase result{base, false};
  if (!id.starts_with('#')) {
    if (id.ends_with('#')) id.remove_suffix(1);
    auto resolved = state.cache.resolve(*base, id);
    if (!resolved) return std::unexpected(std::move(resolved).error());
    result.changed = resolved->get() != base.get() && (*resolved)->text() != base->text();
    result.uri = *std::move(resolved);
  }
  state.known_uris.emplace(result.uri->text());
  return result;
}

// The object's own part of the walk: its identifier (which may replace
// `base`), its registration and its references. Kept out of `walk` so the
// nested frames stay small. False when it failed (the error is in the
// context).
[[gnu::noinline]] bool visit_object(WalkContext& context, SharedUri& base, const Json& value, Draft draft,
                                    bool is_root) {
  ResourceKeys keys = scan_resource_keys(draft, value);
  if (keys.id) {
    auto resolved = resolve_resource_id(context.state, base, *keys.id);
    if (!resolved) {
      context.error = std::move(resolved).error();
      return false;
    }
    base = std::move(resolved->uri);
    bool own_document_root = is_root && base->text() == context.document_uri->text();
    if (!own_document_root && (resolved->changed || keys.has_anchor))
      context.state.store.register_resource(base, context.document, value, draft, resolved->changed);
  } else if (!is_root && keys.has_anchor) {
    context.state.store.register_resource(base, context.document, value, draft, false);
  }
  if (!mark_visited(context.state.references, value, base, draft) && (keys.ref || keys.schema)) {
    auto collected = collect_references(base, context.document_root, keys.ref, keys.schema, context.state,
                                        context.document_uri, context.local);
    if (!collected) {
      context.error = std::move(collected).error();
      return false;
    }
  }
  return true;
}

bool walk(WalkContext& context, SharedUri base, const Json& value, Draft draft, bool is_root, std::size_t depth) {
  if (!value.is_object()) return true;
  if (!visit_object(context, base, value, draft, is_root)) return false;
  for (const auto& member : value.members()) {
    Subresources subresources = subresources_of_keyword(draft, member.name(), member.value, true);
    for (std::size_t cursor = 0; const Json* subresource = subresources.next(cursor);) {
      Draft sub_draft = detect_draft(draft, *subresource);
      if (depth + 1 >= kMaxResourceWalkNesting || !stack_space_left())
        context.deferred.push_back(DeferredWalk{base, subresource, sub_draft});
      else if (!walk(context, base, *subresource, sub_draft, false, depth + 1))
        return false;
    }
  }
  return true;
}

}  // namespace

std::expected<void, ReferenceError> walk_document(BuildState& state, const SharedUri& uri,
                                                  const DocumentHandle& document, const Json& value, Draft draft,
                                                  bool is_root) {
  WalkContext context{state, document->contents(), uri, document, {}, {}, std::nullopt};
  bool walked = walk(context, uri, value, draft, is_root, 0);
  while (walked && !context.deferred.empty()) {
    DeferredWalk next = std::move(context.deferred.back());
    context.deferred.pop_back();
    walked = walk(context, std::move(next.base), *next.value, next.draft, false, 0);
  }
  if (!walked) return std::unexpected(*std::move(context.error));
  return {};
}

}  // namespace varnitel

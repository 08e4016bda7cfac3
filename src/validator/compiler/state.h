#pragma once
// The per-build state of the compiler: the node arena and the caches that
// make recursive schemas finite. One `CompileState` serves every context of
// one build; it is single-threaded and lives only during the build, after
// which the arena moves into the `Validator` (or, for a build that shares a
// memo, stays with the memo's nodes, which the validator then holds).

#include <cstdint>        // std::uint64_t
#include <memory>         // std::unique_ptr
#include <string>         // std::string
#include <unordered_map>  // std::unordered_map
#include <unordered_set>  // std::unordered_set
#include <vector>         // std::vector

#include "validator/compiler/scope.h"
#include "validator/node.h"
#include "validator/pattern/cache.h"

namespace varnitel {

/// The slot of a node still being compiled; set once when the node is
/// finished. References compiled meanwhile hold the cell, not the node.
struct PendingCell {
  const SchemaNode* node = nullptr;
  bool taken = false;  // a reference holds it: the node is shared
};

/// Where the nodes and cells of a build live.
struct NodeStore {
  std::vector<std::unique_ptr<SchemaNode>> nodes;
  std::vector<std::unique_ptr<PendingCell>> cells;
};

// The write-once cells of the unevaluated keywords' evaluation records
// (keywords/array/items_evaluation.h, keywords/object/property_evaluation.h).
struct ItemsValidatorsCell;
struct PropertyValidatorsCell;

// What a build shares with the other builds of its memo (compiler/memo.h).
struct TargetRecord;
struct MemoBuild;

/// A finished node in the build caches, with the record of the reference
/// target whose compilation made it (null when the build shares no memo).
struct CachedNode {
  const SchemaNode* node = nullptr;
  TargetRecord* record = nullptr;
};

struct CompileState {
  CompileState();
  ~CompileState();
  CompileState(const CompileState&) = delete;
  CompileState& operator=(const CompileState&) = delete;

  /// Every node and cell of the build (`own`, or the memo's store); the
  /// validator keeps them.
  NodeStore own;
  NodeStore* store = &own;

  /// Target URIs of references compiled in place.
  std::unordered_set<std::string> seen_targets;
  /// (scope key, location) -> node: a schema is compiled once per place.
  std::unordered_map<std::string, CachedNode> nodes_by_location;
  /// (target URI, scope chain) -> node, and target URI -> cell.
  std::unordered_map<std::string, CachedNode> nodes_by_resource;
  std::unordered_map<std::string, PendingCell*> pending_by_resource;
  /// The cells of evaluation records by the identity of their schema
  /// object: a reference that leads back to a schema whose record is being
  /// built shares its cell instead of building it again.
  std::unordered_map<const void*, ItemsValidatorsCell*> item_cells;
  std::unordered_map<const void*, PropertyValidatorsCell*> property_cells;
  /// Every node handed to a place: one handed out again becomes shared
  /// (SchemaNode::mark_shared), so evaluation memoises it.
  std::unordered_set<const SchemaNode*> handed_out;
  /// Scratch text for percent-encoded fragments.
  std::string fragment_buffer;
  /// Every pattern of the build (or of the memo's builds), translated and
  /// compiled once.
  PatternCache own_patterns;
  PatternCache* patterns = &own_patterns;
  /// The sharing with the memo's other builds; null without a memo.
  std::unique_ptr<MemoBuild> memo;
  /// The nodes, their keywords and the places nodes are handed to, of this
  /// build and of the memo's targets it links: what one value can make an
  /// evaluation reach without the paths multiplying (the work budget grows
  /// with it, context.h).
  std::uint64_t size = 0;

  const SchemaNode* keep(std::unique_ptr<SchemaNode> node) {
    size += 1 + node->entries().size();
    store->nodes.push_back(std::move(node));
    return store->nodes.back().get();
  }
  PendingCell* new_cell() {
    store->cells.push_back(std::make_unique<PendingCell>());
    return store->cells.back().get();
  }
  /// Notes that `node` is handed to one more place.
  const SchemaNode* hand_out(const SchemaNode* node) {
    ++size;
    if (!handed_out.insert(node).second) node->mark_shared();
    return node;
  }
};

}  // namespace varnitel

// The items evaluation model: building a schema's record, and marking the
// items a record evaluates.

#include "validator/keywords/items_evaluation.h"

#include <limits>  // std::numeric_limits

#include "validator/compiler/state.h"

namespace varnitel {

namespace {

using BuildResult = std::expected<const ItemsValidators*, ErrorPtr>;

// The record of an in-place subschema at `child`.
BuildResult build_nested(const CompileContext& child, const Json& value, ItemsArena& arena) {
  // The subschema is built in the context that record_context derives for it, not in `child`
  // itself. A failure there is handed up unchanged, and each caller in turn gives up its own
  // build.
  auto context = record_context(child, value);
  if (!context) return std::unexpected(std::move(context.error()));
  return build_items_validators(*context, value, arena);
}

// The cell of a "$dynamicRef" or "$recursiveRef" target: the one of a
// record of that object built before or being built, else a new one.
std::expected<const ItemsValidatorsCell*, ErrorPtr> target_cell(const ModelTarget& target, ItemsArena& arena) {
  CompileState& state = target.context.state();
  // A null identity is never looked up, so such a target gets a new record on each call. A cell
  // that is found may still hold a null record, because its object is being built further up the
  // call stack. Returning that cell instead of building again is what ends the recursion of a
  // schema that refers to itself.
  if (const void* identity = target.contents.identity())
    if (auto found = state.item_cells.find(identity); found != state.item_cells.end()) return found->second;
  auto record = build_items_validators(target.context, target.contents, arena);
  if (!record) return std::unexpected(std::move(record.error()));
  // This is not the cell that build_items_validators registered for the same object. Both point to
  // one record, but walk_cell passes the cell's address to the guard, so the two have different
  // identities there.
  ItemsValidatorsCell* cell = arena.new_cell();
  cell->record = *record;
  return cell;
}

// The object elements of an "allOf", "anyOf" or "oneOf" array, each with
// its node and record; other elements count for nothing.
std::expected<std::vector<ItemsBranch>, ErrorPtr> build_branches(const CompileContext& context, const Json& value,
                                                                 std::string_view keyword, ItemsArena& arena) {
  std::vector<ItemsBranch> branches;
  CompileContext list = context.at_segment(keyword);
  std::size_t index = 0;
  for (const Json& element : value.items()) {
    // The index advances before the object test, so skipped elements still count: in [true, {...}]
    // the object is compiled at index 1, its real place in the schema.
    CompileContext child = list.at_index(index++);
    if (!element.is_object()) continue;
    // Both halves are needed: the node decides whether the array is valid against the branch, the
    // record tells which items the branch then marks.
    auto node = compile_child(child, element);
    if (!node) return std::unexpected(std::move(node.error()));
    auto record = build_nested(child, element, arena);
    if (!record) return std::unexpected(std::move(record.error()));
    branches.push_back({*node, *record});
  }
  return branches;
}

// Passes true for include_unevaluated, so an "unevaluatedItems" inside a nested schema marks items
// even when the outermost call left its own out.
void walk_nested(const ItemsValidators& record, const void* identity, const Json& array, EvaluatedFlags& flags,
                 ValidationContext& context) {
  guarded_walk(context, identity, array, [&] { mark_evaluated_items(record, array, flags, context, true); });
}

// The record is read through the cell only now, at validation, because it may still have been null
// when the cell was stored. A null cell means the schema has no such reference.
void walk_cell(const ItemsValidatorsCell* cell, const Json& array, EvaluatedFlags& flags,
               ValidationContext& context) {
  if (cell != nullptr && cell->record != nullptr) walk_nested(*cell->record, cell, array, flags, context);
}

}  // namespace

std::expected<const ItemsValidators*, ErrorPtr> build_items_validators(const CompileContext& context,
                                                                       const Json& schema, ItemsArena& arena) {
  // Runs at each level of the recursion, before a cell or a record is allocated for that level.
  if (ErrorPtr error = model_depth_error(context, schema)) return std::unexpected(std::move(error));
  CompileState& state = context.state();
  ItemsValidatorsCell* own_cell = arena.new_cell();
  const void* identity = schema.identity();
  // Registered before any member is read, so that a reference met further down finds this cell. A
  // rebuild of the same object replaces the earlier entry; cells handed out before keep their own
  // records.
  if (identity != nullptr) state.item_cells[identity] = own_cell;
  ItemsValidators* record = arena.new_record();
  // Gates "contains" and the block from "items" to "oneOf". "unevaluatedItems" and the three
  // references are read whatever the flag says.
  bool applicator = model_applicator_flag(context);

  if (const Json* value = schema.find("unevaluatedItems")) {
    auto node = compile_child(context.at_segment("unevaluatedItems"), *value);
    if (!node) return std::unexpected(std::move(node.error()));
    record->unevaluated = *node;
  }
  if (const Json* value = schema.find("contains"); value != nullptr && applicator) {
    auto node = compile_child(context.at_segment("contains"), *value);
    if (!node) return std::unexpected(std::move(node.error()));
    record->contains = *node;
  }
  if (const Json* value = schema.find("$ref"); value != nullptr && value->is_string()) {
    auto target = resolve_model_reference(context, ModelReference::Ref, *value);
    if (!target) return std::unexpected(std::move(target.error()));
    if (target->contents.is_object()) {
      // A reference back into a record still being built shares its cell.
      auto pending = state.item_cells.find(target->contents.identity());
      // Only a cell whose record is still null is shared. For a schema A whose "allOf" holds a
      // "$ref" to A, the inner record takes A's cell, which is filled when A's build ends. A
      // target already finished is built again and held directly in `ref`.
      if (target->contents.identity() != nullptr && pending != state.item_cells.end() &&
          pending->second->record == nullptr) {
        record->ref_cell = pending->second;
      } else {
        auto nested = build_items_validators(target->context, target->contents, arena);
        if (!nested) return std::unexpected(std::move(nested.error()));
        record->ref = *nested;
      }
    }
  }
  if (const Json* value = schema.find("$dynamicRef"); value != nullptr && value->is_string()) {
    auto target = resolve_model_reference(context, ModelReference::DynamicRef, *value);
    if (!target) return std::unexpected(std::move(target.error()));
    if (target->contents.is_object()) {
      // Unlike "$ref", this also reuses the cell of a finished record.
      auto cell = target_cell(*target, arena);
      if (!cell) return std::unexpected(std::move(cell.error()));
      record->dynamic_ref = *cell;
    }
  }
  if (const Json* value = schema.find("$recursiveRef")) {
    auto target = resolve_model_reference(context, ModelReference::RecursiveRef, *value);
    if (!target) return std::unexpected(std::move(target.error()));
    if (target->contents.is_object()) {
      auto cell = target_cell(*target, arena);
      if (!cell) return std::unexpected(std::move(cell.error()));
      record->recursive_ref = *cell;
    }
  }
  if (applicator) {
    if (const Json* items = schema.find("items")) {
      // From 2020-12 on, "items" covers whatever follows the prefix, so the whole array counts as
      // evaluated. Before that, an array of two schemas without "additionalItems" covers the first
      // 2 items; a single schema, or an array with "additionalItems" beside it, covers all,
      // written as the largest 64-bit count.
      if (context.draft() >= Draft::Draft202012)
        record->items_all = true;
      else if (items->is_array() && !schema.contains("additionalItems"))
        record->items_limit = items->size();
      else
        record->items_limit = std::numeric_limits<std::uint64_t>::max();
    }
    if (const Json* prefix = schema.find("prefixItems"); prefix != nullptr && prefix->is_array())
      record->prefix_items = prefix->size();
    if (const Json* condition = schema.find("if"); condition != nullptr && condition->is_object()) {
      // Value-initialised, so that `then_` and `else_` stay null when their keyword is absent or
      // not an object; the walk tests for that.
      ConditionalItems conditional{};
      for (auto [keyword, slot] : {std::pair{"then", &conditional.then_}, std::pair{"else", &conditional.else_}}) {
        const Json* branch = schema.find(keyword);
        if (branch == nullptr || !branch->is_object()) continue;
        auto nested = build_nested(context.at_segment(keyword), *branch, arena);
        if (!nested) return std::unexpected(std::move(nested.error()));
        *slot = *nested;
      }
      // "if" is compiled twice over: as a node to choose the side, and as a record because its own
      // marks count when it holds.
      CompileContext at_if = context.at_segment("if");
      auto node = compile_child(at_if, *condition);
      if (!node) return std::unexpected(std::move(node.error()));
      conditional.condition = *node;
      auto nested = build_nested(at_if, *condition, arena);
      if (!nested) return std::unexpected(std::move(nested.error()));
      conditional.if_ = *nested;
      record->conditional = conditional;
    }
    // A missing or non-array keyword leaves its list empty, and the walk then loops over nothing.
    for (auto [keyword, list] : {std::pair{"allOf", &record->all_of}, std::pair{"anyOf", &record->any_of},
                                 std::pair{"oneOf", &record->one_of}}) {
      const Json* value = schema.find(keyword);
      if (value == nullptr || !value->is_array()) continue;
      auto branches = build_branches(context, *value, keyword, arena);
      if (!branches) return std::unexpected(std::move(branches.error()));
      *list = std::move(*branches);
    }
  }
  // Must come last. A null record is how "$ref" recognises a build under way; filling the cell
  // earlier would make a reference back build the same object again, level after level, until the
  // depth check failed.
  own_cell->record = record;
  return record;
}

// Marks only add up in `flags`; no step takes one back. The references are walked without a
// validity test, while conditional and branch records count only if their node accepts the array.
void mark_evaluated_items(const ItemsValidators& record, const Json& array, EvaluatedFlags& flags,
                          ValidationContext& context, bool include_unevaluated) {
  if (record.items_all) {
    flags.set_all();
    return;
  }
  if (record.ref != nullptr) walk_nested(*record.ref, record.ref, array, flags, context);
  walk_cell(record.ref_cell, array, flags, context);
  walk_cell(record.recursive_ref, array, flags, context);
  walk_cell(record.dynamic_ref, array, flags, context);
  // The count may exceed the array's length, as with the largest 64-bit value or three prefix
  // schemas against one item, so this relies on set_prefix to accept that.
  if (record.items_limit) flags.set_prefix(*record.items_limit);
  if (record.prefix_items) flags.set_prefix(*record.prefix_items);
  // With each item marked, the node checks below could add nothing.
  if (flags.all()) return;

  // When false, only this record's own "unevaluatedItems" is left out; the nested walks are not
  // affected.
  const SchemaNode* unevaluated = include_unevaluated ? record.unevaluated : nullptr;
  if (record.contains != nullptr || unevaluated != nullptr) {
    auto items = array.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Items already marked are not validated again. For the rest, a match with either node is
      // enough.
      if (flags.test(i)) continue;
      if ((record.contains != nullptr && record.contains->is_valid(items[i], context)) ||
          (unevaluated != nullptr && unevaluated->is_valid(items[i], context)))
        flags.set(i);
    }
  }
  if (const auto& conditional = record.conditional) {
    // The condition is tested against the whole array, not its items. When it fails, the marks of
    // "if" are dropped and only "else" can contribute.
    if (conditional->condition->is_valid(array, context)) {
      walk_nested(*conditional->if_, conditional->if_, array, flags, context);
      if (conditional->then_ != nullptr) walk_nested(*conditional->then_, conditional->then_, array, flags, context);
    } else if (conditional->else_ != nullptr) {
      walk_nested(*conditional->else_, conditional->else_, array, flags, context);
    }
  }
  // Each valid "anyOf" branch is walked, not just the first, since each may mark different items.
  for (const auto* list : {&record.all_of, &record.any_of})
    for (const ItemsBranch& branch : *list)
      if (branch.node->is_valid(array, context)) walk_nested(*branch.record, branch.record, array, flags, context);
  // Nothing is marked until the whole list has been tested. If branches 0 and 2 are valid, the
  // loop returns at 2 with neither walked. That return leaves the function, so a step added after
  // "oneOf" would be skipped.
  const ItemsBranch* only = nullptr;
  for (const ItemsBranch& branch : record.one_of) {
    if (!branch.node->is_valid(array, context)) continue;
    if (only != nullptr) return;  // a second valid branch: oneOf contributes nothing
    only = &branch;
  }
  if (only != nullptr) walk_nested(*only->record, only->record, array, flags, context);
}

}  // namespace varnitel

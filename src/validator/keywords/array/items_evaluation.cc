// The items evaluation model: building a schema's record, and marking the
// items a record evaluates.

#include "validator/keywords/array/items_evaluation.h"

#include <limits>  // std::numeric_limits

#include "json/writer.h"
#include "validator/compiler/memo.h"
#include "validator/compiler/state.h"

namespace varnitel {

namespace {

// Collects what this schema can say about evaluated items: compiled nodes where an item has to be
// tested, plain numbers where its position is enough, and nested records for references and
// in-place branches. An error from any part ends the build and is passed up, with the cell left
// unfilled.
std::expected<const ItemsValidators*, ErrorPtr> build_record(const CompileContext& context,
                                                                       const Json& schema, ItemsArena& arena) {
  if (ErrorPtr error = model_depth_error(context, schema)) return std::unexpected(std::move(error));
  CompileState& state = context.state();
  // Records resolve references on their own, outside the memo's frames.
  note_unshareable(state);
  ItemsValidatorsCell* own_cell = arena.new_cell();
  const void* identity = schema.identity();
  // The cell is registered before any subschema is built, so that a reference leading back to this
  // schema can find it while the record is still incomplete. Moving this below the building steps
  // would leave such a cycle nothing to find.
  if (identity != nullptr) state.item_cells[identity] = own_cell;
  ItemsValidators* record = arena.new_record();
  // Gates "contains", "items", "prefixItems", "if" and the allOf, anyOf and oneOf lists.
  // "unevaluatedItems" and the references are built whatever it says.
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
  if (auto built = build_reference_records<ItemsModel>(context, schema, *record, arena); !built)
    return std::unexpected(std::move(built.error()));
  if (applicator) {
    if (const Json* items = schema.find("items")) {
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
      ConditionalItems conditional{};
      for (auto [keyword, slot] : {std::pair{"then", &conditional.then_}, std::pair{"else", &conditional.else_}}) {
        const Json* branch = schema.find(keyword);
        // A boolean branch holds no keywords that could evaluate items, so it gets no record, just
        // like an absent one.
        if (branch == nullptr || !branch->is_object()) continue;
        auto nested = build_nested_record<ItemsModel>(context.at_segment(keyword), *branch, arena);
        if (!nested) return std::unexpected(std::move(nested.error()));
        *slot = *nested;
      }
      CompileContext at_if = context.at_segment("if");
      // "if" is used twice: the compiled node decides whether the condition holds, and the nested
      // record built below tells which items the condition itself evaluates.
      auto node = compile_child(at_if, *condition);
      if (!node) return std::unexpected(std::move(node.error()));
      conditional.condition = *node;
      auto nested = build_nested_record<ItemsModel>(at_if, *condition, arena);
      if (!nested) return std::unexpected(std::move(nested.error()));
      conditional.if_ = *nested;
      record->conditional = conditional;
    }
    for (auto [keyword, list] : {std::pair{"allOf", &record->all_of}, std::pair{"anyOf", &record->any_of},
                                 std::pair{"oneOf", &record->one_of}}) {
      const Json* value = schema.find(keyword);
      if (value == nullptr || !value->is_array()) continue;
      auto branches = build_branches<ItemsModel>(context, *value, keyword, arena);
      if (!branches) return std::unexpected(std::move(branches.error()));
      *list = std::move(*branches);
    }
  }
  // Filled last, so whoever reads the record through the cell gets it complete.
  own_cell->record = record;
  return record;
}

}  // namespace

std::expected<const ItemsValidators*, ErrorPtr> build_items_validators(const CompileContext& context, const Json& schema,
                                                                       ItemsArena& arena) {
  return build_shared_record(context, schema, arena, build_record);
}

// Only adds marks to flags, and goes from cheap to costly: whole-array and positional marks need
// no item tested, so they come before the loop that runs subschemas. References are walked before
// this record's own limits.
void mark_evaluated_items(const ItemsValidators& record, const Json& array, EvaluatedFlags& flags,
                          ValidationContext& context, bool include_unevaluated) {
  if (record.items_all) {
    flags.set_all();
    return;
  }
  if (record.ref != nullptr) walk_nested<ItemsModel>(*record.ref, record.ref, array, flags, context);
  walk_cell<ItemsModel>(record.ref_cell, array, flags, context);
  walk_cell<ItemsModel>(record.recursive_ref, array, flags, context);
  walk_cell<ItemsModel>(record.dynamic_ref, array, flags, context);
  if (record.items_limit) flags.set_prefix(*record.items_limit);
  if (record.prefix_items) flags.set_prefix(*record.prefix_items);
  // Once every item is marked, neither the item tests nor the branches can add anything, so they
  // are skipped.
  if (flags.all()) return;

  // A caller that passes false learns what the other keywords evaluate, without this record's own
  // "unevaluatedItems" counting towards it.
  const SchemaNode* unevaluated = include_unevaluated ? record.unevaluated : nullptr;
  if (record.contains != nullptr || unevaluated != nullptr) {
    auto items = array.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      for (const SchemaNode* node : {record.contains, unevaluated}) {
        // An item surely matched by "contains" is not tested again against "unevaluatedItems". One
        // whose mark is still undecided is, since the second node may settle it.
        if (node == nullptr || flags.certain(i)) continue;
        // The check runs inside decide so that an undecided outcome is recorded as such and not as
        // a plain match.
        flags.set_by(i, decide(context, [&] { return node->is_valid(items[i], context); }));
      }
    }
  }
  walk_in_place_branches<ItemsModel>(record, array, flags, context);
}

// Gives code templated on the model the same map that build_record fills, keyed by schema
// identity.
std::unordered_map<const void*, ItemsValidatorsCell*>& ItemsModel::cells(CompileState& state) {
  return state.item_cells;
}

// Writes out element i as JSON text; the instance must be an array with more than i elements, as
// nothing is checked here.
std::string ItemsModel::listed(const Json& instance, std::size_t i) { return to_json(instance.items()[i]); }

}  // namespace varnitel

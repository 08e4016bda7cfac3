#pragma once
// The items evaluation model of "unevaluatedItems": which items of an array
// count as evaluated by the other keywords of the same schema and of the
// subschemas that apply to the array in place (evaluation_model.h).

#include <cstdint>   // std::uint64_t
#include <expected>  // std::expected
#include <optional>  // std::optional
#include <vector>    // std::vector

#include "validator/keywords/evaluation_model.h"
#include "validator/node.h"

namespace varnitel {

struct ItemsValidators;

/// Write-once: empty while its record is being built (a walk then skips
/// it), filled once when the build ends.
struct ItemsValidatorsCell {
  const ItemsValidators* record = nullptr;
};

/// An in-place branch: its node (for the validity test) and its record.
struct ItemsBranch {
  const SchemaNode* node;
  const ItemsValidators* record;
};

/// "if" with the records of the schemas it chooses between.
struct ConditionalItems {
  const SchemaNode* condition;
  const ItemsValidators* if_;
  const ItemsValidators* then_;  // null when "then" is absent or not an object
  const ItemsValidators* else_;  // likewise
};

/// The items-evaluation record of one schema object.
struct ItemsValidators {
  /// Draft 2020-12 (and no recognised draft): "items" evaluates every item.
  bool items_all = false;
  /// Earlier drafts: the items "items" evaluates (its length for an array
  /// alone, every item otherwise).
  std::optional<std::uint64_t> items_limit;
  /// The length of a "prefixItems" array.
  std::optional<std::uint64_t> prefix_items;
  const SchemaNode* contains = nullptr;
  /// This schema's own "unevaluatedItems" subschema.
  const SchemaNode* unevaluated = nullptr;
  /// The "$ref" target's record, or its cell when the reference leads back
  /// to a record still being built.
  const ItemsValidators* ref = nullptr;
  const ItemsValidatorsCell* ref_cell = nullptr;
  const ItemsValidatorsCell* dynamic_ref = nullptr;
  const ItemsValidatorsCell* recursive_ref = nullptr;
  std::optional<ConditionalItems> conditional;
  std::vector<ItemsBranch> all_of;
  std::vector<ItemsBranch> any_of;
  std::vector<ItemsBranch> one_of;
};

using ItemsArena = RecordArena<ItemsValidators, ItemsValidatorsCell>;

/// The record of `schema` (an object) in its own compile context, with
/// every nested record and cell made in `arena`; the first compile or
/// reference error otherwise.
std::expected<const ItemsValidators*, ErrorPtr> build_items_validators(const CompileContext& context,
                                                                       const Json& schema, ItemsArena& arena);

/// Marks the items of `array` that `record` evaluates. Nested records are
/// walked guarded, with `include_unevaluated` true: then a nested
/// "unevaluatedItems" marks the items its subschema accepts.
void mark_evaluated_items(const ItemsValidators& record, const Json& array, EvaluatedFlags& flags,
                          ValidationContext& context, bool include_unevaluated);

/// The model as the shared parts see it (evaluation_model.h, unevaluated.h):
/// items of arrays, entry i of an instance.
struct ItemsModel {
  using Record = ItemsValidators;
  using Cell = ItemsValidatorsCell;
  using Arena = ItemsArena;
  using Branch = ItemsBranch;
  static constexpr bool kCompilesEveryBranch = false;
  static constexpr ValidationErrorKind kError = ValidationErrorKind::UnevaluatedItems;

  static std::unordered_map<const void*, Cell*>& cells(CompileState& state);
  static std::expected<const Record*, ErrorPtr> build(const CompileContext& context, const Json& schema, Arena& arena) {
    return build_items_validators(context, schema, arena);
  }
  static void walk(const Record& record, const Json& instance, EvaluatedFlags& flags, ValidationContext& context,
                   bool include_unevaluated) {
    mark_evaluated_items(record, instance, flags, context, include_unevaluated);
  }
  // Items have no names to refuse.
  static constexpr bool kRefusedNames = false;
  struct Unnamed {};
  static bool applies_to(const Json& instance) noexcept { return instance.is_array(); }
  static const Json& value(const Json& instance, std::size_t i) noexcept { return instance.items()[i]; }
  static LazyLocation push(const LazyLocation& path, const Json& instance, std::size_t i) noexcept {
    return path.push(std::uint64_t{i});
  }
  /// How an unexpected entry is listed in the error: its compact JSON text.
  static std::string listed(const Json& instance, std::size_t i);
};

}  // namespace varnitel

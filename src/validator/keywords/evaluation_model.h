#pragma once
// What the two evaluation models of the unevaluated keywords share (items:
// items_evaluation.h; members: property_evaluation.h).
//
// Neither model collects annotations while validating. When the keyword is
// compiled, the schema object that holds it is read once into a record of
// every keyword that evaluates items or members, with nested records for the
// subschemas that apply in place (reference targets, allOf, anyOf, oneOf,
// if/then/else, and for members dependentSchemas). Evaluation walks the
// record against the instance with validity tests only, marking what counts
// as evaluated.
//
// Records are immutable once built and live in the arena of the keyword
// validator whose build made them; they refer to each other by plain
// pointer. A reference that leads back to a schema whose record is still
// being built shares that record's write-once cell (a cycle); a walk that
// comes back to a record or cell for the same instance stops there, through
// the run's evaluation stack.
//
// One keyword's build makes one record per schema object and context: a
// schema that several references reach (allOf: [{$ref: X}, {$ref: X}])
// gets one record, which they share, unless it leads to a cell still
// pending (then what the cell holds depends on where the build entered the
// cycle) or a reference from deeper down would meet the nesting bound that
// the first build stayed inside. A nested walk runs once per record and
// instance location in a run: the run's evaluation memo keeps the flags it
// set (evaluation_memo.h), so shared records cost no more than their
// number.

#include <algorithm>      // std::max
#include <cstddef>        // std::size_t
#include <expected>       // std::expected
#include <memory>         // std::unique_ptr
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <tuple>          // std::tuple
#include <type_traits>    // std::remove_cvref_t
#include <unordered_map>  // std::unordered_map
#include <vector>         // std::vector

#include "json/value.h"
#include "support/limits.h"
#include "validator/compiler/context.h"
#include "validator/context.h"
#include "validator/evaluation_memo.h"
#include "validator/node.h"
#include "validator/undecided.h"

namespace varnitel {

struct CompileState;

/// Whether a record counts the applicator keywords of its schema: always in
/// Drafts 4 to 7; from 2019-09 on when the applicator vocabulary is in force.
bool model_applicator_flag(const CompileContext& context);

/// The nesting error when `context` lies deeper than the compiler's schema
/// walk bound (long reference chains), else null.
ErrorPtr model_depth_error(const CompileContext& context, const Json& schema);

/// The context of an in-place subschema's record: `child` one level deeper,
/// with the subschema's own identifier (read under the draft its "$schema"
/// names) as the base of its references. The draft and the vocabularies stay
/// `child`'s.
std::expected<CompileContext, ErrorPtr> record_context(const CompileContext& child, const Json& value);

enum class ModelReference : std::uint8_t { Ref, DynamicRef, RecursiveRef };

/// A reference target: its contents and a context at it (the target
/// resource's scope, vocabularies and draft, at the target's pointer, as the
/// reference keywords compile it), one level deeper.
struct ModelTarget {
  Json contents;
  CompileContext context;
};
/// Resolves a "$ref" or "$dynamicRef" text (`value` a string) or a
/// "$recursiveRef" (any `value`); a resolution failure is the error.
std::expected<ModelTarget, ErrorPtr> resolve_model_reference(const CompileContext& context, ModelReference kind,
                                                             const Json& value);

/// Runs `walk` unless the pair (identity, instance) is already on the run's
/// evaluation stack, keeping the pair there meanwhile; also counts one level
/// of the run's nesting bound, and walks nothing past it.
template <class Walk>
void guarded_walk(ValidationContext& context, const void* identity, const Json& instance, Walk&& walk) {
  ValidationContext::Pair pair{identity, &instance};
  if (context.on_evaluation_stack(pair) || !context.enter()) return;
  context.push_evaluation(pair);
  walk();
  context.pop_evaluation();
  context.leave();
}

/// One flag per item or member: whether it counts as evaluated, certainly or
/// perhaps. Perhaps is a member a refused pattern might have matched, or an
/// entry that a subschema evaluates whose own verdict is undecided
/// (undecided.h): a keyword that wants it unevaluated can only fail it
/// undecidedly. Certainly wins over perhaps.
class EvaluatedFlags {
 public:
  static constexpr unsigned char kCertain = 1;
  static constexpr unsigned char kPerhaps = 2;

  explicit EvaluatedFlags(std::size_t size) : flags_(size, 0) {}

  std::size_t size() const noexcept { return flags_.size(); }
  /// Whether entry `i` counts as evaluated, perhaps included.
  bool test(std::size_t i) const noexcept { return flags_[i] != 0; }
  bool certain(std::size_t i) const noexcept { return flags_[i] == kCertain; }
  /// Whether some entry is only perhaps evaluated.
  bool any_perhaps() const noexcept { return perhaps_ != 0; }
  void set(std::size_t i) noexcept {
    if (flags_[i] == kCertain) return;
    if (flags_[i] == kPerhaps) --perhaps_;
    flags_[i] = kCertain;
    ++count_;
  }
  void set_perhaps(std::size_t i) noexcept {
    if (flags_[i] != 0) return;
    flags_[i] = kPerhaps;
    ++perhaps_;
  }
  /// Sets the first `n` flags (all when `n` is larger).
  void set_prefix(std::uint64_t n) noexcept {
    for (std::size_t i = 0; i < flags_.size() && i < n; ++i) set(i);
  }
  void set_all() noexcept { set_prefix(flags_.size()); }
  /// Whether every entry is certainly evaluated.
  bool all() const noexcept { return count_ == flags_.size(); }
  /// The flag of entry `i` (0, kCertain or kPerhaps), and setting one so
  /// read: a memo keeps them.
  unsigned char state(std::size_t i) const noexcept { return flags_[i]; }
  void merge_state(std::size_t i, unsigned char state) noexcept {
    if (state == kCertain)
      set(i);
    else if (state == kPerhaps)
      set_perhaps(i);
  }
  /// Sets every flag `other` (of the same size) has set.
  void merge(const EvaluatedFlags& other) noexcept {
    for (std::size_t i = 0; i < flags_.size() && count_ < flags_.size(); ++i) merge_state(i, other.flags_[i]);
  }
  /// Sets perhaps every flag `other` (of the same size) has set.
  void merge_perhaps(const EvaluatedFlags& other) noexcept {
    for (std::size_t i = 0; i < flags_.size(); ++i)
      if (other.flags_[i] != 0) set_perhaps(i);
  }
  /// Entry `i` by what decided it: evaluated when it holds, perhaps when
  /// undecided.
  void set_by(std::size_t i, Decision decision) noexcept {
    if (decision == Decision::Holds)
      set(i);
    else if (decision == Decision::Undecided)
      set_perhaps(i);
  }

 private:
  std::vector<unsigned char> flags_;
  std::size_t count_ = 0;    // certain
  std::size_t perhaps_ = 0;
};

/// The records and cells one keyword's build made; the keyword validator
/// owns it. Cells may be shared with later builds, which the same compiled
/// validator owns, so every pointer lives as long as the validator.
template <class Record, class Cell>
struct RecordArena {
  std::vector<std::unique_ptr<Record>> records;
  std::vector<std::unique_ptr<Cell>> cells;

  Record* new_record() { return records.emplace_back(std::make_unique<Record>()).get(); }
  Cell* new_cell() { return cells.emplace_back(std::make_unique<Cell>()).get(); }

  // --- during the build ----------------------------------------------------
  /// A finished record (or the cell of a "$dynamicRef" or "$recursiveRef"
  /// target) with how many levels its build went below its own.
  struct Finished {
    const Record* record = nullptr;
    const Cell* cell = nullptr;
    std::size_t height = 0;
  };
  /// By `record_key`.
  std::unordered_map<std::string, Finished> finished;
  /// The deepest level a build of this arena reached.
  std::size_t peak = 0;
  /// How many links to cells still pending the builds made.
  std::size_t pending_links = 0;

  /// The finished entry of `key` when it can stand for a build at `depth`.
  const Finished* reusable(const std::string& key, std::size_t depth) {
    if (key.empty()) return nullptr;
    auto found = finished.find(key);
    if (found == finished.end() || depth + found->second.height > kMaxSchemaWalkDepth) return nullptr;
    peak = std::max(peak, depth + found->second.height);
    return &found->second;
  }
};

/// The key of a record of `schema` built in `context` (schema object,
/// scope, location, draft); empty for a schema without an identity.
std::string record_key(const CompileContext& context, const Json& schema);

/// Runs `build()`, a build of the arena at `depth`; gives its result, how
/// many levels it went below `depth`, and whether it linked no cell still
/// pending (then it may stand for a later build of the same key).
template <class Arena, class Build>
auto measured_build(std::size_t depth, Arena& arena, Build&& build) {
  std::size_t saved_peak = arena.peak;
  std::size_t links = arena.pending_links;
  arena.peak = depth;
  auto result = build();
  std::size_t height = arena.peak - depth;
  arena.peak = std::max(saved_peak, arena.peak);
  return std::tuple{std::move(result), height, arena.pending_links == links};
}

/// `build(context, schema, arena)` once per schema object and context in
/// the arena (see above).
template <class Arena, class Build>
auto build_shared_record(const CompileContext& context, const Json& schema, Arena& arena, Build&& build)
    -> decltype(build(context, schema, arena)) {
  std::string key = record_key(context, schema);
  if (const auto* finished = arena.reusable(key, context.depth()); finished != nullptr && finished->record != nullptr)
    return finished->record;
  auto [record, height, closed] = measured_build(context.depth(), arena, [&] { return build(context, schema, arena); });
  if (record && !key.empty() && closed) arena.finished[key] = {*record, nullptr, height};
  return std::move(record);
}

// --- what both models do alike ------------------------------------------
//
// A model (`ItemsModel`, `PropertyModel`) names its Record, Cell, Arena
// and Branch types and gives:
//   cells(state)            its table of cells by schema object
//   build(context, schema, arena)
//   walk(record, instance, flags, context, include_unevaluated)
// Its record has the fields `ref` and `ref_cell`, `dynamic_ref` and
// `recursive_ref` (cells), `conditional` (condition, if_, then_, else_), and
// `all_of`, `any_of` and `one_of` (lists of node and record).

/// The record of an in-place subschema at `child` (`record_context`).
template <class Model>
std::expected<const typename Model::Record*, ErrorPtr> build_nested_record(const CompileContext& child,
                                                                           const Json& value,
                                                                           typename Model::Arena& arena) {
  auto context = record_context(child, value);
  if (!context) return std::unexpected(std::move(context.error()));
  return Model::build(*context, value, arena);
}

/// The elements of an "allOf", "anyOf" or "oneOf" array that are objects,
/// each with its node and record (at <keyword>/<index>). The property model
/// also compiles the other elements (their errors count); the items model
/// passes them by.
template <class Model>
std::expected<std::vector<typename Model::Branch>, ErrorPtr> build_branches(const CompileContext& context,
                                                                            const Json& value,
                                                                            std::string_view keyword,
                                                                            typename Model::Arena& arena) {
  std::vector<typename Model::Branch> branches;
  CompileContext list = context.at_segment(keyword);
  std::size_t index = 0;
  for (const Json& element : value.items()) {
    CompileContext child = list.at_index(index++);
    if (!element.is_object() && !Model::kCompilesEveryBranch) continue;
    auto node = compile_child(child, element);
    if (!node) return std::unexpected(std::move(node.error()));
    if (!element.is_object()) continue;
    auto record = build_nested_record<Model>(child, element, arena);
    if (!record) return std::unexpected(std::move(record.error()));
    branches.push_back({*node, *record});
  }
  return branches;
}

/// The cell of a record of `object` still being built, or null.
template <class Model>
typename Model::Cell* pending_cell(CompileState& state, const Json& object) {
  const void* identity = object.identity();
  if (identity == nullptr) return nullptr;
  auto& cells = Model::cells(state);
  auto found = cells.find(identity);
  return found != cells.end() && found->second->record == nullptr ? found->second : nullptr;
}

/// The cell of a "$dynamicRef" or "$recursiveRef" target: the cell that the
/// table holds for that object, else one around a record built now (once
/// per target and context in the arena).
template <class Model>
std::expected<const typename Model::Cell*, ErrorPtr> shared_target_cell(const ModelTarget& target,
                                                                        typename Model::Arena& arena) {
  auto& cells = Model::cells(target.context.state());
  if (const void* identity = target.contents.identity())
    if (auto found = cells.find(identity); found != cells.end()) {
      if (found->second->record == nullptr) ++arena.pending_links;
      return found->second;
    }
  std::string key = record_key(target.context, target.contents);
  if (!key.empty()) key += "\ncell";
  if (const auto* finished = arena.reusable(key, target.context.depth())) return finished->cell;
  auto [record, height, closed] = measured_build(target.context.depth(), arena,
                                                 [&] { return Model::build(target.context, target.contents, arena); });
  if (!record) return std::unexpected(std::move(record.error()));
  typename Model::Cell* cell = arena.new_cell();
  cell->record = *record;
  if (!key.empty() && closed) arena.finished[key] = {nullptr, cell, height};
  return cell;
}

/// The records of a schema's references into `record`: "$ref" (a string)
/// its target's own record, or the pending cell of one being built further
/// up; "$dynamicRef" (a string) and "$recursiveRef" (any value) a cell
/// (`shared_target_cell`). Targets that are not objects count for nothing.
template <class Model>
std::expected<void, ErrorPtr> build_reference_records(const CompileContext& context, const Json& schema,
                                                      typename Model::Record& record,
                                                      typename Model::Arena& arena) {
  if (const Json* value = schema.find("$ref"); value != nullptr && value->is_string()) {
    auto target = resolve_model_reference(context, ModelReference::Ref, *value);
    if (!target) return std::unexpected(std::move(target.error()));
    if (target->contents.is_object()) {
      if (typename Model::Cell* pending = pending_cell<Model>(context.state(), target->contents)) {
        record.ref_cell = pending;
        ++arena.pending_links;
      } else {
        auto nested = Model::build(target->context, target->contents, arena);
        if (!nested) return std::unexpected(std::move(nested.error()));
        record.ref = *nested;
      }
    }
  }
  for (auto [keyword, kind, slot] : {std::tuple{"$dynamicRef", ModelReference::DynamicRef, &record.dynamic_ref},
                                     std::tuple{"$recursiveRef", ModelReference::RecursiveRef, &record.recursive_ref}}) {
    const Json* value = schema.find(keyword);
    if (value == nullptr || (kind == ModelReference::DynamicRef && !value->is_string())) continue;
    auto target = resolve_model_reference(context, kind, *value);
    if (!target) return std::unexpected(std::move(target.error()));
    if (!target->contents.is_object()) continue;
    auto cell = shared_target_cell<Model>(*target, arena);
    if (!cell) return std::unexpected(std::move(cell.error()));
    *slot = *cell;
  }
  return {};
}

/// Drops the table entries of a failed build: nothing of it may stay
/// reachable. (The arena's own table of finished records goes with it.)
template <class Model>
void forget_cells(CompileState& state, const typename Model::Arena& arena) {
  std::erase_if(Model::cells(state), [&](const auto& entry) {
    for (const auto& cell : arena.cells)
      if (cell.get() == entry.second) return true;
    return false;
  });
}

/// The guarded walk of a nested record (`identity`: the record, or the cell
/// it was reached through), once per instance location: what it flags is
/// kept in the run's evaluation memo.
template <class Model>
void walk_nested(const typename Model::Record& record, const void* identity, const Json& instance,
                 EvaluatedFlags& flags, ValidationContext& context) {
  EvaluationMemo& memo = context.memo();
  EvaluationMemo::Key key{identity, &instance, 0, EvaluationMemo::Kind::Walk};
  auto walk = [&](EvaluatedFlags& into) {
    guarded_walk(context, identity, instance, [&] { Model::walk(record, instance, into, context, true); });
  };
  if (memo.first_visit(key)) {
    walk(flags);
    return;
  }
  if (const EvaluationMemo::Entry* found = memo.find(key, instance)) {
    memo.merge_flags(*found, flags);
    return;
  }
  if (!memo.open(instance)) {
    walk(flags);
    return;
  }
  EvaluatedFlags own(flags.size());
  walk(own);
  memo.keep_flags(memo.close(key, instance, Decision::Holds), own);
  flags.merge(own);
}

template <class Model>
void walk_cell(const typename Model::Cell* cell, const Json& instance, EvaluatedFlags& flags,
               ValidationContext& context) {
  if (cell != nullptr && cell->record != nullptr) walk_nested<Model>(*cell->record, cell, instance, flags, context);
}

/// The walk of a nested record that applies when `decision` holds: what it
/// evaluates counts, and only perhaps when the decision is undecided.
template <class Model>
void walk_decided(Decision decision, const typename Model::Record& record, const Json& instance,
                  EvaluatedFlags& flags, ValidationContext& context) {
  if (decision == Decision::Holds) {
    walk_nested<Model>(record, &record, instance, flags, context);
  } else if (decision == Decision::Undecided) {
    EvaluatedFlags perhaps(flags.size());
    walk_nested<Model>(record, &record, instance, perhaps, context);
    flags.merge_perhaps(perhaps);
  }
}

/// The branches that apply in place: "if" with the branch it chooses, every
/// valid "allOf" and "anyOf" branch, and the one valid "oneOf" branch (none
/// when two are valid). A branch whose validity is undecided (undecided.h)
/// evaluates perhaps; so do both sides of an undecided condition, and every
/// "oneOf" branch that might be the one valid.
/// `all_of(decision, record)` walks an "allOf" branch by its validity.
template <class Model, class AllOf>
void walk_in_place_branches(const typename Model::Record& record, const Json& instance, EvaluatedFlags& flags,
                            ValidationContext& context, AllOf&& all_of) {
  auto validity = [&](const SchemaNode* node) { return decide(context, [&] { return node->is_valid(instance, context); }); };
  if (const auto& conditional = record.conditional) {
    Decision holds = validity(conditional->condition);
    if (holds != Decision::Fails) {
      walk_decided<Model>(holds, *conditional->if_, instance, flags, context);
      if (conditional->then_ != nullptr) walk_decided<Model>(holds, *conditional->then_, instance, flags, context);
    }
    if (holds != Decision::Holds && conditional->else_ != nullptr)
      walk_decided<Model>(negation(holds), *conditional->else_, instance, flags, context);
  }
  for (const auto& branch : record.all_of) all_of(validity(branch.node), *branch.record);
  for (const auto& branch : record.any_of)
    walk_decided<Model>(validity(branch.node), *branch.record, instance, flags, context);
  if (record.one_of.empty()) return;
  std::vector<Decision> decisions;
  decisions.reserve(record.one_of.size());
  HoldingCount count;
  for (const auto& branch : record.one_of) {
    decisions.push_back(validity(branch.node));
    count.fold(decisions.back());
    if (count.holding > 1) return;  // two valid branches: oneOf contributes nothing
  }
  // One branch for sure and no other that might be: it evaluates for sure;
  // otherwise each branch that might be the one evaluates perhaps.
  Decision one = count.within(1, 1) == Decision::Holds ? Decision::Holds : Decision::Undecided;
  for (std::size_t i = 0; i < decisions.size(); ++i)
    if (decisions[i] != Decision::Fails) walk_decided<Model>(one, *record.one_of[i].record, instance, flags, context);
}

template <class Model>
void walk_in_place_branches(const typename Model::Record& record, const Json& instance, EvaluatedFlags& flags,
                            ValidationContext& context) {
  walk_in_place_branches<Model>(record, instance, flags, context, [&](Decision decision, const auto& branch) {
    walk_decided<Model>(decision, branch, instance, flags, context);
  });
}

}  // namespace varnitel

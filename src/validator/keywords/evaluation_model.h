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

#include <cstddef>   // std::size_t
#include <expected>  // std::expected
#include <memory>    // std::unique_ptr
#include <vector>    // std::vector

#include "json/value.h"
#include "validator/compiler/context.h"
#include "validator/context.h"

namespace varnitel {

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

/// One flag per item or member: whether it counts as evaluated.
class EvaluatedFlags {
 public:
  explicit EvaluatedFlags(std::size_t size) : flags_(size, 0) {}

  std::size_t size() const noexcept { return flags_.size(); }
  bool test(std::size_t i) const noexcept { return flags_[i] != 0; }
  void set(std::size_t i) noexcept {
    if (flags_[i] == 0) {
      flags_[i] = 1;
      ++count_;
    }
  }
  /// Sets the first `n` flags (all when `n` is larger).
  void set_prefix(std::uint64_t n) noexcept {
    for (std::size_t i = 0; i < flags_.size() && i < n; ++i) set(i);
  }
  void set_all() noexcept { set_prefix(flags_.size()); }
  bool all() const noexcept { return count_ == flags_.size(); }

 private:
  std::vector<unsigned char> flags_;
  std::size_t count_ = 0;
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
};

}  // namespace varnitel

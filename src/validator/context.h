#pragma once
// The mutable state of one evaluation run. The caller makes one per run
// (per instance it validates or traces) and hands it to every operation;
// nothing else of an evaluation is mutable, so a compiled validator can be
// evaluated by several threads at once, each with its own context.

#include <cstddef>        // std::size_t
#include <cstdint>        // std::uint64_t
#include <functional>     // std::equal_to
#include <memory>         // std::unique_ptr
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <utility>        // std::pair
#include <vector>         // std::vector

#include "support/limits.h"
#include "support/saturating.h"
#include "support/stack_guard.h"

namespace varnitel {

class BacktrackBudget;  // validator/pattern/engine.h
class EvaluationMemo;
class Json;
class LazyLocation;   // validator/paths.h
struct RefusedAnswers;  // validator/undecided.h
class TraceCallback;  // validator/trace.h

/// The work one run may do before it stops (ValidationContext::steps):
/// enough for any evaluation whose cost follows the schema and the instance,
/// a fraction of a second where it would not.
inline constexpr std::uint64_t kEvaluationStepBudget = std::uint64_t{1} << 20;
/// What each value of the instance adds to the budget.
inline constexpr std::uint64_t kEvaluationStepsPerValue = 4096;
/// And, per value, what each unit of the schema's size adds
/// (Validator::size): every place of the schema may be entered once per
/// value, and an error walk into a shared node costs 64 steps, so work
/// that grows with the schema and the instance alike never reaches the
/// budget; only paths that multiply do.
inline constexpr std::uint64_t kEvaluationStepsPerSchemaValue = 64;
/// Visits of shared nodes before the run's evaluation memo starts noting
/// them (evaluation_memo.h).
inline constexpr std::uint64_t kMemoDormantVisits = 512;
/// The bytes the run's evaluation memo may keep, whatever the budget: once
/// full it lets go of what it kept and starts afresh (evaluation_memo.h).
inline constexpr std::uint64_t kMemoMaxBytes = std::uint64_t{64} << 20;
/// What the memo keeps past its first `kMemoFreeBytes` is charged to the
/// budget as well, one step per `kMemoBytesPerStep` bytes, so a run whose
/// memo grows with its steps stops the sooner. A small memo pays nothing,
/// as a short run pays nothing for the budget's first steps.
inline constexpr std::uint64_t kMemoFreeBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMemoBytesPerStep = 16;

class ValidationContext {
 public:
  /// (target identity, instance identity): the address of a pending
  /// reference's cell and the address of the instance value. Compared,
  /// never dereferenced.
  using Pair = std::pair<const void*, const void*>;

  ValidationContext() noexcept = default;
  ValidationContext(const ValidationContext&) = delete;  // one per run
  ValidationContext& operator=(const ValidationContext&) = delete;
  ~ValidationContext() {
    if (tables_ != nullptr || memo_ != nullptr) release();
  }

  // --- reference cycles -------------------------------------------------
  // The queries tell the run's evaluation memo what an evaluation relied on
  // (evaluation_memo.h), so they are not const.
  bool on_reference_stack(Pair pair);
  void push_reference(Pair pair);
  void pop_reference() noexcept;

  /// The second stack, for the evaluation models of the unevaluated
  /// keywords when they follow references.
  bool on_evaluation_stack(Pair pair);
  void push_evaluation(Pair pair);
  void pop_evaluation() noexcept;

  // --- the evaluation memo ----------------------------------------------
  /// The outcomes of shared schema nodes and evaluation records per
  /// instance location, made on first use (evaluation_memo.h).
  EvaluationMemo& memo();
  bool memo_made() const noexcept { return memo_ != nullptr; }
  /// Tests wake the memo at once, to see it at work on small schemas.
  void wake_memo() noexcept { memo_wake_at_ = 0; }
  /// Tests lower what the memo may keep (kMemoMaxBytes), to fill it.
  void limit_memo(std::uint64_t bytes) noexcept { memo_max_bytes_ = bytes; }
  /// Sets `*flag` when the memo wakes: no work of the run is charged to
  /// its budget before that (evaluation_memo.h), so a caller that must undo
  /// a stopped run notes what it changes only from then on.
  void on_memo_wake(bool* flag) noexcept { wake_flag_ = flag; }
  /// Ends the run where the memo wakes (as a spent budget does): a second
  /// run that needs only what came before.
  void stop_at_memo_wake() noexcept { stop_at_wake_ = true; }
  /// Where the run's trace began and the callback it reports to
  /// (SchemaNode::top_trace): a memo that starts afresh reports the replays
  /// it counted there first.
  void set_trace_top(const LazyLocation& location, TraceCallback& callback) noexcept {
    trace_location_ = &location;
    trace_callback_ = &callback;
  }
  /// The memo says it woke.
  void memo_woke() noexcept {
    if (wake_flag_ != nullptr) *wake_flag_ = true;
    if (stop_at_wake_) {
      budget_exhausted_ = true;
      max_depth_ = 0;
    }
  }

  /// A text-keyed table for answers cached per run (the "regex" format's:
  /// pattern text -> whether it is usable). Made on first use with a fresh
  /// hash key, so instance texts cannot be chosen to collide.
  struct KeyedTextHash {
    using is_transparent = void;
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    std::size_t operator()(std::string_view text) const noexcept;
  };
  using TextTable = std::unordered_map<std::string, std::uint64_t, KeyedTextHash, std::equal_to<>>;
  TextTable& texts();

  // --- nesting bound and work budget -----------------------------------
  /// Enters one schema node; false when that would nest deeper than
  /// `kMaxEvaluationDepth`, than the thread's stack holds, or the run's
  /// work budget is spent (the evaluation then stops: see node.h).
  bool enter() noexcept {
    if (depth_ >= max_depth_ || (stack_checked(depth_) && !stack_.space_left())) [[unlikely]]
      return refuse();
    ++depth_;
    peak_ = peak_ < depth_ ? depth_ : peak_;
    return true;
  }
  void leave() noexcept { --depth_; }
  /// Whether entering one more node would fail, as `enter` would say
  /// (and remember), without entering it.
  bool at_bound() noexcept {
    if (depth_ < max_depth_ && (!stack_checked(depth_) || stack_.space_left())) return false;
    refuse();
    return true;
  }
  /// Whether some evaluation of this run stopped at the nesting bound.
  bool depth_exceeded() const noexcept { return depth_exceeded_; }
  /// Whether the last stop was for the thread's stack, not for the bound.
  bool out_of_stack() const noexcept { return out_of_stack_; }
  /// Tests lower the bound to reach it with small schemas.
  void set_max_depth(std::size_t depth) noexcept { max_depth_ = static_cast<std::uint32_t>(depth); }
  /// How many nodes deep the evaluation is now.
  std::uint32_t depth() const noexcept { return depth_; }

  /// The work of the run so far that can repeat with the paths through the
  /// schema: the evaluation memo's evaluations, hits and replays (its
  /// visits while it sleeps are bounded by its wake count) and the bytes it
  /// keeps, walks into invalid shared nodes for errors, output units and
  /// branch errors by their nesting. Deterministic for a schema and an
  /// instance, so tests bound it.
  std::uint64_t steps() const noexcept { return steps_; }
  /// Adds work (saturating); past the budget every node refuses to enter.
  void add_steps(std::uint64_t steps) noexcept {
    steps_ = saturating_add(steps_, steps);
    if (steps_ >= step_limit_) [[unlikely]]
      spend_budget();
  }
  /// Whether the run's work budget is spent: every operation then stops,
  /// as at the nesting bound, and the validator's entry points answer with
  /// the budget's error (node.h).
  bool budget_exhausted() const noexcept { return budget_exhausted_; }
  /// The budget: `kEvaluationStepBudget` steps (tests set their own),
  /// raised once it is spent, when the run was given its instance, by
  /// `kEvaluationStepsPerValue` plus `kEvaluationStepsPerSchemaValue` times
  /// `schema_size` (Validator::size) per value of `root`.
  void set_instance(const Json* root, std::uint64_t schema_size = 0) noexcept {
    root_ = root;
    sized_ = root != nullptr;
    schema_size_ = schema_size;
  }
  void set_step_budget(std::uint64_t steps) noexcept { step_limit_ = step_base_ = steps; }
  /// What one place of the instance may spend (evaluation_memo.h): the
  /// budget a run of `value` alone would have, the base budget raised by
  /// its values as the run's is by all of them. The base alone until it is
  /// spent, or when the run was not given its instance (its budget is not
  /// raised either).
  std::uint64_t place_base() const noexcept { return step_base_; }
  std::uint64_t place_allowance(const Json& value) noexcept;
  /// The values of `value`, itself included (0 when out of memory).
  static std::uint64_t values_of(const Json& value) noexcept;

  // --- undecided checks ----------------------------------------------------
  /// A check that cannot be decided (a pattern no engine runs) passes and
  /// raises this flag, so that a keyword above it which turns a pass into a
  /// failure (not, oneOf, contains's bounds, ...) can tell an undecided pass
  /// from a sure one (undecided.h). Sticky: only those keywords clear it.
  void mark_undecided() noexcept { undecided_ = true; }
  bool undecided() const noexcept { return undecided_; }
  /// Clears the flag and gives what it was.
  bool take_undecided() noexcept {
    bool was = undecided_;
    undecided_ = false;
    return was;
  }
  void set_undecided(bool undecided) noexcept { undecided_ = undecided; }
  /// Answers for the checks of refused patterns (a run of
  /// Validator::decide_by_cases); none: every such check is undecided.
  RefusedAnswers* refused_answers() const noexcept { return refused_answers_; }
  void set_refused_answers(RefusedAnswers* answers) noexcept { refused_answers_ = answers; }

  // --- backtracking budget ------------------------------------------------
  /// The budget every backtracking match of this run is charged to (a
  /// recorded value's); none: each match has its own limit only.
  BacktrackBudget* backtrack_budget() const noexcept { return backtrack_budget_; }
  void set_backtrack_budget(BacktrackBudget* budget) noexcept { backtrack_budget_ = budget; }

 private:
  friend class EvaluationMemo;

  // Stacks and tables, made on first use: most runs meet no recursive
  // reference, and a context must cost nothing to make.
  struct Tables;
  Tables& tables();
  // The stack `which` (0 references, 1 evaluations), null before the first
  // push, and a query of it.
  const std::vector<Pair>* stack_of(int which) const noexcept;
  bool on_stack(int which, Pair pair);

  // The stack is checked on entering every eighth level, from the eighth:
  // a run of a small instance checks nothing, and the margin covers the
  // levels between two checks (some 5 KiB for the deepest operation) and
  // those below the caller's own last check.
  static constexpr bool stack_checked(std::uint32_t depth) noexcept { return (depth & 7) == 7; }

  // A node refused: past the nesting bound or the thread's stack
  // (remembered), or the budget is spent (the bound is then 0). Always false.
  bool refuse() noexcept {
    if (!budget_exhausted_) {
      depth_exceeded_ = true;
      out_of_stack_ = depth_ < max_depth_;
    }
    return false;
  }
  // The budget reached: raised by the instance's size, once, or spent.
  void spend_budget() noexcept;
  // Stops the run, as a spent budget does.
  void exhaust_budget() noexcept {
    budget_exhausted_ = true;
    max_depth_ = 0;
  }
  // The budget per value of the instance (kEvaluationStepsPerValue, ...).
  std::uint64_t steps_per_value() const noexcept;
  // The values of the run's instance (itself included), counted on first
  // use; 0 when the run was not given its instance.
  std::uint64_t instance_values() noexcept;

  void release() noexcept;

  Tables* tables_ = nullptr;       // owned; deleted with the context
  EvaluationMemo* memo_ = nullptr;  // likewise
  BacktrackBudget* backtrack_budget_ = nullptr;  // borrowed
  bool* wake_flag_ = nullptr;                    // borrowed
  RefusedAnswers* refused_answers_ = nullptr;    // likewise
  const LazyLocation* trace_location_ = nullptr;  // borrowed, set_trace_top
  TraceCallback* trace_callback_ = nullptr;       // likewise
  const Json* root_ = nullptr;      // the instance of the run, when given
  bool sized_ = false;              // the run was given its instance
  std::uint64_t schema_size_ = 0;   // the size of the schema it is evaluated against
  std::uint64_t values_ = 0;        // its values, once counted
  std::uint64_t memo_wake_at_ = kMemoDormantVisits;
  std::uint64_t memo_max_bytes_ = kMemoMaxBytes;
  bool budget_raised_ = false;
  std::uint64_t steps_ = 0;
  std::uint64_t step_limit_ = kEvaluationStepBudget;
  std::uint64_t step_base_ = kEvaluationStepBudget;  // the limit before it is raised
  std::uint32_t depth_ = 0;
  std::uint32_t max_depth_ = kMaxEvaluationDepth;
  // The deepest level entered since the evaluation memo last set it
  // (evaluation_memo.h: an entry's reach).
  std::uint32_t peak_ = 0;
  bool depth_exceeded_ = false;
  bool budget_exhausted_ = false;
  bool out_of_stack_ = false;
  bool stop_at_wake_ = false;
  bool undecided_ = false;
  StackLimit stack_;  // a run stays on the thread that made its context
};

}  // namespace varnitel

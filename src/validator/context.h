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
#include "support/stack_guard.h"

namespace varnitel {

class ValidationContext {
 public:
  /// (target identity, instance identity): the address of a pending
  /// reference's cell and the address of the instance value. Compared,
  /// never dereferenced.
  using Pair = std::pair<const void*, const void*>;

  ValidationContext() noexcept = default;
  ValidationContext(const ValidationContext&) = delete;  // one per run
  ValidationContext& operator=(const ValidationContext&) = delete;
  ~ValidationContext();

  // --- reference cycles -------------------------------------------------
  bool on_reference_stack(Pair pair) const noexcept;
  void push_reference(Pair pair);
  void pop_reference() noexcept;

  /// The second stack, for the evaluation models of the unevaluated
  /// keywords when they follow references.
  bool on_evaluation_stack(Pair pair) const noexcept;
  void push_evaluation(Pair pair);
  void pop_evaluation() noexcept;

  // --- validity memo of pending references ------------------------------
  // A pair met again while it is on a stack counts as valid, so an answer
  // holds only for the stacks it was found under, and the nesting bound
  // makes it depend on the depth too. Answers are therefore kept per frame:
  // the innermost push of either stack (each push is a new frame, and the
  // stacks below it stay as they are while it lives) and the depth.

  /// The stored validity of `pair` in the current frame and depth, or -1.
  int memo_lookup(Pair pair) const noexcept;
  void memo_store(Pair pair, bool valid);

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

  // --- nesting bound ----------------------------------------------------
  /// Enters one schema node; false when that would nest deeper than
  /// `kMaxEvaluationDepth` or than the thread's stack holds (the evaluation
  /// then stops: see node.h).
  bool enter() noexcept {
    if (depth_ >= max_depth_ || (stack_checked(depth_) && !stack_.space_left())) return stop();
    ++depth_;
    return true;
  }
  void leave() noexcept { --depth_; }
  /// Whether entering one more node would fail, as `enter` would say
  /// (and remember), without entering it.
  bool at_bound() noexcept {
    if (depth_ < max_depth_ && (!stack_checked(depth_) || stack_.space_left())) return false;
    stop();
    return true;
  }
  /// Whether some evaluation of this run stopped at the nesting bound.
  bool depth_exceeded() const noexcept { return depth_exceeded_; }
  /// Whether the last stop was for the thread's stack, not for the bound.
  bool out_of_stack() const noexcept { return out_of_stack_; }
  /// Tests lower the bound to reach it with small schemas.
  void set_max_depth(std::size_t depth) noexcept { max_depth_ = static_cast<std::uint32_t>(depth); }

 private:
  // Stacks and tables, made on first use: most runs meet no recursive
  // reference, and a context must cost nothing to make.
  struct Tables;
  Tables& tables();

  // The stack is checked on entering every eighth level, from the eighth:
  // a run of a small instance checks nothing, and the margin covers the
  // levels between two checks (some 5 KiB for the deepest operation) and
  // those below the caller's own last check.
  static constexpr bool stack_checked(std::uint32_t depth) noexcept { return (depth & 7) == 7; }

  bool stop() noexcept {
    depth_exceeded_ = true;
    out_of_stack_ = depth_ < max_depth_;
    return false;
  }

  Tables* tables_ = nullptr;  // owned; deleted with the context
  std::uint32_t depth_ = 0;
  std::uint32_t max_depth_ = kMaxEvaluationDepth;
  bool depth_exceeded_ = false;
  bool out_of_stack_ = false;
  StackLimit stack_;  // a run stays on the thread that made its context
};

}  // namespace varnitel

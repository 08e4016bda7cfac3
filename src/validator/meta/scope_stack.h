#pragma once
// The dynamic scope of the meta-schema checks whose meta-schemas reach
// subschemas through the dynamic scope ("$dynamicRef": "#meta" in 2020-12,
// "$recursiveRef" in 2019-09). The checks are plain functions calling each
// other, so the scope lives in per-thread stacks, one per mode: a resource's
// functions record themselves on entry, and a dynamic reference takes the
// function of the outermost entry with its anchor on the stack of its own
// mode. A list of (function, instance) pairs stops a reference from
// re-entering a check already running on the same value.
//
// Every push and every visited pair is made by a guard whose destructor
// removes it, so a check that ends early (an error, an exception) leaves
// the stacks as it found them for the next check on the thread.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint32_t, std::uint64_t
#include <span>         // std::span
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/value.h"
#include "support/panic.h"
#include "validator/meta/scheme.h"

namespace varnitel {

template <class Fn>
struct DynamicScopeEntry {
  std::string_view anchor;  // "meta" (2020-12); 2019-09 marks its anchored roots by a name too
  Fn function;
};

template <class Fn>
class ScopeStack {
 public:
  void push(DynamicScopeEntry<Fn> entry) {
    if (size_ == storage_.size()) grow();
    storage_[size_++] = entry;
  }
  /// Removes the last entry; an empty stack stays empty.
  void pop() noexcept {
    if (size_ != 0) --size_;
  }
  /// The function of the bottom-most (outermost) entry with `anchor`.
  Fn find(std::string_view anchor) const noexcept {
    for (const auto& entry : entries())
      if (entry.anchor == anchor) return entry.function;
    return nullptr;
  }
  std::span<const DynamicScopeEntry<Fn>> entries() const noexcept { return {storage_.data(), size_}; }
  bool empty() const noexcept { return size_ == 0; }

 private:
  // Out of line: pushes sit in the frames the checks recurse through. The
  // storage keeps its size between checks.
  [[gnu::noinline]] void grow() { storage_.resize(storage_.empty() ? 4 : 2 * storage_.size()); }

  std::vector<DynamicScopeEntry<Fn>> storage_;
  std::size_t size_ = 0;
};

/// A reference running on an instance: the target function (any mode's,
/// compared by address) and the instance's address in the checked document.
struct VisitedPair {
  const void* function;
  const Json* instance;
};

class VisitedPairs {
 public:
  /// Appends the pair unless it is present; answers whether it was.
  bool enter(const void* function, const Json* instance) {
    for (const auto& pair : pairs())
      if (pair.function == function && pair.instance == instance) return true;
    if (size_ == storage_.size()) grow();
    storage_[size_++] = VisitedPair{function, instance};
    return false;
  }
  void leave() noexcept {
    if (size_ != 0) --size_;
  }
  std::span<const VisitedPair> pairs() const noexcept { return {storage_.data(), size_}; }
  bool empty() const noexcept { return size_ == 0; }

 private:
  [[gnu::noinline]] void grow() { storage_.resize(storage_.empty() ? 4 : 2 * storage_.size()); }

  std::vector<VisitedPair> storage_;
  std::size_t size_ = 0;
};

using EvaluatedPropertyFn = bool (*)(const Json& instance, std::string_view name);
using EvaluatedItemFn = bool (*)(const Json& instance, std::uint64_t index);

/// One draft's set of per-thread records: the five mode stacks and the
/// visited pairs.
struct DynamicScope {
  ScopeStack<MetaCheckFn<IsValidSink>> is_valid;
  ScopeStack<MetaCheckFn<CollectSink>> collect;
  ScopeStack<EvaluatedPropertyFn> evaluated_property;
  ScopeStack<MetaCheckFn<FirstErrorSink>> first_error;
  ScopeStack<EvaluatedItemFn> evaluated_item;
  VisitedPairs visited;
  /// Test seam: when set, the push that brings it to zero fails with an
  /// internal error, as an exhausted allocation would.
  std::uint32_t failing_push_countdown = 0;

  bool empty() const noexcept {
    return is_valid.empty() && collect.empty() && evaluated_property.empty() && first_error.empty() &&
           evaluated_item.empty() && visited.empty();
  }

  [[noreturn, gnu::noinline]] static void fail_injected_push() { panic("Injected failure of a scope push"); }

  template <class Fn>
  void push(ScopeStack<Fn>& stack, DynamicScopeEntry<Fn> entry) {
    if (failing_push_countdown != 0 && --failing_push_countdown == 0) fail_injected_push();
    stack.push(entry);
  }
};

/// The stack of a mode.
template <class S>
auto& mode_stack(DynamicScope& scope) noexcept {
  if constexpr (std::is_same_v<S, IsValidSink>)
    return scope.is_valid;
  else if constexpr (std::is_same_v<S, FirstErrorSink>)
    return scope.first_error;
  else
    return scope.collect;
}

/// Pushes one entry for the guard's lifetime.
template <class Fn>
class ScopePush {
 public:
  ScopePush(DynamicScope& scope, ScopeStack<Fn>& stack, std::string_view anchor, Fn function) : stack_(stack) {
    scope.push(stack, DynamicScopeEntry<Fn>{anchor, function});
  }
  ScopePush(const ScopePush&) = delete;  // pops exactly once
  ScopePush& operator=(const ScopePush&) = delete;
  ~ScopePush() { stack_.pop(); }

 private:
  ScopeStack<Fn>& stack_;
};

/// Enters a (function, instance) pair for the guard's lifetime; a pair that
/// was already running stays as it was.
class VisitedGuard {
 public:
  VisitedGuard(VisitedPairs& pairs, const void* function, const Json* instance)
      : pairs_(pairs), present_(pairs.enter(function, instance)) {}
  VisitedGuard(const VisitedGuard&) = delete;  // leaves exactly once
  VisitedGuard& operator=(const VisitedGuard&) = delete;
  ~VisitedGuard() {
    if (!present_) pairs_.leave();
  }
  bool already_running() const noexcept { return present_; }

 private:
  VisitedPairs& pairs_;
  bool present_;
};

/// A function's address as the visited pairs compare it.
template <class Fn>
const void* function_key(Fn function) noexcept {
  return reinterpret_cast<const void*>(function);
}

}  // namespace varnitel

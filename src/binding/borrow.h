#pragma once
// The borrow flag every object carries in place of a lock: 0 free, n > 0
// shared borrows, -1 exclusively borrowed. Taking a borrow is one
// compare-and-swap and never waits, so two threads that use one map at once
// get "Already borrowed" in the later caller instead of blocking each other,
// and a callback that re-enters a busy map fails instead of deadlocking.

#include <atomic>   // std::atomic
#include <cstdint>  // std::intptr_t
#include <utility>  // std::exchange

#include "binding/error.h"

namespace varnitel::binding {

using BorrowFlag = std::atomic<std::intptr_t>;

inline constexpr const char kAlreadyBorrowed[] = "Already borrowed";
inline constexpr const char kAlreadyMutablyBorrowed[] = "Already mutably borrowed";

/// Holds an exclusive borrow and gives it back on destruction.
class ExclusiveBorrow {
 public:
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;  // one owner gives it back
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow(ExclusiveBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
  ~ExclusiveBorrow() {
    if (flag_ != nullptr) flag_->store(0, std::memory_order_release);
  }

  /// RuntimeError "Already borrowed" while any borrow is held.
  static Result<ExclusiveBorrow> take(BorrowFlag& flag) {
    std::intptr_t expected = 0;
    if (!flag.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed))
      return fail(Error::Kind::RuntimeError, kAlreadyBorrowed);
    return ExclusiveBorrow(flag);
  }

 private:
  explicit ExclusiveBorrow(BorrowFlag& flag) noexcept : flag_(&flag) {}
  BorrowFlag* flag_;
};

/// Holds one shared borrow and gives it back on destruction.
class SharedBorrow {
 public:
  SharedBorrow(const SharedBorrow&) = delete;  // one owner gives it back
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  SharedBorrow(SharedBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
  SharedBorrow& operator=(SharedBorrow&&) = delete;
  ~SharedBorrow() {
    if (flag_ != nullptr) flag_->fetch_sub(1, std::memory_order_release);
  }

  /// RuntimeError "Already mutably borrowed" while exclusively borrowed.
  static Result<SharedBorrow> take(BorrowFlag& flag) {
    std::intptr_t current = flag.load(std::memory_order_relaxed);
    do {
      if (current == -1) return fail(Error::Kind::RuntimeError, kAlreadyMutablyBorrowed);
    } while (!flag.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed));
    return SharedBorrow(flag);
  }

 private:
  explicit SharedBorrow(BorrowFlag& flag) noexcept : flag_(&flag) {}
  BorrowFlag* flag_;
};

}  // namespace varnitel::binding

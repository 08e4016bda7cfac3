#include "support/stack_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "small_stack.h"

namespace varnitel {
namespace {

using testing::run_on_stack;

// Recurses with 1 KiB frames until the check says stop; the depth reached.
// The frame is taken with alloca: a local array may be shrunk by the
// optimiser or moved off the stack by a sanitizer.
template <class Check>
[[gnu::noinline]] int descend(Check& check, int depth) {
  auto* frame = static_cast<volatile int*>(__builtin_alloca(1024));
  asm volatile("" : : "r"(frame) : "memory");
  frame[0] = depth;
  if (!check()) return depth;
  frame[1] = descend(check, depth + 1);  // used after the call: no tail call
  return frame[1];
}

TEST(StackGuard, RecursionStopsAboveTheMarginOnSmallAndLargeStacks) {
  for (std::size_t kib : {64, 128, 256, 1024}) {
    int with_function = 0;
    int with_limit = 0;
    run_on_stack(kib, [&] {
      auto check = [] { return stack_space_left(); };
      with_function = descend(check, 0);
      StackLimit limit;
      auto check_limit = [&] { return limit.space_left(); };
      with_limit = descend(check_limit, 0);
    });
    // Both stop within a few frames of the margin below the stack's top.
    int room = static_cast<int>((kib * kStackScale * 1024 - kStackMargin) / 1024);
    EXPECT_GT(with_function, room / 2) << kib;
    EXPECT_LE(with_function, room) << kib;
    EXPECT_NEAR(with_limit, with_function, with_function / 20 + 2) << kib;
  }
}

TEST(StackGuard, LargerNeedsStopSooner) {
  run_on_stack(256, [] {
    EXPECT_TRUE(stack_space_left(kStackMargin));
    EXPECT_FALSE(stack_space_left(1024 * 1024 * kStackScale));
  });
}

TEST(StackGuard, OwnStackRunsWhereTheCallersIsShort) {
  run_on_stack(64, [] {
    EXPECT_FALSE(stack_space_left(256 * 1024));
    EXPECT_TRUE(on_own_stack([] { return stack_space_left(256 * 1024); }));
    EXPECT_EQ(on_own_stack([] { return std::string(3, 'x'); }), "xxx");
    int calls = 0;
    on_own_stack([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(on_own_stack([]() -> int { throw std::out_of_range("thrown there"); }), std::out_of_range);
  });
}

}  // namespace
}  // namespace varnitel

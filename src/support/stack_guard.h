#pragma once
// Stack space left on the calling thread.
//
// Every recursive walk of the library (the schema compiler, the meta-schema
// checks, the registry walk, evaluation, the keyword-map builder and its
// analyses, the OpenAPI rewrites and probes, the binding's conversions)
// checks, on entering a level, that more than `kStackMargin` bytes of the
// thread's stack are left, and stops the way its depth bound stops when
// they are not. Depth bounds alone cannot keep a walk inside any stack:
// Python lets a program run its threads on 128 KiB (threading.stack_size,
// and musl's default), where the deepest nesting a bound allows may not
// fit. (The printer and the reports walk with stacks of their own.)

// The thread's stack is read once per thread (pthread_getattr_np; for the
// main thread it reports the mapping capped by the stack rlimit), and a
// check is then one subtraction and one comparison against the current
// frame's address. That address is the machine frame, never a sanitizer's
// fake stack. A frame found outside the stack the thread's attributes
// describe (a coroutine's or fiber's own stack) is not checked.
//
// The margin covers the largest distance between two checks plus whatever
// runs below the last one. Measured at -O2 (-fstack-usage, and by painting a
// thread's stack and reading how far it was written):
//   - one compiler level (compile_node -> a keyword's compile function ->
//     compile_child -> compile_subschema -> compile_node, or through a
//     reference's resolution): about 1.3 KiB;
//   - one evaluation level (a node's operation and an applicator's): about
//     120 bytes for is_valid, 350 for trace, 650 for validate and
//     iter_errors; evaluation checks every eighth level, so up to about
//     5 KiB lie between two checks;
//   - one meta-schema check level: at most 750 bytes; the keyword-map
//     builder with the analysis below it: about 750;
//   - below the last check: PCRE2 (its match frames live on the heap) up to
//     about 4 KiB, ICU's host-name and e-mail conversions about 6 KiB,
//     compiling a pattern about 12 KiB, the first use of the embedded
//     meta-schemas about 30 KiB, a JSON value's release about 32 bytes a
//     level (16 KiB at the binding's 512 levels), its hash 18 KiB at the
//     readers' 128.
// 32 KiB leaves about 90 KiB of a 128 KiB thread to the recursion once the
// interpreter's own frames (about 1 KiB) and its thread's TLS are taken.
// Work that cannot fail and whose need is bounded but beyond the margin
// runs on a stack of its own when the caller's is short (`on_own_stack`):
// GMP's temporaries (up to some 170 KiB), the readers of a regular
// expression's tree (up to 37 KiB), the JSON reader (47 KiB at its bound),
// the writers (56 KiB for 512 levels), hydration's assembly, the XML
// body reader, and the trace of a deep recorded value (lumvex/trace.cc). Sanitizers make frames several times larger, so the margin
// grows with them.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uintptr_t, UINTPTR_MAX
#include <exception>    // std::exception_ptr, std::current_exception, std::rethrow_exception
#include <optional>     // std::optional
#include <type_traits>  // std::invoke_result_t, std::is_void_v, std::conditional_t

#include "support/sanitizers.h"

namespace varnitel {

/// How many times larger frames are in this build: every need and stack
/// size below (and the callers' reserves) is scaled by it.
#ifdef VARNITEL_ADDRESS_SANITIZER
inline constexpr std::size_t kStackScale = 4;
#else
inline constexpr std::size_t kStackScale = 1;
#endif

/// The stack a recursion keeps free below the level it enters (see above).
inline constexpr std::size_t kStackMargin = 32 * 1024 * kStackScale;

/// The caller's position on the machine stack (the stack pointer itself
/// where it can be read in one instruction, so no frame pointer is needed).
[[gnu::always_inline]] inline std::uintptr_t stack_position() noexcept {
#if defined(__x86_64__)
  std::uintptr_t position;
  asm volatile("mov %%rsp, %0" : "=r"(position));
  return position;
#elif defined(__aarch64__)
  std::uintptr_t position;
  asm volatile("mov %0, sp" : "=r"(position));
  return position;
#else
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

/// A check against the stack of the thread that makes it, read on the first
/// check and kept: for a run that checks often (an evaluation), which makes
/// one of these and keeps it on one thread. Checking costs a subtraction and
/// a comparison.
class StackLimit {
 public:
  /// Whether more than `kStackMargin` bytes of the stack are left below the
  /// caller (true where the stack's bounds are unknown).
  [[gnu::always_inline]] bool space_left() noexcept {
    return stack_position() - low_ >= threshold_ || settle();
  }

 private:
  // Reads the thread's stack on the first call, then answers.
  bool settle() noexcept;

  std::uintptr_t low_ = 0;
  std::uintptr_t threshold_ = UINTPTR_MAX;  // fails the first check, which reads the bounds
  bool read_ = false;
};

/// Whether more than `need` bytes of the calling thread's stack are left:
/// the check of the walks that are no hot path.
bool stack_space_left(std::size_t need = kStackMargin) noexcept;

/// The stack of the threads `on_own_stack` starts: more than any work handed
/// to it takes (see the callers' reserves).
inline constexpr std::size_t kOwnStackSize = 1024 * 1024 * kStackScale;

/// Calls `call(arg)` on a thread of its own with a stack of `kOwnStackSize`
/// bytes and waits for it; false, having called nothing, when no thread can
/// be started.
bool run_on_own_stack(void (*call)(void*), void* arg) noexcept;

/// `work()`, run on a thread of its own (see `run_on_own_stack`) and
/// answered here, an exception it throws thrown here. For work that cannot
/// fail and takes more stack than the margin, but a bounded amount (GMP's
/// temporaries, the readers of a regular expression's tree, the writer of a
/// value nested as deep as the readers allow), met where the calling
/// thread's stack is short: such work then finishes on a fresh stack
/// instead of failing. Where no thread can be started it runs here.
template <class Work>
std::invoke_result_t<Work&> on_own_stack(Work&& work) {
  using Result = std::invoke_result_t<Work&>;
  struct Call {
    Work& work;
    std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
    std::exception_ptr failure;
    static void run(void* self) {
      Call& call = *static_cast<Call*>(self);
      try {
        if constexpr (std::is_void_v<Result>) {
          call.work();
          call.result.emplace(true);
        } else {
          call.result.emplace(call.work());
        }
      } catch (...) {
        call.failure = std::current_exception();
      }
    }
  };
  Call call{work, std::nullopt, nullptr};
  if (!run_on_own_stack(&Call::run, &call)) return work();
  if (call.failure) std::rethrow_exception(call.failure);
  if constexpr (!std::is_void_v<Result>) return std::move(*call.result);
}

/// The text of the failures a recursion stopped for stack space gives.
inline constexpr const char* kStackExhaustedMessage = "nested too deep for the thread's stack";

}  // namespace varnitel

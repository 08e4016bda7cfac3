#include "support/stack_guard.h"

#include <pthread.h>

#include <algorithm>  // std::min

namespace varnitel {

namespace {

struct StackBounds {
  std::uintptr_t low = 0;
  std::uintptr_t size = 0;  // 0: unknown
  bool read = false;
};

StackBounds read_stack_bounds() noexcept {
  StackBounds bounds;
  bounds.read = true;
#if defined(__APPLE__)
  pthread_t self = pthread_self();
  auto high = reinterpret_cast<std::uintptr_t>(pthread_get_stackaddr_np(self));
  bounds.size = pthread_get_stacksize_np(self);
  bounds.low = high - bounds.size;
#elif defined(__linux__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return bounds;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) {
    bounds.low = reinterpret_cast<std::uintptr_t>(low);
    bounds.size = size;
  }
  pthread_attr_destroy(&attr);
#endif
  return bounds;
}

// Read once per thread and trivially destructible, so a check made while
// the thread's other thread_local objects are destroyed still finds them.
thread_local StackBounds t_bounds;

const StackBounds& thread_stack_bounds() noexcept {
  if (!t_bounds.read) t_bounds = read_stack_bounds();
  return t_bounds;
}

}  // namespace

bool StackLimit::settle() noexcept {
  if (read_) return false;
  read_ = true;
  const StackBounds& bounds = thread_stack_bounds();
  // A frame outside [low, low + size) is on a stack the attributes do not
  // describe: the unsigned offset is then at least `size`, which passes.
  low_ = bounds.low;
  threshold_ = std::min<std::uintptr_t>(kStackMargin, bounds.size);
  return stack_position() - low_ >= threshold_;
}

bool stack_space_left(std::size_t need) noexcept {
  const StackBounds& bounds = thread_stack_bounds();
  return stack_position() - bounds.low >= std::min<std::uintptr_t>(need, bounds.size);
}

bool run_on_own_stack(void (*call)(void*), void* arg) noexcept {
  struct Start {
    void (*call)(void*);
    void* arg;
  } start{call, arg};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, kOwnStackSize) == 0 &&
                 pthread_create(
                     &thread, &attr,
                     [](void* p) -> void* {
                       auto* s = static_cast<Start*>(p);
                       s->call(s->arg);
                       return nullptr;
                     },
                     &start) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace varnitel

#pragma once
// Running test code on a thread with a small stack, as an interpreter's
// thread may have (threading.stack_size, musl's 128 KiB default). A stack
// overflow there kills the test binary, which fails the test.

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>  // std::size_t
#include <stdexcept>

#include "support/stack_guard.h"

namespace varnitel::testing {

/// Calls `work()` on a thread whose stack has `kib` KiB (times
/// `kStackScale`: sanitizers make frames several times larger, and the
/// margin with them) and waits for it. The stack is mapped here, below a guard
/// page: a size given to pthread_attr_setstacksize may be served from a
/// larger stack that an ended thread left in the library's cache.
template <class Work>
void run_on_stack(std::size_t kib, Work&& work) {
  auto call = [](void* arg) -> void* {
    (*static_cast<Work*>(arg))();
    return nullptr;
  };
  std::size_t size = kib * 1024 * kStackScale;
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::runtime_error("no stack");
  mprotect(mapped, page, PROT_NONE);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, static_cast<char*>(mapped) + page, size);
  pthread_t thread;
  int started = pthread_create(&thread, &attr, call, &work);
  pthread_attr_destroy(&attr);
  if (started == 0) pthread_join(thread, nullptr);
  munmap(mapped, size + page);
  if (started != 0) throw std::runtime_error("no thread");
}

}  // namespace varnitel::testing

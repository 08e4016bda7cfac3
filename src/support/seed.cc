/*
 * Hands out seeds from function-local state shared by all threads, the random start drawn on the
 * first call.
 */
#include "support/seed.h"

#include <atomic>  // std::atomic
#include <random>  // std::random_device

namespace varnitel {

std::uint64_t next_seed() noexcept {
  static const std::uint64_t start = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  static std::atomic<std::uint64_t> counter{0};
  // Relaxed order suffices: fetch_add alone gives each caller its own count, and the odd
  // multiplier keeps the sums distinct.
  std::uint64_t z = start + 0x9e3779b97f4a7c15ULL * (counter.fetch_add(1, std::memory_order_relaxed) + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace varnitel

#include "support/seeded_hash.h"

#include <atomic>  // std::atomic
#include <random>  // std::random_device

namespace varnitel {
namespace {

std::uint64_t splitmix64(std::uint64_t z) noexcept {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

HashSeed fresh_hash_seed() {
  static const std::uint64_t start = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t step = 2 * counter.fetch_add(1, std::memory_order_relaxed);
  return {splitmix64(start + 0x9e3779b97f4a7c15ULL * (step + 1)),
          splitmix64(start + 0x9e3779b97f4a7c15ULL * (step + 2))};
}

std::uint64_t table_hash(HashSeed seed, std::string_view bytes) noexcept {
  TableHasher hasher(seed);
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace varnitel

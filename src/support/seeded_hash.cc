/*
 * Draws two-part hash keys and hashes whole byte strings in one call.
 */
#include "support/seeded_hash.h"

#include "support/seed.h"

namespace varnitel {

HashSeed fresh_hash_seed() noexcept { return {next_seed(), next_seed()}; }

std::uint64_t table_hash(HashSeed seed, std::string_view bytes) noexcept {
  // A new hasher per call, because finish changes its state.
  TableHasher hasher(seed);
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace varnitel

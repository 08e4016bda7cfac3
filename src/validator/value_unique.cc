// The uniqueness test of an array. Small arrays (the usual case) compare
// every pair; larger ones go through an open-addressing table of item
// indexes with their hashes, twice as many slots as items, probed linearly.
// Tested by tests/cpp/validator/validator_value_equal_test.cc.

#include "validator/value_unique.h"

#include <bit>     // std::bit_ceil
#include <vector>  // std::vector

#include "validator/value_equal.h"
#include "validator/value_hash.h"

namespace varnitel {

namespace {

constexpr std::size_t kPairwiseLimit = 15;

struct Slot {
  std::uint64_t hash = 0;
  std::size_t item = SIZE_MAX;  // SIZE_MAX: empty
};

}  // namespace

bool is_unique(std::span<const Json> items) {
  if (items.size() < 2) return true;
  if (items.size() <= kPairwiseLimit) {
    for (std::size_t i = 0; i < items.size(); ++i)
      for (std::size_t j = i + 1; j < items.size(); ++j)
        if (json_equal(items[i], items[j])) return false;
    return true;
  }
  std::vector<Slot> slots(std::bit_ceil(items.size() * 2));
  const std::size_t mask = slots.size() - 1;
  const HashKey key = fresh_hash_key();
  for (std::size_t i = 0; i < items.size(); ++i) {
    ValueHasher state(key);
    hash_json_value(items[i], state);
    std::uint64_t hash = state.finish();
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    for (; slots[at].item != SIZE_MAX; at = (at + 1) & mask)
      if (slots[at].hash == hash && json_equal(items[slots[at].item], items[i])) return false;
    slots[at] = {hash, i};
  }
  return true;
}

}  // namespace varnitel

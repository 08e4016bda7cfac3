// The hashed table of list positions behind "enum" and "uniqueItems".
// Tested by tests/cpp/validator/validator_value_equal_test.cc.

#include "validator/value/index.h"

#include <bit>  // std::bit_ceil

#include "validator/value/equal.h"

namespace varnitel {

// At least two slots per item plus two, rounded up to a power of two so `& mask_` can replace a
// modulo: 8 items give 18, so 32 slots. No items still give 2 empty slots, and the empty slots are
// what end every probe.
ValueTable::ValueTable(std::size_t items)
    : slots_(std::bit_ceil(items * 2 + 2)), mask_(slots_.size() - 1), key_(fresh_hash_key()) {}

std::uint64_t ValueTable::hash_of(const Json& value) const noexcept {
  ValueHasher state(key_);
  hash_json_value(value, state);
  return state.finish();
}

std::optional<std::size_t> ValueTable::insert(std::span<const Json> items, std::size_t i) {
  std::uint64_t hash = hash_of(items[i]);
  std::size_t at = static_cast<std::size_t>(hash) & mask_;
  // Entries are never removed, so an equal item entered earlier must lie before the first empty
  // slot. Comparing the stored hashes first spares most calls of `json_equal`.
  for (; slots_[at].item != SIZE_MAX; at = (at + 1) & mask_)
    if (slots_[at].hash == hash && json_equal(items[slots_[at].item], items[i])) return slots_[at].item;
  slots_[at] = {hash, i};
  return std::nullopt;
}

std::optional<std::size_t> ValueTable::find(std::span<const Json> items, const Json& value) const {
  std::uint64_t hash = hash_of(value);
  for (std::size_t at = static_cast<std::size_t>(hash) & mask_; slots_[at].item != SIZE_MAX; at = (at + 1) & mask_)
    if (slots_[at].hash == hash && json_equal(items[slots_[at].item], value)) return slots_[at].item;
  return std::nullopt;
}

// `list_` is declared before `table_`, so it is filled before its size is read. A repeated item is
// not entered, which leaves its first position to be found.
ValueIndex::ValueIndex(Json list) : list_(std::move(list)), table_(list_.items().size()) {
  std::span<const Json> items = list_.items();
  for (std::size_t i = 0; i < items.size(); ++i) table_.insert(items, i);
}

}  // namespace varnitel

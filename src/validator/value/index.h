#pragma once
// Lookups by JSON equality in a list of values: the positions of the items
// in an open-addressing table keyed by `hash_json_value` (which agrees with
// `json_equal`), so finding a value costs one hash and the equality checks
// of the few items that share its slot, whatever the list's length.

#include <cstdint>   // std::uint64_t
#include <optional>  // std::optional
#include <span>      // std::span
#include <vector>    // std::vector

#include "json/value.h"
#include "validator/value/hash.h"

namespace varnitel {

/// Up to this many items a list is scanned; a longer one is worth a
/// `ValueIndex`.
inline constexpr std::size_t kScannedListItems = 8;

/// The table itself, over items that its caller keeps: twice as many slots
/// as items, probed linearly, under a fresh random key.
class ValueTable {
 public:
  explicit ValueTable(std::size_t items);

  /// Enters position `i` of `items` unless an equal item is entered
  /// already; answers that item's position then.
  std::optional<std::size_t> insert(std::span<const Json> items, std::size_t i);
  /// The position of an entered item equal to `value`.
  std::optional<std::size_t> find(std::span<const Json> items, const Json& value) const;

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t item = SIZE_MAX;  // SIZE_MAX: empty
  };
  std::uint64_t hash_of(const Json& value) const noexcept;

  std::vector<Slot> slots_;
  std::size_t mask_;
  HashKey key_;
};

/// An array's items, indexed once.
///   ValueIndex(["a", 1, 1.0]).find(1e0) == 1
class ValueIndex {
 public:
  /// Indexes the items of `list` (no item of any other value); of equal
  /// items the first is found.
  explicit ValueIndex(Json list);

  /// The position of the first item equal to `value`.
  std::optional<std::size_t> find(const Json& value) const { return table_.find(list_.items(), value); }
  const Json& list() const noexcept { return list_; }

 private:
  Json list_;  // holds the items the table points into
  ValueTable table_;
};

}  // namespace varnitel

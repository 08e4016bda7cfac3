#pragma once
// A map that keeps up to two entries inline and becomes a hash map when a
// third distinct key arrives: a registry of one schema with an anchor or
// two needs no hash table at all. Keys are compared through `Ops`, which
// also hashes them and accepts a borrowed view of a key (`View`) for
// lookups. A map never returns to inline mode.

#include <array>          // std::array
#include <cstddef>        // std::size_t
#include <functional>     // std::hash
#include <memory>         // std::unique_ptr
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <utility>        // std::pair

#include "support/panic.h"

namespace varnitel {

/// Hashes and compares owned and borrowed texts alike.
struct TextOps {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

template <class Key, class Value, class Ops>
class SmallMap {
 public:
  SmallMap() = default;
  SmallMap(SmallMap&&) noexcept = default;
  SmallMap& operator=(SmallMap&&) noexcept = default;

  template <class View>
  const Value* find(const View& key) const {
    if (table_) {
      auto found = table_->find(key);
      return found == table_->end() ? nullptr : &found->second;
    }
    check_count();
    for (std::size_t i = 0; i < count_; ++i)
      if (Ops{}(inline_[i].first, key)) return &inline_[i].second;
    return nullptr;
  }
  template <class View>
  Value* find(const View& key) {
    return const_cast<Value*>(static_cast<const SmallMap&>(*this).find(key));
  }

  /// Inserts or replaces; an equal key already present stays, `key` is
  /// dropped.
  Value& insert_or_assign(Key key, Value value) {
    Value& slot = get_or_create(std::move(key));
    slot = std::move(value);
    return slot;
  }

  /// The value under `key`, default-made when absent.
  Value& get_or_create(Key key) {
    if (Value* found = find(key)) return *found;
    if (!table_ && count_ < inline_.size()) {
      inline_[count_] = {std::move(key), Value()};
      return inline_[count_++].second;
    }
    if (!table_) {
      table_ = std::make_unique<Table>(4);
      for (auto& entry : inline_) table_->emplace(std::move(entry.first), std::move(entry.second));
      count_ = 0;
    }
    return table_->emplace(std::move(key), Value()).first->second;
  }

  std::size_t size() const noexcept { return table_ ? table_->size() : count_; }
  bool is_inline() const noexcept { return !table_; }

 private:
  using Table = std::unordered_map<Key, Value, Ops, Ops>;

  void check_count() const {
    if (count_ > inline_.size()) panic("SmallMap inline count out of range");
  }

  std::array<std::pair<Key, Value>, 2> inline_{};
  std::size_t count_ = 0;
  std::unique_ptr<Table> table_;
};

}  // namespace varnitel

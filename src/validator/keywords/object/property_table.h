#pragma once
// The declared properties as the additionalProperties validators hold them:
// a list scanned in order for at most 14 names, a hash map from 15 on; and
// the compile-time index from each declared name to the patterns that
// match it, so validation runs no matcher on a declared name.

#include <cstdint>        // std::uint32_t
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <vector>         // std::vector

#include "validator/keywords/object/properties.h"
#include "validator/keywords/pattern_list.h"

namespace varnitel {

/// Up to this many declared names are scanned; more are hashed.
inline constexpr std::size_t kPropertyListLimit = 14;

/// A keyed hash of names, randomised per table.
struct NameHash {
  using is_transparent = void;
  std::uint64_t k0, k1;
  NameHash();
  std::size_t operator()(std::string_view name) const noexcept;
};

template <class T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

class PropertyList {
 public:
  explicit PropertyList(std::vector<PropertyEntry> entries) : entries_(std::move(entries)) {}
  /// The node of the declared name, or null.
  const SchemaNode* find(std::string_view name) const noexcept {
    for (const PropertyEntry& entry : entries_)
      if (entry.name.size() == name.size() && entry.name == name) return entry.node;
    return nullptr;
  }

 private:
  std::vector<PropertyEntry> entries_;  // in name order
};

class PropertyMap {
 public:
  explicit PropertyMap(std::vector<PropertyEntry> entries);
  const SchemaNode* find(std::string_view name) const noexcept {
    auto found = map_.find(name);
    return found == map_.end() ? nullptr : found->second;
  }

 private:
  NameMap<const SchemaNode*> map_;
};

/// Which patterns apply to each declared name, found once at compile time.
class DeclaredPatternMatches {
 public:
  struct Matches {
    std::vector<std::uint32_t> positions;  // ascending positions in the pattern list
    /// Some pattern could not be decided on the name at compile time: the
    /// name is matched again when evaluated, where the same limit fails the
    /// keyword with its error.
    bool undecided = false;
  };

  DeclaredPatternMatches(const std::vector<PropertyEntry>& properties, const std::vector<PatternEntry>& patterns);

  bool empty() const noexcept { return map_.empty(); }
  /// The entry of a declared name, or null when no pattern matches it.
  const Matches* find(std::string_view name) const noexcept {
    auto found = map_.find(name);
    return found == map_.end() ? nullptr : &found->second;
  }

 private:
  NameMap<Matches> map_;
};

}  // namespace varnitel

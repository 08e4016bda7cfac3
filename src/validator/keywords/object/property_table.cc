// The hashed property table and the declared-name index. Both are keyed by
// a fresh random key per table, so names chosen by a schema's author cannot
// be aimed at one bucket.

#include "validator/keywords/object/property_table.h"

#include "validator/value/hash.h"

namespace varnitel {

NameHash::NameHash() {
  HashKey key = fresh_hash_key();
  k0 = key.k0;
  k1 = key.k1;
}

std::size_t NameHash::operator()(std::string_view name) const noexcept {
  ValueHasher hasher(HashKey{k0, k1});
  hasher.write_bytes(name);
  return static_cast<std::size_t>(hasher.finish());
}

PropertyMap::PropertyMap(std::vector<PropertyEntry> entries) {
  map_.reserve(entries.size());
  for (PropertyEntry& entry : entries) map_.emplace(std::move(entry.name), entry.node);
}

DeclaredPatternMatches::DeclaredPatternMatches(const std::vector<PropertyEntry>& properties,
                                               const std::vector<PatternEntry>& patterns) {
  for (const PropertyEntry& property : properties) {
    Matches matches;
    for (std::uint32_t i = 0; i < patterns.size(); ++i) {
      PatternMatch found = patterns[i].matcher.search(property.name);
      if (!found)
        matches.undecided = true;
      else if (*found)
        matches.positions.push_back(i);
    }
    if (matches.positions.empty() && !matches.undecided) continue;
    matches.positions.shrink_to_fit();
    map_.emplace(property.name, std::move(matches));
  }
}

}  // namespace varnitel

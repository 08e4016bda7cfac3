#pragma once
// Resolutions of reference texts against base URIs, cached by the pair of
// texts. A registry build owns a `ResolutionCache` and uses it without a
// lock; the finished registry keeps it as a `LockedResolutionCache`, which
// any number of threads may use at once. Only successes are stored; nothing
// is ever removed.

#include <cstddef>        // std::size_t
#include <expected>       // std::expected
#include <functional>     // std::hash
#include <mutex>          // std::mutex
#include <shared_mutex>   // std::shared_mutex
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map

#include "referencing/error.h"
#include "referencing/uri/parsed_uri.h"

namespace varnitel {

class ResolutionCache {
 public:
  /// `resolve_uri` of the base and the reference, from the cache when the
  /// pair was resolved before: a hit is one lookup on borrowed texts and
  /// hands out the shared record stored the first time.
  std::expected<SharedUri, ReferenceError> resolve(const ParsedUri& base, std::string_view reference);

  /// The stored result for the pair, or nullptr.
  const SharedUri* find(std::string_view base, std::string_view reference) const;
  /// Stores `resolved` for the pair (an equal key keeps its texts and gets
  /// the new value) and returns the stored handle.
  SharedUri insert(std::string_view base, std::string_view reference, ParsedUri resolved);
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Key {
    std::string base;
    std::string reference;
  };
  struct KeyView {
    std::string_view base;
    std::string_view reference;
  };
  struct KeyOps {
    using is_transparent = void;
    static KeyView view(const Key& key) noexcept { return {key.base, key.reference}; }
    static KeyView view(const KeyView& key) noexcept { return key; }
    template <class K>
    std::size_t operator()(const K& key) const noexcept {
      KeyView v = view(key);
      std::size_t h = std::hash<std::string_view>{}(v.base);
      return h ^ (std::hash<std::string_view>{}(v.reference) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      KeyView x = view(a), y = view(b);
      return x.base == y.base && x.reference == y.reference;
    }
  };

  std::unordered_map<Key, SharedUri, KeyOps, KeyOps> entries_;
};

/// The finished registry's cache. Readers share the lock; a missing pair is
/// resolved by one thread at a time (the others keep reading), and stored
/// under the exclusive lock once the readers have left. A failure is not
/// remembered: the same failing call fails again.
class LockedResolutionCache {
 public:
  LockedResolutionCache() = default;
  explicit LockedResolutionCache(ResolutionCache cache) : cache_(std::move(cache)) {}
  LockedResolutionCache(const LockedResolutionCache&) = delete;  // the locks guard this one cache
  LockedResolutionCache& operator=(const LockedResolutionCache&) = delete;

  std::expected<SharedUri, ReferenceError> resolve(const ParsedUri& base, std::string_view reference) const;
  std::size_t size() const;

 private:
  mutable std::shared_mutex lock_;  // readers share; the insert is exclusive
  mutable std::mutex resolving_;    // at most one thread resolves a missing pair
  mutable ResolutionCache cache_;
};

}  // namespace varnitel

// The resolution cache and its locking.

#include "referencing/uri/resolution_cache.h"

#include <memory>  // std::make_shared

#include "referencing/uri/uri.h"

namespace varnitel {

// Maps a base text and a reference text to one shared resolved URI. Both resolve methods look the
// pair up, call resolve_uri on a miss, and insert only a success. The plain cache takes no lock,
// while the locked one wraps the same find and insert, taking `resolving_` before the exclusive
// `lock_`.
const SharedUri* ResolutionCache::find(std::string_view base, std::string_view reference) const {
  auto found = entries_.find(KeyView{base, reference});
  return found == entries_.end() ? nullptr : &found->second;
}

SharedUri ResolutionCache::insert(std::string_view base, std::string_view reference, ParsedUri resolved) {
  auto shared = std::make_shared<const ParsedUri>(std::move(resolved));
  auto found = entries_.find(KeyView{base, reference});
  // Replacing the value leaves handles given out earlier valid: each still owns its old record.
  if (found != entries_.end())
    found->second = shared;
  else
    entries_.emplace(Key{std::string(base), std::string(reference)}, shared);
  return shared;
}

std::expected<SharedUri, ReferenceError> ResolutionCache::resolve(const ParsedUri& base,
                                                                  std::string_view reference) {
  if (const SharedUri* hit = find(base.text(), reference)) return *hit;
  auto resolved = resolve_uri(base, reference);
  if (!resolved) return std::unexpected(std::move(resolved).error());
  return insert(base.text(), reference, *std::move(resolved));
}

std::expected<SharedUri, ReferenceError> LockedResolutionCache::resolve(const ParsedUri& base,
                                                                        std::string_view reference) const {
  {
    std::shared_lock read(lock_);
    // `hit` points into the table, so the handle is copied out while `read` is still held.
    if (const SharedUri* hit = cache_.find(base.text(), reference)) return *hit;
  }
  // Only the holder of `resolving_` writes, so it may read without `lock_`;
  // two threads that missed together resolve the pair once.
  std::lock_guard resolving(resolving_);
  if (const SharedUri* hit = cache_.find(base.text(), reference)) return *hit;
  auto resolved = resolve_uri(base, reference);
  if (!resolved) return std::unexpected(std::move(resolved).error());
  // Needed before the insert, which may rehash the table under a searching reader; taken this
  // late, it never blocks readers during resolve_uri.
  std::unique_lock write(lock_);
  return cache_.insert(base.text(), reference, *std::move(resolved));
}

std::size_t LockedResolutionCache::size() const {
  std::shared_lock read(lock_);
  return cache_.size();
}

}  // namespace varnitel

// The per-thread answers of the meta-schema "uri" and "uri-reference"
// formats.

#include "validator/meta/uri_cache.h"

#include "validator/formats/checkers.h"
#include "validator/meta/thread_state.h"

namespace varnitel {

// Answers the URI format checks from a per-cache map of text to verdict, running the parser only
// for a text the map lacks. The exported functions differ in which cache they use and whether a
// scheme is required; they all meet in `cached`, which looks up, parses on a miss and stores. The
// per-draft ones first lease the calling thread's records to reach their cache.
std::optional<bool> UriCheckCache::find(std::string_view text) const {
  auto found = answers_.find(text);
  if (found == answers_.end()) return std::nullopt;
  return found->second;
}

void UriCheckCache::insert(std::string_view text, bool answer) {
  ++computed_;
  answers_.insert_or_assign(std::string(text), answer);
}

void UriCheckCache::clear() noexcept {
  answers_.clear();
  computed_ = 0;
}

namespace {

bool cached(UriCheckCache& cache, std::string_view text, bool absolute) {
  if (auto known = cache.find(text)) return *known;
  // A negative verdict is stored as well, so an invalid text that repeats is not parsed again.
  bool answer = check_uri(text, /*ascii_only=*/true, absolute);
  cache.insert(text, answer);
  return answer;
}

}  // namespace

bool uri_format_cached(UriCheckCache& cache, std::string_view text) { return cached(cache, text, true); }

bool uri_reference_format_cached(UriCheckCache& cache, std::string_view text) { return cached(cache, text, false); }

namespace {

/// An answer from one of the calling thread's caches.
bool thread_cached(UriCheckCaches MetaThreadState::*draft, UriCheckCache UriCheckCaches::*format,
                   std::string_view text) {
  // Must outlive the call below: during thread teardown the cache lives inside the lease itself.
  MetaThreadStateLease lease;
  // The chosen member also decides the rule: `uri` requires a scheme, `uri_reference` does not.
  return cached((lease.state().*draft).*format, text, format == &UriCheckCaches::uri);
}

}  // namespace

bool uri_format_cached_draft6(std::string_view text) {
  return thread_cached(&MetaThreadState::draft6_uris, &UriCheckCaches::uri, text);
}
bool uri_reference_format_cached_draft6(std::string_view text) {
  return thread_cached(&MetaThreadState::draft6_uris, &UriCheckCaches::uri_reference, text);
}
bool uri_format_cached_draft7(std::string_view text) {
  return thread_cached(&MetaThreadState::draft7_uris, &UriCheckCaches::uri, text);
}
bool uri_reference_format_cached_draft7(std::string_view text) {
  return thread_cached(&MetaThreadState::draft7_uris, &UriCheckCaches::uri_reference, text);
}

}  // namespace varnitel

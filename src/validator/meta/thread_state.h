#pragma once
// The per-thread records of the meta-schema checks: the "regex" answer
// cache, the "uri" and "uri-reference" answers of drafts 6 and 7, and one
// dynamic scope per draft that needs one. They are made on a
// thread's first check and released when the thread ends. A check started
// while the thread's storage is being destroyed (from another thread-exit
// destructor) gets fresh records of its own for that one check, so it
// computes its answers without the cache instead of failing.

#include <optional>  // std::optional

#include "validator/meta/regex_cache.h"
#include "validator/meta/scope_stack.h"
#include "validator/meta/uri_cache.h"

namespace varnitel {

struct MetaThreadState {
  RegexCheckCache regex;
  UriCheckCaches draft6_uris;
  UriCheckCaches draft7_uris;
  DynamicScope draft2020_12;
  DynamicScope draft2019_09;
};

/// The calling thread's records, or nullptr once the thread has begun
/// destroying them.
MetaThreadState* thread_meta_state() noexcept;

/// The records one check uses: the thread's, or a fresh set during the
/// thread's teardown.
class MetaThreadStateLease {
 public:
  MetaThreadStateLease() : state_(thread_meta_state()) {
    if (state_ == nullptr) state_ = &fallback_.emplace();
  }
  MetaThreadStateLease(const MetaThreadStateLease&) = delete;  // may point into itself
  MetaThreadStateLease& operator=(const MetaThreadStateLease&) = delete;

  MetaThreadState& state() const noexcept { return *state_; }

 private:
  std::optional<MetaThreadState> fallback_;
  MetaThreadState* state_;
};

}  // namespace varnitel

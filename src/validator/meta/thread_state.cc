// The per-thread records of the meta-schema checks and their lifecycle.

#include "validator/meta/thread_state.h"

#include <cstdint>  // std::uint8_t

namespace varnitel {
namespace {

// Trivially destructible, so it stays readable after the records below are
// destroyed: 0 never used on this thread, 1 live, 2 destroyed.
thread_local std::uint8_t t_lifecycle = 0;

struct Records {
  MetaThreadState state;
  Records() noexcept { t_lifecycle = 1; }
  ~Records() { t_lifecycle = 2; }
};

}  // namespace

MetaThreadState* thread_meta_state() noexcept {
  if (t_lifecycle == 2) return nullptr;
  thread_local Records records;
  return &records.state;
}

}  // namespace varnitel

#pragma once
// Random seeds for keyed hash tables: a process-wide random start, stepped
// by a counter and mixed with splitmix64, so that no two seeds of a process
// are the same and none can be predicted from outside.

#include <cstdint>  // std::uint64_t

namespace varnitel {

/// A fresh 64-bit seed; thread-safe.
std::uint64_t next_seed() noexcept;

}  // namespace varnitel

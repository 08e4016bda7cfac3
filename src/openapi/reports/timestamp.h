#pragma once
// The moment a report is made, in UTC. Builders take it as an argument so
// that tests can fix it; `utc_now` reads the system clock.

#include <cstdint>  // std::int64_t, std::uint32_t
#include <string>   // std::string

namespace varnitel {

struct UtcInstant {
  std::int64_t seconds = 0;       // since the Unix epoch
  std::uint32_t nanoseconds = 0;  // below 1'000'000'000
};

UtcInstant utc_now() noexcept;

/// "2025-03-07T09:05:01Z"; a fraction only when there are nanoseconds,
/// without trailing zeros: "2025-03-07T09:05:01.25Z",
/// "2025-03-07T09:05:01.000000123Z". An instant outside the years -9999 to
/// 9999 is an internal error (the clock is broken).
std::string format_utc_timestamp(UtcInstant instant);

}  // namespace varnitel

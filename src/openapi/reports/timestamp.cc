// Tested by tests/cpp/reports/reports_timestamp_test.cc.

#include "openapi/reports/timestamp.h"

#include <chrono>  // std::chrono

#include <fmt/format.h>

#include "support/panic.h"

namespace varnitel {

UtcInstant utc_now() noexcept {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // Rounds down rather than toward zero, so the remainder is never negative, even before 1970:
  // -0.25 s becomes -1 s plus 750000000 ns.
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return {seconds.count(), static_cast<std::uint32_t>(nanoseconds.count())};
}

std::string format_utc_timestamp(UtcInstant instant) {
  // -9999-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
  constexpr std::int64_t kFirst = -377705116800;
  constexpr std::int64_t kLast = 253402300799;
  if (instant.seconds < kFirst || instant.seconds > kLast || instant.nanoseconds >= 1'000'000'000)
    panic("system time is valid");
  using namespace std::chrono;
  sys_seconds at{seconds(instant.seconds)};
  // Rounding down keeps the time of day positive as well: second -1 is 23:59:59 on 1969-12-31.
  sys_days day = floor<days>(at);
  year_month_day date{day};
  hh_mm_ss time{at - day};
  int year = static_cast<int>(date.year());
  // The sign is written apart because a width of 4 would count it: year -5 must give "-0005", not
  // "-005".
  std::string out = fmt::format("{}{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year < 0 ? "-" : "", year < 0 ? -year : year,
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                time.hours().count(), time.minutes().count(), time.seconds().count());
  // A nonzero value has a nonzero digit, which stops the trimming before the string is empty:
  // 250000000 leaves "25".
  if (instant.nanoseconds != 0) {
    std::string fraction = fmt::format("{:09}", instant.nanoseconds);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.';
    out += fraction;
  }
  out += 'Z';
  return out;
}

}  // namespace varnitel

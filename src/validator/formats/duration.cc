// Durations after the grammar of RFC 3339 Appendix A, read in one pass.
//
// Date units Y, M, W, D and time units H, M, S each come at most once and in
// that order; a week stands alone: no other date unit and no time part goes
// with it (P1WT1H is refused, as dur-week in the ABNF). Departure from the
// ABNF, kept on purpose: numbers have no length limit. As in the ABNF, years and days need the
// month between them (P1Y1D is refused), and so do hours and seconds.
//
// Tested by formats_date_time_test.cc and the format suite.
#include <cstddef>  // std::size_t

#include "validator/formats/checkers.h"

namespace varnitel {

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The rank of a unit letter within its part, or -1.
int date_unit(char c) noexcept {
  switch (c) {
    case 'Y': return 0;
    case 'M': return 1;
    case 'W': return 2;
    case 'D': return 3;
    default: return -1;
  }
}

int time_unit(char c) noexcept {
  switch (c) {
    case 'H': return 0;
    case 'M': return 1;
    case 'S': return 2;
    default: return -1;
  }
}

constexpr int kWeek = 2;

}  // namespace

bool check_duration(std::string_view text) noexcept {
  const std::size_t n = text.size();
  if (n < 2 || text[0] != 'P') return false;

  bool in_time = false;
  // One bit per unit seen in each part; the highest rank seen so far.
  unsigned date_seen = 0, time_seen = 0;
  int last_date = -1, last_time = -1;
  for (std::size_t at = 1; at < n;) {
    if (text[at] == 'T') {
      if (in_time || at + 1 == n || last_date == kWeek) return false;
      in_time = true;
      ++at;
      continue;
    }
    std::size_t digits = at;
    while (at < n && is_digit(text[at])) ++at;
    if (at == digits || at == n) return false;
    char letter = text[at++];
    if (in_time) {
      int rank = time_unit(letter);
      if (rank <= last_time) return false;  // also an unknown letter (-1)
      last_time = rank;
      time_seen |= 1u << rank;
    } else {
      int rank = date_unit(letter);
      if (rank < 0 || rank <= last_date || last_date == kWeek) return false;
      if (rank == kWeek && last_date >= 0) return false;
      last_date = rank;
      date_seen |= 1u << rank;
    }
  }
  if (in_time && time_seen == 0) return false;
  // Y and D without M; H and S without M.
  if ((date_seen & 0b1011) == 0b1001) return false;
  if ((time_seen & 0b111) == 0b101) return false;
  return true;
}

}  // namespace varnitel

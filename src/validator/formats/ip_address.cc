// IP address texts: dotted-decimal IPv4 in its one strict form, and the IPv6
// text forms, which the URL host parser reads too.
//
// Tested by formats_text_test.cc and the format suite.
#include <cstddef>  // std::size_t

#include "http/ipv6.h"
#include "validator/formats/checkers.h"

namespace varnitel {

bool check_ipv4(std::string_view text) noexcept {
  if (text.size() > 15) return false;
  std::size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    std::size_t start = at;
    unsigned value = 0;
    while (at < text.size() && at - start < 3 && text[at] >= '0' && text[at] <= '9')
      value = value * 10 + static_cast<unsigned>(text[at++] - '0');
    std::size_t digits = at - start;
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
  }
  return at == text.size();
}

bool check_ipv6(std::string_view text) noexcept { return parse_ipv6_text(text).has_value(); }

}  // namespace varnitel

// IPv6 address text, after the WHATWG URL Standard's IPv6 parser, which reads
// exactly the RFC 4291 text forms.
#include "http/ipv6.h"

#include <cstddef>  // std::size_t
#include <utility>  // std::swap

namespace varnitel {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::array<std::uint16_t, 8>> parse_ipv6_text(std::string_view input) noexcept {
  // Starts at zero because pieces covered by "::" are never written and the IPv4 branch builds on
  // the old value.
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0, p = 0, n = input.size();
  std::optional<std::size_t> compress;
  auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };
  auto end = [&] { return p >= n; };
  constexpr std::nullopt_t invalid = std::nullopt;

  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid;
    p += 2;
    // The "::" takes one zero piece at once, and `compress` is the index just after it.
    compress = ++piece;
  }
  while (!end()) {
    if (piece == 8) return invalid;
    // The colon after a group is consumed with that group, so one met here is the second of a
    // "::".
    if (input[p] == ':') {
      if (compress) return invalid;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !end() && hex_value(input[p]) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(input[p]));
      ++p, ++length;
    }
    if (!end() && input[p] == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return invalid;
      // Goes back over the digits just read as hex, to read them again as decimal.
      p -= length;
      if (piece > 6) return invalid;
      int numbers_seen = 0;
      while (!end()) {
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) ++p;
          else return invalid;
        }
        if (end() || !is_digit(input[p])) return invalid;
        int ipv4_piece = -1;
        while (!end() && is_digit(input[p])) {
          int number = input[p] - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return invalid;  // no leading zeros
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return invalid;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid;
      break;
    }
    if (!end() && input[p] == ':') {
      ++p;
      // A single colon may not end the text; "1::" passes because its second colon is still
      // unread.
      if (end()) return invalid;
    } else if (!end()) {
      return invalid;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    // Moves the groups after "::" to the end, last one first. "1::2:3" has 2 and 3 at indexes 2
    // and 3; they swap with the zeros at 6 and 7.
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece, --swaps;
    }
  } else if (piece != 8) {
    return invalid;
  }
  return address;
}

}  // namespace varnitel

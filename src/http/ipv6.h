#pragma once
// The text forms of an IPv6 address (RFC 4291 section 2.2), without brackets
// or zone: the URL host parser and the "ipv6" format read addresses here.

#include <array>        // std::array
#include <cstdint>      // std::uint16_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view

namespace varnitel {

/// The eight pieces of the address that is the whole of `text`: eight groups
/// of 1 to 4 hex digits separated by ":", or fewer with one "::" standing for
/// at least one zero group, the last two optionally written as a dotted IPv4
/// address (four decimal numbers 0 to 255 without leading zeros).
///   parse_ipv6_text("::ffff:1.2.3.4") -> {0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}
///   parse_ipv6_text("1::2::3") -> none
std::optional<std::array<std::uint16_t, 8>> parse_ipv6_text(std::string_view text) noexcept;

}  // namespace varnitel

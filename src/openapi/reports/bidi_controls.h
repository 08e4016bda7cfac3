#pragma once
// The bidirectional format characters, which every report shows as escapes
// beside the control characters: a path "/files/\u202egpj.exe/{id}" would
// otherwise display as "/files/}di{/exe.jpg", text around it reordered by
// what the description or the traffic put there. They are U+061C, U+200E,
// U+200F, U+202A to U+202E and U+2066 to U+2069: two-byte sequences led by
// D8 and three-byte ones led by E2 in UTF-8. Private to this folder.

#include <cstddef>      // std::size_t
#include <string_view>  // std::string_view

namespace varnitel::reports {

/// The bidirectional format character that starts at `at` in `text`, with
/// its length in bytes (2 or 3); code point 0 and length 0 for anything
/// else, a cut-short sequence included.
struct BidiControl {
  char32_t code_point = 0;
  std::size_t length = 0;
};

inline BidiControl bidi_control_at(std::string_view text, std::size_t at) noexcept {
  auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
  unsigned lead = byte(0);
  if (lead == 0xD8) return byte(1) == 0x9C ? BidiControl{0x061C, 2} : BidiControl{};
  if (lead != 0xE2) return {};
  unsigned second = byte(1);
  unsigned third = byte(2);
  bool bidi = (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
              (second == 0x81 && third >= 0xA6 && third <= 0xA9);
  if (!bidi) return {};
  return {static_cast<char32_t>(0x2000 + ((second & 0x3F) << 6) + (third & 0x3F)), 3};
}

}  // namespace varnitel::reports

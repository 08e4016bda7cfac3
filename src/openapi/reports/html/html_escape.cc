// Unchanged stretches are appended in one piece, so a text without any of
// the replaced characters costs one scan and one copy. U+00A0 and the C1
// controls are byte pairs starting with C2; C2 only ever starts a
// character, so a pair cannot straddle two characters of valid UTF-8.
// Tab, line feed and carriage return stay: to a browser they are white
// space, and the page's own layout (pretty-printed values) is made of them.
// The bidirectional format characters start with D8 or E2, which also lead
// common characters (Arabic letters, dashes, quotes): those are looked at
// and copied.
// Tested by tests/cpp/reports/html_escape_test.cc.

#include "openapi/reports/html/html_escape.h"

#include "openapi/reports/bidi_controls.h"

#include <array>    // std::array
#include <cstring>  // std::memcpy

namespace varnitel {
namespace {

enum class Context : bool { Text, Attribute };

using Table = std::array<bool, 256>;

constexpr Table special_bytes(std::string_view bytes) {
  Table table{};
  for (char c : bytes) table[static_cast<unsigned char>(c)] = true;
  return table;
}

// The bytes of the control characters a text shows as escapes: C0 but
// white space, DEL, C2, the first byte of every C1 control, and the first
// bytes of the bidirectional format characters.
constexpr Table with_controls(Table table) {
  for (int c = 0; c < 0x20; ++c) table[c] = c != '\t' && c != '\n' && c != '\r';
  table[0x7F] = true;
  table[0xC2] = true;
  table[0xD8] = true;
  table[0xE2] = true;
  return table;
}

constexpr Table kTextSpecial = with_controls(special_bytes("&<>"));
constexpr Table kAttributeSpecial = with_controls(special_bytes("&<>\""));

// Calls `copy(start, length)` for every unchanged stretch and
// `replace(text)` for every replaced character, in order.
template <Context context, class Copy, class Replace>
void escape(std::string_view text, Copy&& copy, Replace&& replace) {
  constexpr const Table& special = context == Context::Text ? kTextSpecial : kAttributeSpecial;
  static constexpr char kHex[] = "0123456789abcdef";
  char control[6] = {'\\', 'x', 0, 0, 0, 0};  // "\x1b"; "\u009b" for C1, "\u202e" for bidi
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!special[c]) continue;
    std::string_view replacement;
    std::size_t width = 1;
    switch (c) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"': replacement = "&quot;"; break;
      case 0xC2: {
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (next == 0xA0 && context == Context::Text) {
          replacement = "&nbsp;";
        } else if (next >= 0x80 && next < 0xA0) {
          control[1] = 'u', control[2] = '0', control[3] = '0';
          control[4] = kHex[next >> 4], control[5] = kHex[next & 0xF];
          replacement = std::string_view(control, 6);
        } else {
          continue;
        }
        width = 2;
        break;
      }
      case 0xD8:
      case 0xE2: {
        reports::BidiControl bidi = reports::bidi_control_at(text, i);
        if (bidi.length == 0) continue;
        control[1] = 'u';
        for (int digit = 0; digit < 4; ++digit)
          control[2 + digit] = kHex[(bidi.code_point >> (12 - 4 * digit)) & 0xF];
        replacement = std::string_view(control, 6);
        width = bidi.length;
        break;
      }
      default:  // C0 or DEL
        control[1] = 'x', control[2] = kHex[c >> 4], control[3] = kHex[c & 0xF];
        replacement = std::string_view(control, 4);
        break;
    }
    copy(start, i - start);
    replace(replacement);
    i += width - 1;
    start = i + 1;
  }
  copy(start, text.size() - start);
}

template <Context context>
void escape(std::string& out, std::string_view text) {
  escape<context>(
      text, [&](std::size_t start, std::size_t length) { out.append(text, start, length); },
      [&](std::string_view replacement) { out += replacement; });
}

template <Context context>
char* escape(char* out, std::string_view text) noexcept {
  escape<context>(
      text,
      [&](std::size_t start, std::size_t length) {
        std::memcpy(out, text.data() + start, length);
        out += length;
      },
      [&](std::string_view replacement) {
        std::memcpy(out, replacement.data(), replacement.size());
        out += replacement.size();
      });
  return out;
}

}  // namespace

void escape_html_text(std::string& out, std::string_view text) { escape<Context::Text>(out, text); }

void escape_html_attribute(std::string& out, std::string_view text) { escape<Context::Attribute>(out, text); }

char* escape_html_text(char* out, std::string_view text) noexcept { return escape<Context::Text>(out, text); }

char* escape_html_attribute(char* out, std::string_view text) noexcept {
  return escape<Context::Attribute>(out, text);
}

}  // namespace varnitel

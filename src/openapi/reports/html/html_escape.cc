// Unchanged stretches are appended in one piece, so a text without any of
// the replaced characters costs one scan and one copy. U+00A0 is the byte
// pair C2 A0; C2 only ever starts a character, so the pair cannot straddle
// two characters of valid UTF-8.
// Tested by tests/cpp/reports/html_escape_test.cc.

#include "openapi/reports/html/html_escape.h"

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

constexpr Table kTextSpecial = special_bytes("&<>\xC2");
constexpr Table kAttributeSpecial = special_bytes("&<>\"");

// Calls `copy(start, length)` for every unchanged stretch and
// `replace(text)` for every replaced character, in order.
template <Context context, class Copy, class Replace>
void escape(std::string_view text, Copy&& copy, Replace&& replace) {
  constexpr const Table& special = context == Context::Text ? kTextSpecial : kAttributeSpecial;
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
      default:  // C2, only in element content
        if (i + 1 >= text.size() || static_cast<unsigned char>(text[i + 1]) != 0xA0) continue;
        replacement = "&nbsp;";
        width = 2;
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

// Number texts and trimming for the HTML report.
// Tested by tests/cpp/reports/html_page_test.cc.

#include <charconv>  // std::to_chars

#include "openapi/reports/html/html_parts.h"
#include "support/panic.h"
#include "support/utf8.h"

namespace varnitel::html {
namespace {

// Fixed notation without a precision is the shortest text that reads back
// as the same value, so no exponent ever appears (1e-7 is "0.0000001").
template <class Float>
void append_fixed(std::string& out, Float value) {
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) panic("Failed to write HTML");
  out.append(buffer, end);
}

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

void append_plain(std::string& out, double value) { append_fixed(out, value); }

void append_plain(std::string& out, float value) { append_fixed(out, value); }

void append_count(std::string& out, std::uint64_t value) {
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

std::string_view trim_unicode_space(std::string_view text) noexcept {
  std::size_t begin = text.size();
  std::size_t end = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = at;
    char32_t c = utf8_next(text, at);
    if (is_white_space(c)) continue;
    if (begin == text.size()) begin = start;
    end = at;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string_view trim_ascii_space(std::string_view text) noexcept {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };  // \t \n \v \f \r
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace varnitel::html

// URI Template syntax (RFC 6570, level 4): literals and expressions of an
// optional operator and comma-separated variable specifications. Only the
// syntax is checked; nothing is expanded.
//
// Tested by formats_text_test.cc and the format suite.
#include <cstddef>  // std::size_t

#include "validator/formats/checkers.h"

namespace varnitel {

namespace {

bool is_hex(char c) noexcept {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

bool is_alnum(char c) noexcept {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// "%" and two hex digits at `at`.
bool is_pct_encoded(std::string_view text, std::size_t at) noexcept {
  return at + 2 < text.size() && text[at] == '%' && is_hex(text[at + 1]) && is_hex(text[at + 2]);
}

bool is_literal_byte(unsigned char b) noexcept {
  if (b <= 0x20 || b == 0x7F) return false;
  switch (b) {
    case '"': case '\'': case '<': case '>': case '\\': case '^': case '`': case '|': case '}':
      return false;
    default:
      return true;
  }
}

bool is_operator(char c) noexcept {
  switch (c) {
    case '+': case '#': case '.': case '/': case ';': case '?': case '&':
    case '=': case ',': case '!': case '@': case '|':
      return true;
    default:
      return false;
  }
}

// One varchar at `at`: advances past it, or answers false.
bool read_varchar(std::string_view text, std::size_t& at) noexcept {
  if (at >= text.size()) return false;
  if (is_alnum(text[at]) || text[at] == '_') {
    ++at;
    return true;
  }
  if (is_pct_encoded(text, at)) {
    at += 3;
    return true;
  }
  return false;
}

// varname [ "*" / ":" max-length ] starting at `at`.
bool read_varspec(std::string_view text, std::size_t& at) noexcept {
  // varchar *( ["."] varchar )
  if (!read_varchar(text, at)) return false;
  while (at < text.size()) {
    if (text[at] == '.') {
      ++at;
      if (!read_varchar(text, at)) return false;
    } else if (!read_varchar(text, at)) {
      break;
    }
  }
  if (at < text.size() && text[at] == '*') {
    ++at;
  } else if (at < text.size() && text[at] == ':') {
    ++at;
    if (at >= text.size() || text[at] < '1' || text[at] > '9') return false;
    std::size_t first = at++;
    while (at < text.size() && at - first < 4 && text[at] >= '0' && text[at] <= '9') ++at;
  }
  return true;
}

// "{" ... "}" with `at` on the "{"; leaves `at` after the "}".
bool read_expression(std::string_view text, std::size_t& at) noexcept {
  ++at;
  if (at < text.size() && is_operator(text[at])) ++at;
  for (;;) {
    if (!read_varspec(text, at)) return false;
    if (at >= text.size()) return false;
    if (text[at] == '}') {
      ++at;
      return true;
    }
    if (text[at] != ',') return false;
    ++at;
  }
}

}  // namespace

bool check_uri_template(std::string_view text) noexcept {
  std::size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '{') {
      if (!read_expression(text, at)) return false;
    } else if (c == '%') {
      if (!is_pct_encoded(text, at)) return false;
      at += 3;
    } else if (is_literal_byte(static_cast<unsigned char>(c))) {
      ++at;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace varnitel

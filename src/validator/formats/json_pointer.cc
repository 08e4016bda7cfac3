// JSON Pointer texts (RFC 6901) and relative JSON Pointers: syntax only, no
// document is consulted.
//
// Tested by formats_text_test.cc and the format suite.
#include <cstddef>  // std::size_t

#include "validator/formats/checkers.h"

namespace varnitel {

namespace {

// Every "~" is followed by "0" or "1".
bool escapes_are_valid(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '~') continue;
    if (i + 1 == text.size() || (text[i + 1] != '0' && text[i + 1] != '1')) return false;
    ++i;
  }
  return true;
}

}  // namespace

bool check_json_pointer(std::string_view text) noexcept {
  if (text.empty()) return true;
  return text.front() == '/' && escapes_are_valid(text);
}

bool check_relative_json_pointer(std::string_view text) noexcept {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  std::size_t at = 1;
  if (text[0] != '0')
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == text.size()) return true;
  if (text[at] == '#') return at + 1 == text.size();
  return text[at] == '/' && escapes_are_valid(text.substr(at));
}

}  // namespace varnitel

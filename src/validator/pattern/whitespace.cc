// The ECMA-262 white-space and line-terminator test of the no-whitespace
// fast path: the same 25 code points as \s in translated patterns, so a
// pattern gives the same answer whether or not it reaches an engine.
//
// Tested by tests/cpp/validator/pattern/validator_pattern_analysis_test.cc.

#include "support/utf8.h"
#include "validator/pattern/analysis.h"

namespace varnitel {

namespace {

bool is_wide_whitespace(char32_t c) noexcept {
  if (c < 0x1680) return c == 0xA0;
  return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

bool contains_ecma_whitespace(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if ((byte >= 0x09 && byte <= 0x0D) || byte == 0x20) return true;
      ++at;
      continue;
    }
    if (is_wide_whitespace(utf8_next(text, at))) return true;
  }
  return false;
}

}  // namespace varnitel

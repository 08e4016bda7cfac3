// Hyphenated UUID text: 8-4-4-4-12 hex digits of either case, no version or
// variant asked for.
//
// Tested by formats_text_test.cc and the format suite.
#include <cstddef>  // std::size_t

#include "validator/formats/checkers.h"

namespace varnitel {

bool check_uuid(std::string_view text) noexcept {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace varnitel

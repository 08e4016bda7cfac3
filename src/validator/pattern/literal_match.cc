// Matching a literal pattern kind: one length check and one byte comparison
// per text, or one decoding pass for the no-whitespace kind; and the bytes
// that takes, which a charged check pays for.
//
// Tested by tests/cpp/validator/pattern/validator_pattern_analysis_test.cc.

#include "validator/pattern/analysis.h"

#include <algorithm>  // std::min

namespace varnitel {

bool PatternKind::matches(std::string_view s) const noexcept {
  switch (tag) {
    case Tag::Prefix:
      return s.starts_with(text);
    case Tag::Exact:
      return s == text;
    case Tag::LiteralSet:
      for (const auto& alternative : alternatives)
        if (s == alternative) return true;
      return false;
    case Tag::NoWhitespace:
      return !contains_ecma_whitespace(s);
  }
  return false;
}

std::size_t PatternKind::bytes_read(std::string_view s) const noexcept {
  switch (tag) {
    case Tag::Prefix:
      return std::min(s.size(), text.size());
    case Tag::Exact:
      return s.size() == text.size() ? s.size() : 0;
    case Tag::LiteralSet: {
      std::size_t read = 0;
      for (const auto& alternative : alternatives) read += alternative.size() == s.size() ? s.size() : 0;
      return read;
    }
    case Tag::NoWhitespace:
      break;
  }
  return s.size();
}

}  // namespace varnitel

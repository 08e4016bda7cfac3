// Matching a literal pattern kind: one length check and one byte comparison
// per text, or one decoding pass for the no-whitespace kind.
//
// Tested by tests/cpp/validator/pattern/validator_pattern_analysis_test.cc.

#include "validator/pattern/analysis.h"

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

}  // namespace varnitel

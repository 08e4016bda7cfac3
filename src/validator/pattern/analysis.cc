// Recognising literal patterns on the pattern text.
//
// Most schema patterns are a prefix ('^x-'), an exact name ('^id$'), a few
// names ('^(get|put|post)$') or '^\S*$'; matching those by comparison keeps
// them away from the engines entirely. The recognition is deliberately
// narrow and textual: a shape it does not know goes to an engine, which
// gives the same answer more slowly. The rules run in a fixed order and the
// first that applies decides.
//
// Tested by tests/cpp/validator/pattern/validator_pattern_analysis_test.cc.

#include "validator/pattern/analysis.h"

#include <cstring>  // std::strchr

namespace varnitel {

namespace {

bool is_literal_char(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '/' ||
         c == '_';
}

bool is_literal_escape(char c) noexcept { return c != '\0' && std::strchr("$-./_", c) != nullptr; }

// Converts literal text, escapes resolved. With `dollar_ends`, an unescaped
// '$' as the last character ends the text and marks it exact; anywhere else,
// or without `dollar_ends`, it makes the text not literal.
std::optional<std::string> literal_text(std::string_view text, bool dollar_ends, bool& exact) {
  std::string out;
  out.reserve(text.size());
  exact = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 >= text.size() || !is_literal_escape(text[i + 1])) return std::nullopt;
      out += text[++i];
    } else if (c == '$') {
      if (!dollar_ends || i + 1 != text.size()) return std::nullopt;
      exact = true;
    } else if (is_literal_char(c)) {
      out += c;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// The pieces of a literal-set body, split at every '|' (an escaped '|'
// included: its backslash ends the piece before it and makes that piece not
// literal); nothing when a piece is not literal.
std::optional<std::vector<std::string>> split_literal_alternatives(std::string_view body) {
  std::vector<std::string> pieces;
  while (true) {
    std::size_t bar = body.find('|');
    bool exact = false;
    auto piece = literal_text(body.substr(0, bar), false, exact);
    if (!piece) return std::nullopt;
    pieces.push_back(std::move(*piece));
    if (bar == std::string_view::npos) return pieces;
    body.remove_prefix(bar + 1);
  }
}

}  // namespace

std::optional<PatternKind> analyse_pattern(std::string_view pattern) {
  if (pattern == "^\\S*$") return PatternKind::no_whitespace();
  if (pattern.empty()) return std::nullopt;
  if (pattern.size() >= 4 && pattern.starts_with("^(") && pattern.ends_with(")$")) {
    auto alternatives = split_literal_alternatives(pattern.substr(2, pattern.size() - 4));
    if (!alternatives) return std::nullopt;
    return PatternKind::literal_set(std::move(*alternatives));
  }
  if (pattern.front() != '^') return std::nullopt;
  bool exact = false;
  auto text = literal_text(pattern.substr(1), true, exact);
  if (!text) return std::nullopt;
  return exact ? PatternKind::exact(std::move(*text)) : PatternKind::prefix(std::move(*text));
}

}  // namespace varnitel

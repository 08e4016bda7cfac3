// Pattern analysis: patterns that match every string, and patterns that
// match none, over the parsed form of regex_dialect.
//
// Search semantics: a pattern "matches" a string when it matches somewhere
// in it. So a pattern that can match the empty string matches every string
// unless an anchor pins it to both ends, and an anchored pattern ^...$ is
// universal when each of its parts can repeat any character any number of
// times. The parsed tree is at most kRegexNestingLimit (250) levels high, so
// the recursion here is bounded by the parser.
//
// Look-arounds and back-references parse here (ECMA-262 has them), but
// patterns holding either are never proven universal. The never-matching
// test counts every assertion as matching the empty string, which keeps it
// sound; the universal test counts only "^" at the start of the text, or
// only "$" at its end, where every text lets them hold: "^$", "\b" or
// "^$|^x$" match the empty string only where the text around lets them.
//
// Tested by tests/cpp/lumvex/lumvex_analysis_test.cc.

#include "lumvex/analysis.h"
#include "regex_dialect/parse.h"
#include "regex_dialect/translate.h"
#include "support/stack_guard.h"
#include "support/utf8.h"

namespace varnitel {

namespace {

// A pattern whose classes hold more ranges than an engine text may is too
// large for every engine: proven neither way, and its sets never built.
std::expected<ParsedRegex, RegexError> parse_for_analysis(std::string_view pattern) {
  RegexParseOptions options;
  options.class_range_limit = kEngineTextLimit;
  return parse_ecma_regex(pattern, options);
}

bool is_look(const RegexNode& node, RegexLook look) {
  return node.kind == RegexNodeKind::Look && node.look == look;
}

// Which assertions count as matching the empty string: every one (it may,
// where the text around lets it), none (it need not), or only the one that
// holds at the start, or at the end, of every text.
enum class Holding : std::uint8_t { Every, None, AtStart, AtEnd };

bool empty_match(const RegexNode& node, Holding holding) {
  switch (node.kind) {
    case RegexNodeKind::Empty:
      return true;
    case RegexNodeKind::Literal:
      return node.text.empty();
    case RegexNodeKind::Class:
      return false;
    case RegexNodeKind::Look:
      return holding == Holding::Every || (holding == Holding::AtStart && node.look == RegexLook::Start) ||
             (holding == Holding::AtEnd && node.look == RegexLook::End);
    case RegexNodeKind::Repetition:
      return node.min == 0 || empty_match(node.child(), holding);
    case RegexNodeKind::Capture:
      return empty_match(node.child(), holding);
    case RegexNodeKind::Concatenation:
      for (const auto& child : node.children)
        if (!empty_match(child, holding)) return false;
      return true;
    case RegexNodeKind::Alternation:
      for (const auto& child : node.children)
        if (empty_match(child, holding)) return true;
      return false;
    case RegexNodeKind::BackReference:
      // For the whole match to be empty every group captured the empty
      // string (or nothing), and the reference then matches empty too.
      return true;
  }
  return false;
}

}  // namespace

bool matches_empty(const RegexNode& node) { return empty_match(node, Holding::Every); }

bool matches_empty_anywhere(const RegexNode& node) { return empty_match(node, Holding::None); }

CodePointSet collect_single_chars(const RegexNode& node) {
  CodePointSet out;
  switch (node.kind) {
    case RegexNodeKind::Literal: {
      std::size_t at = 0;
      char32_t c = utf8_next(node.text, at);
      if (!node.text.empty() && at == node.text.size() && is_valid_utf8(node.text)) out.add(c);
      break;
    }
    case RegexNodeKind::Class:
      out = node.set;
      break;
    case RegexNodeKind::Repetition:
      if (node.max && *node.max == 0) break;
      if (node.min > 1 && !matches_empty_anywhere(node.child())) break;
      out = collect_single_chars(node.child());
      break;
    case RegexNodeKind::Capture:
      out = collect_single_chars(node.child());
      break;
    case RegexNodeKind::Concatenation: {
      // Node i contributes when every other node matches empty wherever
      // it stands: with no other node every node does, with one only that
      // node (an assertion beside a character need not hold).
      std::size_t non_empty = 0, last_non_empty = 0;
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (!matches_empty_anywhere(node.children[i])) {
          ++non_empty;
          last_non_empty = i;
        }
      }
      if (non_empty == 1) {
        out = collect_single_chars(node.children[last_non_empty]);
      } else if (non_empty == 0) {
        for (const auto& child : node.children) out.add(collect_single_chars(child));
      }
      break;
    }
    case RegexNodeKind::Alternation:
      for (const auto& child : node.children) out.add(collect_single_chars(child));
      break;
    case RegexNodeKind::Empty:
    case RegexNodeKind::Look:
    case RegexNodeKind::BackReference:
      break;
  }
  return out;
}

bool is_universal_element(const RegexNode& node) {
  switch (node.kind) {
    case RegexNodeKind::Capture:
      return is_universal_element(node.child());
    case RegexNodeKind::Alternation:
      for (const auto& child : node.children)
        if (is_universal_element(child)) return true;
      return false;
    case RegexNodeKind::Concatenation:
      for (const auto& child : node.children)
        if (!is_universal_element(child)) return false;
      return true;
    case RegexNodeKind::Repetition: {
      if (node.max) return false;
      const RegexNode& sub = node.child();
      if (node.min == 0) {
        if (sub.kind == RegexNodeKind::Class && sub.set.is_full()) return true;
        return collect_single_chars(sub).is_full();
      }
      return matches_empty_anywhere(sub) && collect_single_chars(sub).is_full();
    }
    default:
      return false;
  }
}

bool never_matches(const RegexNode& node) {
  switch (node.kind) {
    case RegexNodeKind::Repetition:
      return node.min != 0 && never_matches(node.child());
    case RegexNodeKind::Capture:
      return never_matches(node.child());
    case RegexNodeKind::Concatenation: {
      const auto& list = node.children;
      const std::size_t n = list.size();
      // A start anchor after something that consumes text, or an end anchor
      // before it, cannot hold.
      bool consumed_before = false;
      for (std::size_t i = 0; i < n; ++i) {
        if (is_look(list[i], RegexLook::Start) && consumed_before) return true;
        if (!matches_empty(list[i])) consumed_before = true;
      }
      bool consumed_after = false;
      for (std::size_t i = n; i-- > 0;) {
        if (is_look(list[i], RegexLook::End) && consumed_after) return true;
        if (!matches_empty(list[i])) consumed_after = true;
      }
      for (const auto& child : list)
        if (never_matches(child)) return true;
      return false;
    }
    case RegexNodeKind::Alternation:
      for (const auto& child : node.children)
        if (!never_matches(child)) return false;
      return true;
    default:
      return false;
  }
}

bool is_universal_pattern(std::string_view pattern) {
  for (auto text : kUniversalPatternTexts)
    if (pattern == text) return true;
  if (!stack_space_left(kRegexTreeStack)) return on_own_stack([&] { return is_universal_pattern(pattern); });
  auto parsed = parse_for_analysis(pattern);
  if (!parsed || parsed->has_look_around || parsed->has_back_reference) return false;
  const RegexNode* root = &parsed->root;
  while (root->kind == RegexNodeKind::Capture) root = &root->child();
  if (root->kind == RegexNodeKind::Concatenation) {
    const auto& list = root->children;
    if (is_look(list.front(), RegexLook::Start) && is_look(list.back(), RegexLook::End)) {
      if (list.size() <= 2) return false;
      for (std::size_t i = 1; i + 1 < list.size(); ++i)
        if (!is_universal_element(list[i])) return false;
      return true;
    }
  }
  // A search tries the start of every text, where "^" holds, and its end,
  // where "$" does.
  return empty_match(*root, Holding::AtStart) || empty_match(*root, Holding::AtEnd);
}

bool is_never_matching_pattern(std::string_view pattern) {
  if (!stack_space_left(kRegexTreeStack)) return on_own_stack([&] { return is_never_matching_pattern(pattern); });
  auto parsed = parse_for_analysis(pattern);
  if (!parsed) return false;
  return never_matches(parsed->root);
}

}  // namespace varnitel

// Fallback templates: parsing and matching. A mixed segment with several
// parameters is matched by backtracking over the occurrences of the literal
// after each parameter, leftmost first; failed (part, position) pairs are
// remembered, so a segment is matched in polynomial time however its
// literals repeat. Tested by tests/cpp/openapi/openapi_path_template_test.cc.

#include "openapi/routing/path_template.h"

#include <unordered_set>  // std::unordered_set

#include "support/utf8.h"

namespace varnitel {
namespace {

// Never returns 0: bytes that form no valid sequence count as one character, so a search in
// match_mixed_segment that steps by this length moves forward. The caller must pass a position
// inside the text.
std::size_t char_length(std::string_view text, std::size_t at) noexcept {
  std::size_t n = utf8_sequence_length(reinterpret_cast<const unsigned char*>(text.data() + at), text.size() - at);
  return n == 0 ? 1 : n;
}

// Gathers literal characters in `run` and flushes them when a placeholder begins; the number of
// parts left then decides the kind. An empty piece becomes an empty literal, and a "}" outside a
// placeholder is ordinary text.
std::optional<TemplateSegment> parse_piece(std::string_view piece) {
  if (piece.find('{') == std::string_view::npos)
    return TemplateSegment{.kind = TemplateSegment::Kind::Literal, .text = std::string(piece), .parts = {}};
  std::vector<TemplatePart> parts;
  std::string run;
  for (std::size_t i = 0; i < piece.size();) {
    if (piece[i] != '{') {
      run.push_back(piece[i++]);
      continue;
    }
    std::size_t close = piece.find('}', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view name = piece.substr(i + 1, close - i - 1);
    if (!run.empty()) {
      parts.push_back({false, std::move(run)});
      // A moved-from string has an unspecified value, so it is cleared before it gathers the next
      // literal.
      run.clear();
    }
    // A parameter directly after another is dropped, so each parameter in a mixed segment is
    // followed by a literal or ends the segment, as match_mixed_segment requires.
    if (parts.empty() || !parts.back().is_param) parts.push_back({true, std::string(name)});
    i = close + 1;
  }
  if (!run.empty()) parts.push_back({false, std::move(run)});
  // At least one placeholder was closed to get here, so `parts` is not empty. "{a}{b}" has one
  // part left and becomes a whole-segment parameter.
  if (parts.size() == 1) {
    auto kind = parts[0].is_param ? TemplateSegment::Kind::Param : TemplateSegment::Kind::Literal;
    return TemplateSegment{.kind = kind, .text = std::move(parts[0].text), .parts = {}};
  }
  return TemplateSegment{.kind = TemplateSegment::Kind::Mixed, .text = {}, .parts = std::move(parts)};
}

}  // namespace

std::string_view unroutable_reason_text(UnroutableReason reason) noexcept {
  switch (reason) {
    case UnroutableReason::MultipleParamsInSegment: return "multiple_params_in_segment";
    case UnroutableReason::InvalidParam: return "invalid_param";
    case UnroutableReason::InvalidCatchAll: return "invalid_catch_all";
  }
  return "";
}

// Yields one more segment than there are slashes: "/a/" gives "", "a" and "". One unclosed
// placeholder rejects the whole template.
std::optional<PathTemplate> parse_path_template(std::string_view text) {
  PathTemplate result;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    auto segment = parse_piece(text.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                  : slash - start));
    if (!segment) return std::nullopt;
    result.push_back(std::move(*segment));
    if (slash == std::string_view::npos) return result;
    start = slash + 1;
  }
}

bool match_template(const PathTemplate& path_template, std::string_view path, RoutePairs& pairs) {
  std::size_t start = 0;
  // Tells a path that is used up from one whose last piece is empty: "/a/" still has a piece left
  // after "/a", so the template "/a" does not match it.
  bool pieces_left = true;
  for (const TemplateSegment& segment : path_template) {
    if (!pieces_left) return false;
    std::size_t slash = path.find('/', start);
    std::string_view piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                : slash - start);
    if (slash == std::string_view::npos)
      pieces_left = false;
    else
      start = slash + 1;
    switch (segment.kind) {
      case TemplateSegment::Kind::Literal:
        if (piece != segment.text) return false;
        break;
      case TemplateSegment::Kind::Param:
        if (piece.empty()) return false;
        // Both halves are views, the name into the template and the value into the path, so both
        // must outlive `pairs`.
        pairs.emplace_back(segment.text, piece);
        break;
      case TemplateSegment::Kind::Mixed:
        if (!match_mixed_segment(segment.parts, piece, &pairs)) return false;
        break;
    }
  }
  return !pieces_left;
}

// Walks forward through the parts, with `part` and `at` marking what comes next in the template
// and in the segment. Each parameter before a literal pushes a choice; a dead end moves the latest
// choice to its next occurrence, and the match fails once no choice is left. For "{name}.x" on
// "a.x.x", the first ".x" leaves text over, so the second is tried and name becomes "a.x".
bool match_mixed_segment(const std::vector<TemplatePart>& parts, std::string_view s, RoutePairs* pairs) {
  // A parameter followed by a literal, with the value chosen so far: it
  // runs from `start` to the occurrence of the literal at `occurrence`.
  struct Choice {
    std::size_t part;
    std::size_t start;
    std::size_t occurrence;
  };
  std::vector<Choice> choices;
  std::unordered_set<std::uint64_t> failed;  // (part, position) that cannot match the rest
  // Positions run from 0 to s.size() inclusive, so the stride is one more than the size and no two
  // pairs share a key: with five bytes, (0, 5) is 5 and (1, 0) is 6.
  auto key = [&](std::size_t part, std::size_t at) { return static_cast<std::uint64_t>(part) * (s.size() + 1) + at; };
  std::size_t part = 0;
  std::size_t at = 0;
  std::optional<std::pair<std::size_t, std::size_t>> tail;  // last parameter's value

  for (;;) {
    bool ok = true;
    while (ok) {
      if (part == parts.size()) {
        // Leaves the loop with `ok` still true, which is the only way to success.
        if (at == s.size()) break;
        ok = false;
        continue;
      }
      const TemplatePart& current = parts[part];
      if (!current.is_param) {
        if (s.substr(at).starts_with(current.text)) {
          at += current.text.size();
          ++part;
        } else {
          ok = false;
        }
        continue;
      }
      // The last parameter takes all that remains, and fails if that is nothing.
      if (part + 1 == parts.size()) {
        if (at < s.size()) {
          tail.emplace(at, s.size());
          at = s.size();
          ++part;
        } else {
          ok = false;
        }
        continue;
      }
      const TemplatePart& next = parts[part + 1];
      if (next.is_param || at >= s.size() || failed.contains(key(part, at))) {
        ok = false;
        continue;
      }
      // Searching from one whole character further on keeps the value non-empty and does not split
      // a multi-byte character.
      std::size_t found = s.find(next.text, at + char_length(s, at));
      if (found == std::string_view::npos) {
        failed.insert(key(part, at));
        ok = false;
        continue;
      }
      choices.push_back({part, at, found});
      at = found + next.text.size();
      // The literal was consumed together with its parameter, so both parts are passed.
      part += 2;
    }
    if (ok) break;
    // Backtrack: the latest choice tries its next occurrence.
    tail.reset();
    for (;;) {
      if (choices.empty()) return false;
      Choice& choice = choices.back();
      const std::string& literal = parts[choice.part + 1].text;
      // Steps one character, not the literal's length, so overlapping occurrences count: "{p}aa"
      // on "xaaa" fails at 1 and matches at 2, binding "xa".
      std::size_t found = s.find(literal, choice.occurrence + char_length(s, choice.occurrence));
      if (found != std::string_view::npos) {
        choice.occurrence = found;
        at = found + literal.size();
        part = choice.part + 2;
        break;
      }
      // Every occurrence from this start has failed. Remembering the start lets another earlier
      // choice that arrives at the same place fail at once instead of repeating the search.
      failed.insert(key(choice.part, choice.start));
      choices.pop_back();
    }
  }
  if (pairs != nullptr) {
    // The stack holds choices from left to right, so the bindings come out in segment order, with
    // the last parameter's value after them.
    for (const Choice& choice : choices)
      pairs->emplace_back(parts[choice.part].text, s.substr(choice.start, choice.occurrence - choice.start));
    if (tail) pairs->emplace_back(parts.back().text, s.substr(tail->first, tail->second - tail->first));
  }
  return true;
}

}  // namespace varnitel

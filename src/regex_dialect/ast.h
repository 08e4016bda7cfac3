#pragma once
// The high-level parsed form of an ECMA-262 pattern: what `parse_ecma_regex`
// (regex_dialect/parse.h) produces and what the pattern analysis of the
// coverage layer (lumvex/analysis.h) and the pattern translation read.
//
// The tree is simplified as it is built: adjacent literal characters form one
// Literal, a non-capturing group's content is spliced into the enclosing
// concatenation, Empty terms of a concatenation are dropped, and a
// concatenation or alternation of one term is that term. Character classes
// hold code point sets (Unicode mode only; there are no byte classes).

#include <cstdint>   // std::uint16_t, std::uint32_t, std::uint8_t
#include <optional>  // std::optional
#include <string>    // std::string
#include <vector>    // std::vector

#include "regex_dialect/code_point_set.h"

namespace varnitel {

enum class RegexNodeKind : std::uint8_t {
  Empty,          // matches the empty string
  Literal,        // `text`: one or more characters, UTF-8
  Class,          // `set`: one character of the set
  Look,           // an assertion, `look`; look-arounds hold their pattern in children[0]
  Repetition,     // children[0] repeated `min` to `max` (none: unbounded) times
  Capture,        // children[0] as group number `group`, named `text` when named
  Concatenation,  // children in order (two or more)
  Alternation,    // one of children (two or more)
  BackReference,  // the text last captured by group number `group`
};

enum class RegexLook : std::uint8_t {
  Start,            // ^ (no multi-line flag: start of text)
  End,              // $ (end of text)
  WordBoundary,     // \b
  NotWordBoundary,  // \B
  Ahead,            // (?=...)
  NotAhead,         // (?!...)
  Behind,           // (?<=...)
  NotBehind,        // (?<!...)
};

struct RegexNode {
  RegexNodeKind kind = RegexNodeKind::Empty;
  RegexLook look = RegexLook::Start;
  bool greedy = true;       // Repetition: false for the lazy forms (*? +? ?? {n,m}?)
  std::uint16_t height = 0;  // non-leaf nodes on the longest path down from here, this one included
  std::uint32_t min = 0;
  std::optional<std::uint32_t> max;
  std::uint32_t group = 0;  // Capture, BackReference: 1-based group number
  std::string text;         // Literal: the characters; Capture: the group name or empty
  CodePointSet set;         // Class
  std::vector<RegexNode> children;

  bool is_look_around() const noexcept { return kind == RegexNodeKind::Look && look >= RegexLook::Ahead; }
  const RegexNode& child() const noexcept { return children.front(); }
};

}  // namespace varnitel

// ECMA-262 patterns written out in the engine dialect.
//
// JSON Schema patterns are ECMA-262 regular expressions; RE2 and PCRE2 each
// read their own Perl-like dialect, in which \d \w \s, "." and \p{..} are
// defined differently (Unicode-aware digits and word characters, a different
// whitespace set, "." excluding only LF, Unicode data of another version), and
// in which ECMA-262 forms such as \cX, \u{..} or "[^]" are spelt otherwise or
// not at all. Rewriting escapes in place would keep every such difference
// that nobody thought of. Instead the pattern is parsed once by the ECMA-262
// parser, which resolves every escape and class to the code points ECMA-262
// gives it, and the parsed form is written back out in one walk using only
// the constructs that both engines read identically:
//
//   - literal characters: ASCII letters, digits and harmless punctuation as
//     themselves, metacharacters backslash-escaped, control characters as
//     \x{..}, everything from U+0080 as its UTF-8 bytes;
//   - classes: explicit code point ranges, [..] or [^..] whichever is
//     shorter, endpoints outside printable ASCII as \x{..}; so [\d] is [0-9],
//     \S is the complement of the 25 ECMA-262 white-space and line-terminator
//     code points, and "." is [^\x{A}\x{D}\x{2028}-\x{2029}];
//   - ^ and $ (both engines are set up to anchor them at the ends of the text
//     only), \b and \B (ASCII word characters on both);
//   - groups as plain "(" captures numbered in source order, (?:..) where the
//     printed form needs grouping, look-arounds as (?=..) (?!..) (?<=..)
//     (?<!..), back-references, named ones included, as \g{N}.
//
// A pattern with look-around or back-references gets exactly the same
// treatment; it is only marked as needing the backtracking engine.
//
// The answer is Unchanged when the written text equals the input (a pattern
// such as "^[a-z]+$" or "^abc$"), Rewritten otherwise. The walk recurses once
// per tree level; the parser bounds the tree's height by the nesting limit.
//
// Tested by tests/cpp/regex_dialect/regex_dialect_translate_test.cc and,
// against both engines, tests/cpp/validator/validator_pattern_engine_test.cc.

#include "regex_dialect/translate.h"

#include <cstdio>   // std::snprintf
#include <cstring>  // std::strchr

#include "regex_dialect/parse.h"
#include "support/stack_guard.h"
#include "support/utf8.h"

namespace varnitel {

namespace {

void append_hex(std::string& out, char32_t c) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
  out.append(buf, static_cast<std::size_t>(n));
}

bool is_printable_ascii(char32_t c) noexcept { return c >= 0x20 && c < 0x7F; }

// A character outside a class.
void write_literal_char(std::string& out, char32_t c) {
  if (c >= 0x80) {
    utf8_append(out, c);
  } else if (!is_printable_ascii(c)) {
    append_hex(out, c);
  } else {
    if (std::strchr("\\^$.|?*+()[]{}", static_cast<char>(c)) != nullptr) out += '\\';
    out += static_cast<char>(c);
  }
}

// A range endpoint inside a class. "[" is escaped so that "[:" can never
// start a POSIX class.
void write_class_char(std::string& out, char32_t c) {
  if (!is_printable_ascii(c)) {
    append_hex(out, c);
    return;
  }
  if (std::strchr("\\]^-[", static_cast<char>(c)) != nullptr) out += '\\';
  out += static_cast<char>(c);
}

void write_ranges(std::string& out, std::span<const CodePointRange> ranges) {
  for (const auto& r : ranges) {
    write_class_char(out, r.first);
    if (r.last == r.first) continue;
    if (r.last != r.first + 1) out += '-';
    write_class_char(out, r.last);
  }
}

void write_class(std::string& out, const CodePointSet& set) {
  if (set.empty()) {
    out += "[^\\x{0}-\\x{10FFFF}]";
    return;
  }
  CodePointSet complement = set;
  complement.negate();
  out += '[';
  if (!complement.empty() && complement.ranges().size() < set.ranges().size()) {
    out += '^';
    write_ranges(out, complement.ranges());
  } else {
    write_ranges(out, set.ranges());
  }
  out += ']';
}

// Whether a quantifier can follow the node's printed form directly.
bool is_atom(const RegexNode& node) noexcept {
  switch (node.kind) {
    case RegexNodeKind::Class:
    case RegexNodeKind::Capture:
    case RegexNodeKind::BackReference:
      return true;
    case RegexNodeKind::Literal: {
      std::size_t at = 0;
      utf8_next(node.text, at);
      return at == node.text.size();
    }
    default:
      return false;
  }
}

void write_number(std::string& out, std::uint32_t value) { out += std::to_string(value); }

void write_node(std::string& out, const RegexNode& node);

void write_grouped(std::string& out, const RegexNode& node) {
  out += "(?:";
  write_node(out, node);
  out += ')';
}

void write_repetition(std::string& out, const RegexNode& node) {
  const RegexNode& body = node.child();
  if (is_atom(body))
    write_node(out, body);
  else
    write_grouped(out, body);
  if (node.min == 0 && !node.max) {
    out += '*';
  } else if (node.min == 1 && !node.max) {
    out += '+';
  } else if (node.min == 0 && node.max == 1u) {
    out += '?';
  } else {
    out += '{';
    write_number(out, node.min);
    if (!node.max) {
      out += ',';
    } else if (*node.max != node.min) {
      out += ',';
      write_number(out, *node.max);
    }
    out += '}';
  }
  if (!node.greedy) out += '?';
}

void write_look(std::string& out, const RegexNode& node) {
  const char* open = nullptr;
  switch (node.look) {
    case RegexLook::Start:
      out += '^';
      return;
    case RegexLook::End:
      out += '$';
      return;
    case RegexLook::WordBoundary:
      out += "\\b";
      return;
    case RegexLook::NotWordBoundary:
      out += "\\B";
      return;
    case RegexLook::Ahead:
      open = "(?=";
      break;
    case RegexLook::NotAhead:
      open = "(?!";
      break;
    case RegexLook::Behind:
      open = "(?<=";
      break;
    case RegexLook::NotBehind:
      open = "(?<!";
      break;
  }
  out += open;
  write_node(out, node.child());
  out += ')';
}

void write_node(std::string& out, const RegexNode& node) {
  switch (node.kind) {
    case RegexNodeKind::Empty:
      return;
    case RegexNodeKind::Literal:
      for (std::size_t at = 0; at < node.text.size();) write_literal_char(out, utf8_next(node.text, at));
      return;
    case RegexNodeKind::Class:
      write_class(out, node.set);
      return;
    case RegexNodeKind::Look:
      write_look(out, node);
      return;
    case RegexNodeKind::Repetition:
      write_repetition(out, node);
      return;
    case RegexNodeKind::Capture:
      out += '(';
      write_node(out, node.child());
      out += ')';
      return;
    case RegexNodeKind::Concatenation:
      for (const auto& child : node.children) {
        if (child.kind == RegexNodeKind::Alternation)
          write_grouped(out, child);
        else
          write_node(out, child);
      }
      return;
    case RegexNodeKind::Alternation:
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) out += '|';
        write_node(out, node.children[i]);
      }
      return;
    case RegexNodeKind::BackReference:
      out += "\\g{";
      write_number(out, node.group);
      out += '}';
      return;
  }
}

}  // namespace

// RE2 refuses counts above this; above 99,999,999 it would take the braces
// for literal text instead, so such patterns never reach it.
constexpr std::uint32_t kLinearEngineCountLimit = 1000;

EcmaTranslation translate_ecma_regex(std::string_view pattern) {
  if (!stack_space_left(kRegexTreeStack)) return on_own_stack([&] { return translate_ecma_regex(pattern); });
  EcmaTranslation result;
  auto parsed = parse_ecma_regex(pattern);
  if (!parsed) return result;
  result.needs_backtracking =
      parsed->has_look_around || parsed->has_back_reference || parsed->largest_count > kLinearEngineCountLimit;
  std::string text;
  text.reserve(pattern.size() + 8);
  write_node(text, parsed->root);
  if (text == pattern) {
    result.kind = EcmaTranslation::Kind::Unchanged;
  } else {
    result.kind = EcmaTranslation::Kind::Rewritten;
    result.text = std::move(text);
  }
  return result;
}

}  // namespace varnitel

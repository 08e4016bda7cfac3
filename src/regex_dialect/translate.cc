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
// treatment; it is only marked as needing the backtracking engine, and so
// is one whose search RE2 would start inside a character (a \B before its
// first character); one with a look-ahead before its first character is
// marked for PCRE2 to run without its start-of-match optimisations. A
// back-reference PCRE2 would read otherwise than ECMA-262 (references.cc)
// makes the pattern Unsupported: no engine gives its answer. A pattern
// whose automaton may thrash gets the automaton that counts its work
// (automaton.h) beside its text.
//
// The answer is Unchanged when the written text equals the input (a pattern
// such as "^[a-z]+$" or "^abc$"), Rewritten otherwise. The walk recurses once
// per tree level; the parser bounds the tree's height by the nesting limit.
//
// Size. Every occurrence of a class is written out in full (\p{L} is some
// 10 KB of ranges), so a pattern that repeats a large class writes a text
// far longer than itself. The parser shares one set between the
// occurrences of a class text, the writer writes each distinct set once and
// copies the text, and writing stops at `kEngineTextLimit`: the cost stays
// linear in the pattern's length whatever it holds. Distinct class texts each
// build a set of their own (some 5 KB for one holding \p{L}), so the parser
// stops building sets once they hold more ranges than the text limit has
// bytes, which no text within the limit could write.
//
// PCRE2 holds at most 64K code units of program (its link size is 2) and
// copies the body of a counted repetition once per count, so it refuses
// much that RE2 runs: a dozen \p{L}, or "(ab.){900}". While writing, the
// walk adds up an upper bound of PCRE2's program for the text. When that is
// over PCRE2's limit, and the pattern has no back-references (whose groups
// must keep their numbers and captures), a second, compact text is written
// for PCRE2 alone: captures become plain groups, each large class and each
// body of a counted repetition is written once as a numbered group of a
// trailing "(?(DEFINE)...)" and called as "(?N)" where it occurs. A call
// matches what its group matches and backtracks into it, so the language is
// the same. RE2 cannot read that form; when only the compact text stays
// within the text limit, the pattern runs on PCRE2 alone. When even the
// compact program is over PCRE2's limit the translation says so, and a
// pattern that only PCRE2 could run is refused as too large.
//
// Tested by tests/cpp/regex_dialect/regex_dialect_translate_test.cc and,
// against both engines, tests/cpp/validator/pattern/validator_pattern_engine_test.cc.

#include "regex_dialect/translate.h"

#include <algorithm>      // std::max
#include <cstdio>         // std::snprintf
#include <cstring>        // std::strchr
#include <optional>       // std::optional
#include <unordered_map>  // std::unordered_map
#include <vector>         // std::vector

#include "support/stack_guard.h"
#include "support/utf8.h"

namespace varnitel {

namespace {

// RE2 refuses counts above this; above 99,999,999 it would take the braces
// for literal text instead, so such patterns never reach it.
constexpr std::uint32_t kLinearEngineCountLimit = 1000;
// PCRE2 refuses counts above this.
constexpr std::uint32_t kBacktrackingCountLimit = 65535;
// Classes whose PCRE2 program is larger than this are shared in the compact
// form (a call is 3 code units; a class of characters below U+0100 is 33).
constexpr std::uint64_t kShareClassAbove = 40;

// Program sizes saturate here instead of overflowing.
constexpr std::uint64_t kUnbounded = UINT64_MAX / 4;

std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept { return std::min(a + b, kUnbounded); }
std::uint64_t times(std::uint64_t a, std::uint64_t b) noexcept {
  if (a == 0 || b == 0) return 0;
  return a > kUnbounded / b ? kUnbounded : a * b;
}

std::uint64_t utf8_length(char32_t c) noexcept { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

void append_hex(std::string& out, char32_t c) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
  out.append(buf, static_cast<std::size_t>(n));
}

bool is_printable_ascii(char32_t c) noexcept { return c >= 0x20 && c < 0x7F; }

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

// The ranges written, and an upper bound of the PCRE2 program of the class
// they make: a 32-byte bitmap alone for characters below U+0100, else the
// bitmap, a header and one item per range.
std::uint64_t write_ranges(std::string& out, std::span<const CodePointRange> ranges) {
  std::uint64_t items = 0;
  bool wide = false;
  for (const auto& r : ranges) {
    write_class_char(out, r.first);
    items += 1 + utf8_length(r.first) + utf8_length(r.last);
    wide = wide || r.last > 0xFF;
    if (r.last == r.first) continue;
    if (r.last != r.first + 1) out += '-';
    write_class_char(out, r.last);
  }
  return wide ? 38 + items : 33;
}

struct ClassText {
  std::string text;
  std::uint64_t units = 0;  // PCRE2 program, upper bound
};

ClassText class_text(const CodePointSet& set) {
  ClassText out;
  if (set.empty()) {
    out.text = "[^\\x{0}-\\x{10FFFF}]";
    out.units = 48;
    return out;
  }
  CodePointSet complement = set;
  complement.negate();
  out.text += '[';
  if (!complement.empty() && complement.ranges().size() < set.ranges().size()) {
    out.text += '^';
    out.units = write_ranges(out.text, complement.ranges());
  } else {
    out.units = write_ranges(out.text, set.ranges());
  }
  out.text += ']';
  return out;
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

// Whether PCRE2 writes the body of this repetition more than once.
bool is_replicated(const RegexNode& repetition) noexcept {
  return repetition.min > 1 || (repetition.max && *repetition.max > 1);
}

// How many times PCRE2 writes the body of a repetition, at most.
std::uint64_t copies(const RegexNode& repetition) noexcept {
  if (!is_replicated(repetition)) return 1;
  std::uint64_t min = std::max<std::uint32_t>(repetition.min, 1);
  return min + (repetition.max ? *repetition.max - repetition.min : 1);
}

// What the positions walk knows of a node (see `track`).
struct Tracked {
  std::uint64_t ambiguous = 0;  // positions entered at offsets that are not fixed
  std::uint64_t positions = 0;  // every position, counted repetitions written out
  std::optional<std::uint64_t> width;  // the code points of every match, when they agree
  bool fixed = false;  // offsets are fixed after the node
};

std::uint64_t code_points(std::string_view text) noexcept {
  std::uint64_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The positions of `node` a lazy automaton may have to track at once, when
// offsets are `fixed` on entry. An automaton state is the set of positions a
// match may have reached. Where a match can have begun at many offsets
// (nothing anchors the pattern's start, or an item before has no one
// width), the positions that follow may be active in any combination, and
// a run of classes makes those sets exponentially many: `a.{20}c` has
// some 2^20. After "^" and through items of one width each offset leaves
// one position an item, however long the run. So a position counts where
// it is entered at offsets that are not fixed, counted repetitions written
// out (their automaton holds a copy a count); a repetition whose body has no
// one width counts all of its positions, since every pass after the first
// starts at an offset of its own. One walk, bottom-up sums.
Tracked track(const RegexNode& node, bool fixed) {
  switch (node.kind) {
    case RegexNodeKind::Empty:
      return {0, 0, 0, fixed};
    case RegexNodeKind::Literal: {
      std::uint64_t n = code_points(node.text);
      return {fixed ? 0 : n, n, n, fixed};
    }
    case RegexNodeKind::Class:
      return {fixed ? 0u : 1u, 1, 1, fixed};
    case RegexNodeKind::Look:
      // Look-around never reaches the automaton.
      return {0, 0, 0, node.look == RegexLook::Start || fixed};
    case RegexNodeKind::BackReference:
      return {0, 0, std::nullopt, false};
    case RegexNodeKind::Capture:
      return track(node.child(), fixed);
    case RegexNodeKind::Concatenation: {
      Tracked sum{0, 0, 0, fixed};
      for (const RegexNode& child : node.children) {
        Tracked part = track(child, sum.fixed);
        sum.ambiguous = add(sum.ambiguous, part.ambiguous);
        sum.positions = add(sum.positions, part.positions);
        sum.width = sum.width && part.width ? std::optional(add(*sum.width, *part.width)) : std::nullopt;
        sum.fixed = part.fixed;
      }
      return sum;
    }
    case RegexNodeKind::Alternation: {
      Tracked sum{0, 0, std::nullopt, true};
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        Tracked branch = track(node.children[i], fixed);
        sum.ambiguous = add(sum.ambiguous, branch.ambiguous);
        sum.positions = add(sum.positions, branch.positions);
        if (i == 0) sum.width = branch.width;
        if (sum.width != branch.width) sum.width = std::nullopt;
        sum.fixed = sum.fixed && branch.fixed;
      }
      sum.fixed = sum.fixed && sum.width;
      return sum;
    }
    case RegexNodeKind::Repetition: {
      Tracked body = track(node.child(), true);
      std::uint64_t copies = node.max ? *node.max : std::max<std::uint32_t>(node.min, 1);
      Tracked whole;
      whole.positions = times(body.positions, copies);
      if (body.width == 0u) {
        whole.width = 0;
      } else if (body.width && node.max == node.min) {
        whole.width = times(*body.width, node.min);
      }
      whole.ambiguous = fixed && body.width ? times(body.ambiguous, copies) : whole.positions;
      whole.fixed = fixed && whole.width;
      return whole;
    }
  }
  return {};
}

// What a walk from the start of a pattern meets before its first
// character, where two engine faults live:
//   - RE2's search of an unanchored pattern tries every byte, inside a
//     UTF-8 sequence too, where \B holds (both bytes around are no word
//     characters): `\B` finds a match in "x\u3000a", which has none ("^"
//     pins the search to the text's start, which is no such place);
//   - PCRE2 10.42 takes the first character of a leading look-ahead as the
//     match's first code unit and then looks for its required code unit
//     after that one, though the look-ahead consumed nothing: `(?=a)b?a`
//     finds no match in "a".
struct Leading {
  bool not_word_boundary = false;
  bool look_ahead = false;
  bool nullable = true;  // the node may match the empty string
};

Leading leading(const RegexNode& node) {
  switch (node.kind) {
    case RegexNodeKind::Empty:
    case RegexNodeKind::BackReference:
      return {};
    case RegexNodeKind::Literal:
    case RegexNodeKind::Class:
      return {false, false, false};
    case RegexNodeKind::Look:
      if (node.look == RegexLook::NotWordBoundary) return {true, false, true};
      if (node.look == RegexLook::Ahead) return {false, true, true};
      if (node.look == RegexLook::Start) return {false, false, false};
      return {};
    case RegexNodeKind::Capture:
      return leading(node.child());
    case RegexNodeKind::Concatenation: {
      Leading sum;
      for (const RegexNode& child : node.children) {
        Leading part = leading(child);
        sum.not_word_boundary = sum.not_word_boundary || part.not_word_boundary;
        sum.look_ahead = sum.look_ahead || part.look_ahead;
        if (!part.nullable) {
          sum.nullable = false;
          break;
        }
      }
      return sum;
    }
    case RegexNodeKind::Alternation: {
      Leading sum{false, false, false};
      for (const RegexNode& child : node.children) {
        Leading part = leading(child);
        sum.not_word_boundary = sum.not_word_boundary || part.not_word_boundary;
        sum.look_ahead = sum.look_ahead || part.look_ahead;
        sum.nullable = sum.nullable || part.nullable;
      }
      return sum;
    }
    case RegexNodeKind::Repetition: {
      if (node.max == 0u) return {};
      Leading body = leading(node.child());
      return {body.not_word_boundary, body.look_ahead, node.min == 0 || body.nullable};
    }
  }
  return {};
}

// Writes a parsed pattern in the engine dialect, plainly or in PCRE2's
// compact form, and adds up an upper bound of PCRE2's program on the way
// (code units: opcodes, links of 2, characters in UTF-8).
class Writer {
 public:
  explicit Writer(bool compact) : compact_(compact) {}

  // False when the text grew past the text limit (it is then incomplete).
  bool write(const RegexNode& root, std::string& out) {
    out_ = &out;
    node(root);
    units_ = add(units_, 7);  // the outer bracket and the end
    if (compact_ && !definitions_.empty()) {
      // The definitions were counted against the limit as they were made.
      out.append("(?(DEFINE)");
      for (const auto& definition : definitions_) out.append(definition);
      out.push_back(')');
      units_ = add(units_, add(7, definition_units_));
    }
    return written_ <= kEngineTextLimit;
  }
  std::uint64_t units() const noexcept { return units_; }

 private:
  void put(std::string_view text) {
    out_->append(text);
    written_ += text.size();
  }
  void put(char c) {
    out_->push_back(c);
    ++written_;
  }
  void count(std::uint64_t units) { units_ = add(units_, units); }

  void literal_char(char32_t c) {
    count(1 + utf8_length(c));
    if (c >= 0x80) {
      std::string bytes;
      utf8_append(bytes, c);
      put(bytes);
    } else if (!is_printable_ascii(c)) {
      std::string hex;
      append_hex(hex, c);
      put(hex);
    } else {
      if (std::strchr("\\^$.|?*+()[]{}", static_cast<char>(c)) != nullptr) put('\\');
      put(static_cast<char>(c));
    }
  }

  const ClassText& text_of(const CodePointSet& set) {
    auto [at, added] = classes_.try_emplace(set.storage());
    if (added) at->second = class_text(set);
    return at->second;
  }

  // A class written where it occurs; in the compact form a large one is a
  // call of its group unless `inline_only`.
  void write_class(const CodePointSet& set, bool inline_only = false) {
    const ClassText& text = text_of(set);
    if (!compact_ || inline_only || text.units <= kShareClassAbove) {
      put(text.text);
      count(text.units);
      return;
    }
    auto [at, added] = class_groups_.try_emplace(set.storage(), 0);
    if (added) {
      at->second = define_slot();
      definitions_[at->second - 1] = "(" + text.text + ")";
      written_ += text.text.size() + 2;
      definition_units_ = add(definition_units_, add(8, text.units));
    }
    call(at->second);
  }

  std::uint32_t define_slot() {
    definitions_.emplace_back();
    return static_cast<std::uint32_t>(definitions_.size());
  }

  void call(std::uint32_t group) {
    put("(?");
    put(std::to_string(group));
    put(')');
    count(3);
  }

  // The body of a counted repetition as a group of its own, called here.
  void define_body(const RegexNode& body) {
    std::uint32_t group = define_slot();
    std::string text = "(";
    std::string* outer = out_;
    std::uint64_t outer_units = units_;
    out_ = &text;
    units_ = 0;
    node(body.kind == RegexNodeKind::Capture ? body.child() : body);
    put(')');
    definition_units_ = add(definition_units_, add(8, units_));
    definitions_[group - 1] = std::move(text);
    out_ = outer;
    units_ = outer_units;
    call(group);
  }

  void grouped(const RegexNode& node_) {
    put("(?:");
    node(node_);
    put(')');
    count(6);
  }

  void quantifier(const RegexNode& repetition) {
    if (repetition.min == 0 && !repetition.max) {
      put('*');
    } else if (repetition.min == 1 && !repetition.max) {
      put('+');
    } else if (repetition.min == 0 && repetition.max == 1u) {
      put('?');
    } else {
      put('{');
      put(std::to_string(repetition.min));
      if (!repetition.max) {
        put(',');
      } else if (*repetition.max != repetition.min) {
        put(',');
        put(std::to_string(*repetition.max));
      }
      put('}');
    }
    if (!repetition.greedy) put('?');
    if (repetition.min > kBacktrackingCountLimit || repetition.max.value_or(0) > kBacktrackingCountLimit)
      units_ = kUnbounded;
  }

  void repetition(const RegexNode& repetition) {
    const RegexNode& body = repetition.child();
    std::uint64_t before = units_;
    units_ = 0;
    if (body.kind == RegexNodeKind::Class) {
      // One class and a range opcode, or a called group, copied for a count.
      std::uint64_t called = add(times(copies(repetition), 16), 1);
      bool call = compact_ && text_of(body.set).units > kShareClassAbove && called < text_of(body.set).units;
      write_class(body.set, !call);
      units_ = call ? called : add(units_, 5);
    } else if (body.kind == RegexNodeKind::BackReference || (body.kind == RegexNodeKind::Literal && is_atom(body))) {
      // A character is written twice (an exact count and an optional rest).
      node(body);
      units_ = times(add(units_, 5), 2);
    } else if (compact_ && is_replicated(repetition)) {
      define_body(body);
      units_ = add(times(copies(repetition), 16), 1);
    } else {
      if (is_atom(body))
        node(body);
      else
        grouped(body);
      units_ = add(times(copies(repetition), add(units_, 7)), 1);
    }
    units_ = add(units_, before);
    quantifier(repetition);
  }

  void look(const RegexNode& node_) {
    const char* open = nullptr;
    switch (node_.look) {
      case RegexLook::Start:
        put('^');
        count(1);
        return;
      case RegexLook::End:
        put('$');
        count(1);
        return;
      case RegexLook::WordBoundary:
        put("\\b");
        count(1);
        return;
      case RegexLook::NotWordBoundary:
        put("\\B");
        count(1);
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
    put(open);
    node(node_.child());
    put(')');
    count(12);
  }

  void node(const RegexNode& node_) {
    if (written_ > kEngineTextLimit) return;
    switch (node_.kind) {
      case RegexNodeKind::Empty:
        return;
      case RegexNodeKind::Literal:
        for (std::size_t at = 0; at < node_.text.size();) literal_char(utf8_next(node_.text, at));
        return;
      case RegexNodeKind::Class:
        write_class(node_.set);
        return;
      case RegexNodeKind::Look:
        look(node_);
        return;
      case RegexNodeKind::Repetition:
        repetition(node_);
        return;
      case RegexNodeKind::Capture:
        // The compact form has no back-references, so no capture is needed
        // (and the groups of its definitions keep the numbers 1, 2, ...).
        put(compact_ ? "(?:" : "(");
        node(node_.child());
        put(')');
        count(8);
        return;
      case RegexNodeKind::Concatenation:
        for (const auto& child : node_.children) {
          if (child.kind == RegexNodeKind::Alternation)
            grouped(child);
          else
            node(child);
        }
        return;
      case RegexNodeKind::Alternation:
        for (std::size_t i = 0; i < node_.children.size(); ++i) {
          if (i > 0) {
            put('|');
            count(3);
          }
          node(node_.children[i]);
        }
        return;
      case RegexNodeKind::BackReference:
        put("\\g{");
        put(std::to_string(node_.group));
        put('}');
        count(3);
        return;
    }
  }

  bool compact_;
  std::string* out_ = nullptr;
  std::size_t written_ = 0;
  std::uint64_t units_ = 0;
  std::uint64_t definition_units_ = 0;
  // Class texts by set storage: a class written many times is made once.
  std::unordered_map<const void*, ClassText> classes_;
  // Compact form: the group of each shared class, and the groups' texts.
  std::unordered_map<const void*, std::uint32_t> class_groups_;
  std::vector<std::string> definitions_;
};

}  // namespace

EcmaTranslation translate_ecma_regex(std::string_view pattern, RegexSyntax syntax) {
  if (!stack_space_left(kRegexTreeStack))
    return on_own_stack([&] { return translate_ecma_regex(pattern, syntax); });
  EcmaTranslation result;
  RegexParseOptions options;
  options.syntax = syntax;
  // Every set the parser builds for a class is written at least once, at a
  // byte or more a range (class_text writes the set or its complement, which
  // has at most one range fewer, in brackets), so a pattern whose classes
  // pass this many ranges is over the text limit anyway: the parser stops
  // building them there instead of holding them all.
  options.class_range_limit = kEngineTextLimit;
  auto parsed = parse_ecma_regex(pattern, options);
  if (!parsed) {
    if (parsed.error().code == RegexErrorCode::ClassesTooLarge) {
      result.kind = EcmaTranslation::Kind::TooLarge;
      result.over_backtracking_capacity = true;
    }
    return result;
  }
  if (references_read_otherwise(*parsed)) {
    result.kind = EcmaTranslation::Kind::Unsupported;
    return result;
  }
  Leading first = leading(parsed->root);
  result.needs_backtracking = parsed->has_look_around || parsed->has_back_reference ||
                              parsed->largest_count > kLinearEngineCountLimit || first.not_word_boundary;
  result.leading_look_ahead = first.look_ahead;
  result.automaton_may_thrash = track(parsed->root, false).ambiguous > kTrackedPositionLimit;

  std::string text;
  text.reserve(pattern.size() + 8);
  Writer plain(false);
  bool plain_fits = plain.write(parsed->root, text);
  std::uint64_t units = plain_fits ? plain.units() : kUnbounded;
  if (units > kBacktrackingProgramLimit && !parsed->has_back_reference) {
    std::string compact;
    Writer writer(true);
    if (writer.write(parsed->root, compact) && writer.units() < units) {
      units = writer.units();
      if (plain_fits) {
        result.backtracking_text = std::move(compact);
      } else {
        text = std::move(compact);
        plain_fits = true;
        result.needs_backtracking = true;
      }
    }
  }
  result.over_backtracking_capacity = units > kBacktrackingProgramLimit;
  if (!plain_fits || (result.needs_backtracking && result.over_backtracking_capacity)) {
    result.kind = EcmaTranslation::Kind::TooLarge;
    result.backtracking_text.clear();
    return result;
  }
  if (result.automaton_may_thrash && !result.needs_backtracking)
    result.automaton = CodePointAutomaton::build(parsed->root);
  if (text == pattern) {
    result.kind = EcmaTranslation::Kind::Unchanged;
  } else {
    result.kind = EcmaTranslation::Kind::Rewritten;
    result.text = std::move(text);
  }
  return result;
}

bool is_ecma_regex(std::string_view pattern, RegexSyntax syntax) {
  RegexParseOptions options;
  options.syntax = syntax;
  return check_ecma_regex(pattern, options).has_value();
}

}  // namespace varnitel

// ECMA-262 Pattern[+UnicodeMode, +NamedCaptureGroups] (ECMA-262 22.2.1)
// into the parsed form of ast.h.
//
// The parser is iterative: each open group is a frame on an explicit stack
// holding the finished branches and the terms of the current branch, so a
// pattern can nest no deeper than the nesting limit and the parser itself
// never recurses. Every non-leaf node records its height, and a node higher
// than the limit is an error, which bounds the recursion of every reader of
// the tree (analysis, translation) by the same limit.
//
// Each distinct class text that merges sets builds one of its own (some 5 KB
// with \p{L}), so their ranges are counted against an option, and the check
// alone (check_ecma_regex) builds none: what decides validity is the
// property names and the order of ranges, not the sets.
//
// Departures and choices, all within the Unicode-mode grammar:
//   - Annex B is not applied (it does not apply in Unicode mode): "\a", "\-"
//     outside a class, a lone "{", "}" or "]" and "\8" without groups are
//     errors. RegexSyntax::Lenient reads a few of these forms as Annex B
//     does (identity escapes of punctuation, lone brackets, class ranges
//     with a class escape at an end), because API descriptions write them
//     for browsers' RegExp without the u flag; a braces text that is a
//     quantifier stays one (so "{2}" alone is still nothing to repeat).
//   - Duplicate group names are an error even in different alternatives
//     (ECMA-262 2025 allows those).
//   - Surrogates cannot occur in UTF-8 text: a lone surrogate escape outside
//     a class becomes an empty class (it matches nothing), inside a class it
//     adds nothing.
//
// Tested by tests/cpp/regex_dialect/regex_dialect_parse_test.cc; fuzzed by
// fuzz/regex_fuzz.cc.

#include "regex_dialect/parse.h"

#include <algorithm>  // std::max, std::ranges::sort, std::ranges::unique
#include <cstring>    // std::strchr
#include <unordered_map>  // std::unordered_map

#include "regex_dialect/unicode_tables.h"
#include "support/stack_guard.h"
#include "support/utf8.h"

namespace varnitel {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_syntax_character(char c) noexcept { return c != 0 && std::strchr("^$\\.*+?()[]{}|", c) != nullptr; }

// The identity escapes that the lenient syntax reads as the character.
bool is_lenient_identity_escape(char c) noexcept {
  return c != 0 && std::strchr("-_#@:'\"%=!<>,;&~` ", c) != nullptr;
}

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_lead_surrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
bool is_trail_surrogate(char32_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_surrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

const CodePointSet& digit_set() {
  static const CodePointSet set{{'0', '9'}};
  return set;
}

const CodePointSet& word_set() {
  static const CodePointSet set{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
  return set;
}

// WhiteSpace and LineTerminator (ECMA-262 12.2, 12.3): TAB, VT, FF, ZWNBSP,
// the Zs characters, LF, CR, LS, PS.
const CodePointSet& space_set() {
  static const CodePointSet set{{0x09, 0x0D}, {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                                {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                                {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
  return set;
}

CodePointSet complement(CodePointSet set) {
  set.negate();
  return set;
}

// The set of \d \D \s \S \w or \W, one for all its occurrences: the
// translation writes each set once, by its storage.
const CodePointSet& class_escape_set(char escape) {
  static const CodePointSet not_digit = complement(digit_set()), not_space = complement(space_set()),
                            not_word = complement(word_set());
  switch (escape) {
    case 'd':
      return digit_set();
    case 'D':
      return not_digit;
    case 's':
      return space_set();
    case 'S':
      return not_space;
    case 'w':
      return word_set();
    default:
      return not_word;
  }
}

// "." without the dotAll flag: everything but the line terminators.
const CodePointSet& dot_set() {
  static const CodePointSet set{{0, 0x09}, {0x0B, 0x0C}, {0x0E, 0x2027}, {0x202A, kMaxCodePoint}};
  return set;
}

RegexNode leaf(RegexNodeKind kind) {
  RegexNode node;
  node.kind = kind;
  return node;
}

RegexNode class_node(CodePointSet set) {
  RegexNode node = leaf(RegexNodeKind::Class);
  node.set = std::move(set);
  return node;
}

RegexNode look_node(RegexLook look) {
  RegexNode node = leaf(RegexNodeKind::Look);
  node.look = look;
  return node;
}

// One parsed class atom: a character or a class escape's set.
struct ClassAtom {
  bool is_set = false;
  char32_t c = 0;
  CodePointSet set;
};

class Parser {
 public:
  // Without `build_sets`, classes parse to empty sets: only the verdict is
  // wanted.
  Parser(std::string_view pattern, const RegexParseOptions& options, bool build_sets)
      : pattern_(pattern),
        limit_(std::min<std::size_t>(options.nesting_limit, UINT16_MAX - 1)),
        lenient_(options.syntax == RegexSyntax::Lenient),
        build_sets_(build_sets),
        class_ranges_left_(options.class_range_limit) {}

  std::expected<ParsedRegex, RegexError> run();

 private:
  enum class FrameKind : std::uint8_t { Root, Capture, Group, Ahead, NotAhead, Behind, NotBehind };

  struct Frame {
    FrameKind kind = FrameKind::Root;
    std::size_t open_offset = 0;
    std::uint32_t group = 0;
    std::vector<RegexNode> branches;
    std::vector<RegexNode> items;
  };

  struct PendingReference {
    std::size_t offset;
    std::uint32_t number;  // 0 for a named reference
    std::string name;
  };

  bool fail(RegexErrorCode code, std::size_t offset) {
    if (!error_) error_ = RegexError{code, offset};
    return false;
  }
  bool at_end() const noexcept { return pos_ >= pattern_.size(); }
  char peek(std::size_t ahead = 0) const noexcept {
    return pos_ + ahead < pattern_.size() ? pattern_[pos_ + ahead] : '\0';
  }
  bool has(std::size_t ahead) const noexcept { return pos_ + ahead < pattern_.size(); }

  bool seal(RegexNode& node, std::size_t offset);
  bool finish_branch(Frame& frame, RegexNode& out);
  bool finish_frame(Frame& frame, RegexNode& out);
  void append_term(std::vector<RegexNode>& items, RegexNode node);
  bool push_term(RegexNode node, bool quantifiable);
  bool parse_quantifier(std::uint32_t& min, std::optional<std::uint32_t>& max, bool& greedy);
  bool looks_like_quantifier() const;
  bool open_group();
  bool close_group();
  bool parse_group_name(std::string& name, RegexErrorCode code);
  bool parse_atom_escape();
  bool parse_character_escape(char32_t& out);
  bool parse_unicode_escape(char32_t& out, RegexErrorCode code);
  bool parse_property(CodePointSet& out);
  bool parse_class(CodePointSet& out);
  bool parse_class_atom(ClassAtom& atom);
  char32_t next_char();
  bool push_literal_char();
  void resolve_named(RegexNode& node);

  std::string_view pattern_;
  std::size_t pos_ = 0;
  std::size_t limit_;
  bool lenient_;
  std::vector<Frame> frames_;
  std::vector<PendingReference> references_;
  // The sets of the property escapes and classes read so far, by their
  // text: a text written many times is read (and its set built) once, and
  // its occurrences share the set.
  std::unordered_map<std::string_view, CodePointSet> sets_;
  bool build_sets_;
  // What the class_range_limit leaves for sets still to build; once a set
  // passes it, sets are no longer built and `too_large_at_` is its class.
  std::size_t class_ranges_left_;
  std::optional<std::size_t> too_large_at_;
  ParsedRegex out_;
  std::optional<RegexError> error_;
};

// Sets the height of a new non-leaf node and checks it against the limit.
bool Parser::seal(RegexNode& node, std::size_t offset) {
  std::uint16_t below = 0;
  for (const auto& child : node.children) below = std::max(below, child.height);
  if (below + std::size_t{1} > limit_) return fail(RegexErrorCode::NestingTooDeep, offset);
  node.height = static_cast<std::uint16_t>(below + 1);
  return true;
}

void Parser::append_term(std::vector<RegexNode>& items, RegexNode node) {
  switch (node.kind) {
    case RegexNodeKind::Empty:
      return;
    case RegexNodeKind::Concatenation:
      for (auto& child : node.children) append_term(items, std::move(child));
      return;
    case RegexNodeKind::Literal:
      if (!items.empty() && items.back().kind == RegexNodeKind::Literal) {
        items.back().text += node.text;
        return;
      }
      break;
    default:
      break;
  }
  items.push_back(std::move(node));
}

bool Parser::finish_branch(Frame& frame, RegexNode& out) {
  auto items = std::move(frame.items);
  frame.items.clear();
  if (items.empty()) {
    out = leaf(RegexNodeKind::Empty);
    return true;
  }
  if (items.size() == 1) {
    out = std::move(items.front());
    return true;
  }
  out = leaf(RegexNodeKind::Concatenation);
  out.children = std::move(items);
  return seal(out, pos_);
}

bool Parser::finish_frame(Frame& frame, RegexNode& out) {
  RegexNode branch;
  if (!finish_branch(frame, branch)) return false;
  frame.branches.push_back(std::move(branch));
  RegexNode body;
  if (frame.branches.size() == 1) {
    body = std::move(frame.branches.front());
  } else {
    body = leaf(RegexNodeKind::Alternation);
    body.children = std::move(frame.branches);
    if (!seal(body, pos_)) return false;
  }
  switch (frame.kind) {
    case FrameKind::Root:
    case FrameKind::Group:
      out = std::move(body);
      return true;
    case FrameKind::Capture:
      out = leaf(RegexNodeKind::Capture);
      out.group = frame.group;
      out.text = out_.group_names[frame.group - 1];
      break;
    case FrameKind::Ahead:
      out = look_node(RegexLook::Ahead);
      break;
    case FrameKind::NotAhead:
      out = look_node(RegexLook::NotAhead);
      break;
    case FrameKind::Behind:
      out = look_node(RegexLook::Behind);
      break;
    case FrameKind::NotBehind:
      out = look_node(RegexLook::NotBehind);
      break;
  }
  out.children.push_back(std::move(body));
  return seal(out, pos_);
}

bool Parser::looks_like_quantifier() const {
  // "{" digits ["," [digits]] "}"
  std::size_t i = pos_ + 1, n = pattern_.size();
  std::size_t start = i;
  while (i < n && is_digit(pattern_[i])) ++i;
  if (i == start) return false;
  if (i < n && pattern_[i] == ',') {
    ++i;
    while (i < n && is_digit(pattern_[i])) ++i;
  }
  return i < n && pattern_[i] == '}';
}

bool Parser::parse_quantifier(std::uint32_t& min, std::optional<std::uint32_t>& max, bool& greedy) {
  char c = peek();
  std::size_t start = pos_;
  if (c == '*' || c == '+' || c == '?') {
    min = c == '+' ? 1 : 0;
    max = c == '?' ? std::optional<std::uint32_t>(1) : std::nullopt;
    ++pos_;
  } else {
    if (!looks_like_quantifier()) return fail(RegexErrorCode::IncompleteQuantifier, start);
    ++pos_;
    auto read = [&] {
      std::uint64_t value = 0;
      while (is_digit(peek())) {
        value = std::min<std::uint64_t>(value * 10 + std::uint64_t(peek() - '0'), UINT32_MAX);
        ++pos_;
      }
      return static_cast<std::uint32_t>(value);
    };
    min = read();
    if (peek() == ',') {
      ++pos_;
      if (is_digit(peek()))
        max = read();
      else
        max = std::nullopt;
    } else {
      max = min;
    }
    ++pos_;  // "}"
    if (max && *max < min) return fail(RegexErrorCode::QuantifierOutOfOrder, start);
    out_.largest_count = std::max({out_.largest_count, min, max.value_or(0)});
  }
  greedy = true;
  if (peek() == '?' && has(0)) {
    greedy = false;
    ++pos_;
  }
  return true;
}

bool Parser::push_term(RegexNode node, bool quantifiable) {
  char c = peek();
  bool brace = c == '{' && (!lenient_ || looks_like_quantifier());
  if (has(0) && (c == '*' || c == '+' || c == '?' || brace)) {
    std::size_t at = pos_;
    if (!quantifiable) return fail(RegexErrorCode::NothingToRepeat, at);
    RegexNode repetition = leaf(RegexNodeKind::Repetition);
    if (!parse_quantifier(repetition.min, repetition.max, repetition.greedy)) return false;
    repetition.children.push_back(std::move(node));
    if (!seal(repetition, at)) return false;
    node = std::move(repetition);
  }
  append_term(frames_.back().items, std::move(node));
  return true;
}

bool Parser::push_literal_char() {
  std::size_t start = pos_;
  next_char();
  RegexNode node = leaf(RegexNodeKind::Literal);
  node.text.assign(pattern_.substr(start, pos_ - start));
  return push_term(std::move(node), true);
}

char32_t Parser::next_char() {
  // The pattern was checked to be valid UTF-8 before parsing.
  return utf8_next(pattern_, pos_);
}

bool Parser::parse_group_name(std::string& name, RegexErrorCode code) {
  // At the character after "<"; RegExpIdentifierName then ">".
  std::size_t start = pos_;
  name.clear();
  while (true) {
    if (at_end()) return fail(code, start);
    if (peek() == '>') {
      if (name.empty()) return fail(code, start);
      ++pos_;
      return true;
    }
    char32_t c;
    if (peek() == '\\') {
      if (peek(1) != 'u') return fail(code, start);
      if (!parse_unicode_escape(c, code)) return false;
    } else {
      c = next_char();
    }
    bool ok = name.empty() ? is_group_name_start(c) : is_group_name_part(c);
    if (!ok || is_surrogate(c)) return fail(code, start);
    utf8_append(name, c);
  }
}

bool Parser::open_group() {
  std::size_t start = pos_;
  if (frames_.size() > limit_) return fail(RegexErrorCode::NestingTooDeep, start);
  Frame frame;
  frame.open_offset = start;
  ++pos_;
  if (peek() == '?' && has(0)) {
    char a = peek(1), b = peek(2);
    if (a == ':') {
      frame.kind = FrameKind::Group;
      pos_ += 2;
    } else if (a == '=') {
      frame.kind = FrameKind::Ahead;
      pos_ += 2;
    } else if (a == '!') {
      frame.kind = FrameKind::NotAhead;
      pos_ += 2;
    } else if (a == '<' && b == '=') {
      frame.kind = FrameKind::Behind;
      pos_ += 3;
    } else if (a == '<' && b == '!') {
      frame.kind = FrameKind::NotBehind;
      pos_ += 3;
    } else if (a == '<') {
      pos_ += 2;
      std::size_t name_at = pos_;
      std::string name;
      if (!parse_group_name(name, RegexErrorCode::InvalidGroupName)) return false;
      for (const auto& existing : out_.group_names)
        if (existing == name) return fail(RegexErrorCode::DuplicateGroupName, name_at);
      frame.kind = FrameKind::Capture;
      frame.group = ++out_.capture_count;
      out_.group_names.push_back(std::move(name));
    } else {
      return fail(RegexErrorCode::InvalidGroup, start);
    }
  } else {
    frame.kind = FrameKind::Capture;
    frame.group = ++out_.capture_count;
    out_.group_names.emplace_back();
  }
  if (frame.kind >= FrameKind::Ahead) out_.has_look_around = true;
  frames_.push_back(std::move(frame));
  return true;
}

bool Parser::close_group() {
  if (frames_.size() == 1) return fail(RegexErrorCode::UnmatchedParenthesis, pos_);
  ++pos_;
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  RegexNode node;
  if (!finish_frame(frame, node)) return false;
  bool quantifiable = frame.kind == FrameKind::Capture || frame.kind == FrameKind::Group;
  return push_term(std::move(node), quantifiable);
}

bool Parser::parse_unicode_escape(char32_t& out, RegexErrorCode code) {
  // At "\u": "\u{" hex digits "}", or "\u" four hex digits (a surrogate pair
  // written as two escapes is one character).
  std::size_t start = pos_;
  auto four_hex = [&](std::size_t at, char32_t& value) {
    if (at + 4 > pattern_.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      int h = hex_value(pattern_[at + i]);
      if (h < 0) return false;
      value = value * 16 + static_cast<char32_t>(h);
    }
    return true;
  };
  if (peek(2) == '{' && has(2)) {
    pos_ += 3;
    char32_t value = 0;
    std::size_t digits = 0;
    while (hex_value(peek()) >= 0 && has(0)) {
      value = value * 16 + static_cast<char32_t>(hex_value(peek()));
      if (value > kMaxCodePoint) return fail(code, start);
      ++digits;
      ++pos_;
    }
    if (digits == 0 || peek() != '}' || !has(0)) return fail(code, start);
    ++pos_;
    out = value;
    return true;
  }
  char32_t value;
  if (!four_hex(pos_ + 2, value)) return fail(code, start);
  pos_ += 6;
  if (is_lead_surrogate(value) && peek() == '\\' && peek(1) == 'u') {
    char32_t trail;
    if (four_hex(pos_ + 2, trail) && is_trail_surrogate(trail)) {
      value = 0x10000 + ((value - 0xD800) << 10) + (trail - 0xDC00);
      pos_ += 6;
    }
  }
  out = value;
  return true;
}

bool Parser::parse_character_escape(char32_t& out) {
  // At "\"; CharacterEscape[+UnicodeMode].
  std::size_t start = pos_;
  char c = peek(1);
  switch (c) {
    case 'f':
      out = 0x0C;
      break;
    case 'n':
      out = 0x0A;
      break;
    case 'r':
      out = 0x0D;
      break;
    case 't':
      out = 0x09;
      break;
    case 'v':
      out = 0x0B;
      break;
    case 'c':
      if (!is_ascii_letter(peek(2))) return fail(RegexErrorCode::InvalidEscape, start);
      out = static_cast<char32_t>(peek(2)) % 32;
      pos_ += 3;
      return true;
    case '0':
      if (is_digit(peek(2))) return fail(RegexErrorCode::InvalidEscape, start);
      out = 0;
      break;
    case 'x': {
      int h1 = hex_value(peek(2)), h2 = has(3) ? hex_value(peek(3)) : -1;
      if (h1 < 0 || h2 < 0) return fail(RegexErrorCode::InvalidEscape, start);
      out = static_cast<char32_t>(h1 * 16 + h2);
      pos_ += 4;
      return true;
    }
    case 'u':
      return parse_unicode_escape(out, RegexErrorCode::InvalidUnicodeEscape);
    default:
      if (is_syntax_character(c) || c == '/' || (lenient_ && is_lenient_identity_escape(c))) {
        out = static_cast<unsigned char>(c);
        break;
      }
      return fail(RegexErrorCode::InvalidEscape, start);
  }
  pos_ += 2;
  return true;
}

bool Parser::parse_property(CodePointSet& out) {
  // At "\p" or "\P": "{" name ["=" value] "}".
  std::size_t start = pos_;
  bool negated = peek(1) == 'P';
  if (peek(2) != '{') return fail(RegexErrorCode::InvalidPropertyName, start);
  std::size_t close = pattern_.find('}', pos_ + 3);
  if (close == std::string_view::npos) return fail(RegexErrorCode::InvalidPropertyName, start);
  std::string_view body = pattern_.substr(pos_ + 3, close - (pos_ + 3));
  std::string_view name, value = body;
  if (auto eq = body.find('='); eq != std::string_view::npos) {
    name = body.substr(0, eq);
    value = body.substr(eq + 1);
    if (name.empty()) return fail(RegexErrorCode::InvalidPropertyName, start);
  }
  std::string_view escape = pattern_.substr(start, close + 1 - start);
  if (auto known = sets_.find(escape); known != sets_.end()) {
    out = known->second;
  } else {
    auto set = unicode_property_set(name, value);
    if (!set) return fail(RegexErrorCode::InvalidPropertyName, start);
    if (negated) set->negate();
    out = std::move(*set);
    sets_.emplace(escape, out);
  }
  pos_ = close + 1;
  return true;
}

bool Parser::parse_class_atom(ClassAtom& atom) {
  atom = ClassAtom{};
  if (peek() != '\\') {
    atom.c = next_char();
    return true;
  }
  std::size_t start = pos_;
  if (!has(1)) return fail(RegexErrorCode::TrailingBackslash, start);
  char c = peek(1);
  switch (c) {
    case 'b':
      atom.c = 0x08;
      pos_ += 2;
      return true;
    case '-':
      atom.c = '-';
      pos_ += 2;
      return true;
    case 'd':
    case 'D':
    case 's':
    case 'S':
    case 'w':
    case 'W':
      atom.is_set = true;
      atom.set = class_escape_set(c);
      pos_ += 2;
      return true;
    case 'p':
    case 'P':
      atom.is_set = true;
      return parse_property(atom.set);
    default:
      if (c == 'B' || c == 'k' || (c >= '1' && c <= '9')) return fail(RegexErrorCode::InvalidEscape, start);
      return parse_character_escape(atom.c);
  }
}

bool Parser::parse_class(CodePointSet& out) {
  std::size_t start = pos_;
  ++pos_;
  bool negated = false;
  if (peek() == '^' && has(0)) {
    negated = true;
    ++pos_;
  }
  // Class escapes are kept as the shared sets they are and merged only when
  // this class text has not been read before.
  std::vector<CodePointRange> ranges;
  std::vector<CodePointSet> sets;
  auto add_atom = [&](ClassAtom& atom) {
    if (!build_sets_) return;
    if (atom.is_set)
      sets.push_back(std::move(atom.set));
    else
      ranges.push_back({atom.c, atom.c});
  };
  while (true) {
    if (at_end()) return fail(RegexErrorCode::UnterminatedClass, start);
    if (peek() == ']') {
      ++pos_;
      break;
    }
    ClassAtom low;
    if (!parse_class_atom(low)) return false;
    if (peek() == '-' && has(1) && peek(1) != ']') {
      std::size_t dash = pos_;
      ++pos_;
      ClassAtom high;
      if (!parse_class_atom(high)) return false;
      if (low.is_set || high.is_set) {
        if (!lenient_) return fail(RegexErrorCode::InvalidClassRange, dash);
        // [\w-.] in descriptions: without the u flag a range with a class
        // escape at either end is its two ends and the hyphen.
        ClassAtom hyphen;
        hyphen.c = '-';
        add_atom(low);
        add_atom(hyphen);
        add_atom(high);
        continue;
      }
      if (low.c > high.c) return fail(RegexErrorCode::RangeOutOfOrder, dash);
      if (build_sets_) ranges.push_back({low.c, high.c});
      continue;
    }
    add_atom(low);
  }
  out = CodePointSet{};
  if (!build_sets_) return true;
  std::string_view text = pattern_.substr(start, pos_ - start);
  if (auto known = sets_.find(text); known != sets_.end()) {
    out = known->second;
    return true;
  }
  bool built = negated || !ranges.empty() || sets.size() != 1;
  if (!built) {
    out = std::move(sets.front());
  } else {
    // An escape written many times in the class is merged once.
    std::ranges::sort(sets, {}, &CodePointSet::storage);
    auto repeats = std::ranges::unique(sets, {}, &CodePointSet::storage);
    sets.erase(repeats.begin(), repeats.end());
    for (const auto& set : sets) ranges.insert(ranges.end(), set.ranges().begin(), set.ranges().end());
    out.add(ranges);
    if (negated) out.negate();
    if (out.ranges().size() > class_ranges_left_) {
      too_large_at_ = start;
      build_sets_ = false;
      out = CodePointSet{};
      return true;
    }
    class_ranges_left_ -= out.ranges().size();
  }
  sets_.emplace(text, out);
  return true;
}

bool Parser::parse_atom_escape() {
  std::size_t start = pos_;
  if (!has(1)) return fail(RegexErrorCode::TrailingBackslash, start);
  char c = peek(1);
  switch (c) {
    case 'b':
    case 'B':
      pos_ += 2;
      return push_term(look_node(c == 'b' ? RegexLook::WordBoundary : RegexLook::NotWordBoundary), false);
    case 'd':
    case 'D':
    case 's':
    case 'S':
    case 'w':
    case 'W':
      pos_ += 2;
      return push_term(class_node(class_escape_set(c)), true);
    case 'p':
    case 'P': {
      CodePointSet set;
      if (!parse_property(set)) return false;
      return push_term(class_node(std::move(set)), true);
    }
    case 'k': {
      if (peek(2) != '<') return fail(RegexErrorCode::InvalidNamedReference, start);
      pos_ += 3;
      RegexNode node = leaf(RegexNodeKind::BackReference);
      if (!parse_group_name(node.text, RegexErrorCode::InvalidNamedReference)) return false;
      references_.push_back({start, 0, node.text});
      out_.has_back_reference = true;
      return push_term(std::move(node), true);
    }
    default:
      break;
  }
  if (c >= '1' && c <= '9') {
    pos_ += 1;
    std::uint64_t number = 0;
    while (is_digit(peek()) && has(0)) {
      number = std::min<std::uint64_t>(number * 10 + std::uint64_t(peek() - '0'), UINT32_MAX);
      ++pos_;
    }
    RegexNode node = leaf(RegexNodeKind::BackReference);
    node.group = static_cast<std::uint32_t>(number);
    references_.push_back({start, node.group, {}});
    out_.has_back_reference = true;
    return push_term(std::move(node), true);
  }
  char32_t value;
  if (!parse_character_escape(value)) return false;
  if (is_surrogate(value)) return push_term(class_node({}), true);
  RegexNode node = leaf(RegexNodeKind::Literal);
  utf8_append(node.text, value);
  return push_term(std::move(node), true);
}

void Parser::resolve_named(RegexNode& node) {
  if (node.kind == RegexNodeKind::BackReference && node.group == 0) {
    for (std::size_t i = 0; i < out_.group_names.size(); ++i)
      if (out_.group_names[i] == node.text) node.group = static_cast<std::uint32_t>(i + 1);
  }
  for (auto& child : node.children) resolve_named(child);
}

std::expected<ParsedRegex, RegexError> Parser::run() {
  if (std::size_t valid = utf8_valid_prefix(pattern_); valid != pattern_.size())
    return std::unexpected(RegexError{RegexErrorCode::InvalidUtf8, valid});
  frames_.push_back(Frame{});
  bool ok = true;
  while (ok && !at_end()) {
    std::size_t start = pos_;
    char c = peek();
    switch (c) {
      case '|': {
        ++pos_;
        RegexNode branch;
        ok = finish_branch(frames_.back(), branch);
        if (ok) frames_.back().branches.push_back(std::move(branch));
        break;
      }
      case '(':
        ok = open_group();
        break;
      case ')':
        ok = close_group();
        break;
      case '^':
      case '$':
        ++pos_;
        ok = push_term(look_node(c == '^' ? RegexLook::Start : RegexLook::End), false);
        break;
      case '.':
        ++pos_;
        ok = push_term(class_node(dot_set()), true);
        break;
      case '[': {
        CodePointSet set;
        ok = parse_class(set) && push_term(class_node(std::move(set)), true);
        break;
      }
      case '\\':
        ok = parse_atom_escape();
        break;
      case '*':
      case '+':
      case '?':
        ok = fail(RegexErrorCode::NothingToRepeat, start);
        break;
      case '{':
        if (looks_like_quantifier()) {
          ok = fail(RegexErrorCode::NothingToRepeat, start);
          break;
        }
        if (!lenient_) {
          ok = fail(RegexErrorCode::LoneQuantifierBrackets, start);
          break;
        }
        ok = push_literal_char();
        break;
      case '}':
      case ']':
        if (!lenient_) {
          ok = fail(c == '}' ? RegexErrorCode::LoneQuantifierBrackets : RegexErrorCode::LoneBracket, start);
          break;
        }
        ok = push_literal_char();
        break;
      default:
        ok = push_literal_char();
        break;
    }
  }
  if (!ok) return std::unexpected(*error_);
  if (frames_.size() > 1) return std::unexpected(RegexError{RegexErrorCode::UnterminatedGroup, frames_.back().open_offset});
  RegexNode root;
  if (!finish_frame(frames_.back(), root)) return std::unexpected(*error_);
  bool named = false;
  for (const auto& ref : references_) {
    if (ref.number == 0) {
      named = true;
      bool found = false;
      for (const auto& name : out_.group_names) found = found || name == ref.name;
      if (!found) return std::unexpected(RegexError{RegexErrorCode::InvalidNamedReference, ref.offset});
    } else if (ref.number > out_.capture_count) {
      return std::unexpected(RegexError{RegexErrorCode::InvalidBackReference, ref.offset});
    }
  }
  if (too_large_at_) return std::unexpected(RegexError{RegexErrorCode::ClassesTooLarge, *too_large_at_});
  if (named) resolve_named(root);
  out_.root = std::move(root);
  return std::move(out_);
}

}  // namespace

std::expected<ParsedRegex, RegexError> parse_ecma_regex(std::string_view pattern, const RegexParseOptions& options) {
  if (!stack_space_left(kRegexTreeStack)) return on_own_stack([&] { return parse_ecma_regex(pattern, options); });
  return Parser(pattern, options, true).run();
}

std::expected<void, RegexError> check_ecma_regex(std::string_view pattern, const RegexParseOptions& options) {
  if (!stack_space_left(kRegexTreeStack)) return on_own_stack([&] { return check_ecma_regex(pattern, options); });
  auto parsed = Parser(pattern, options, false).run();
  if (!parsed) return std::unexpected(parsed.error());
  return {};
}

}  // namespace varnitel

// The ECMA-262 pattern parser: parsed forms as dumps, errors as code and
// offset, the nesting limit, and the code point sets behind the classes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "regex_dialect/parse.h"
#include "regex_dump.h"

namespace varnitel {
namespace {

using testing::dump_regex;

// Checks the pattern parser by turning each outcome into something a table can hold: a dump of the
// tree for an accepted pattern, a code and byte offset for a refused one. This helper folds both
// into one string, so a single comparison shows either the tree or the error text. The tables of
// forms and errors also run check_ecma_regex on the same pattern, since the check and the parser
// have to agree on the syntax; they part only over the class range limit. Later tests pass
// RegexParseOptions to change the syntax or the limits, and the last one drives CodePointSet
// directly, whose canonical ranges the class dumps rely on.
std::string dump(std::string_view pattern) {
  auto parsed = parse_ecma_regex(pattern);
  if (!parsed) return "error: " + parsed.error().to_string();
  return dump_regex(parsed->root);
}

// In the dumps, rep holds the minimum and maximum, with "-" for no maximum and a trailing "?" for
// a lazy repetition. Neighbouring literals join into one lit, even across a non-capturing group,
// but a quantifier takes only the last character: "ab*" is lit{a} followed by a repetition of
// lit{b}.
TEST(RegexDialectParse, Forms) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"", "emp{}"},
      {"a", "lit{a}"},
      {"abc", "lit{abc}"},
      {"a|b", "alt{lit{a} lit{b}}"},
      {"a|", "alt{lit{a} emp{}}"},
      {"ab*", "cat{lit{a} rep{0,- lit{b}}}"},
      {"a+?", "rep{1,-? lit{a}}"},
      {"a??", "rep{0,1? lit{a}}"},
      {"a{2}", "rep{2,2 lit{a}}"},
      {"a{2,}", "rep{2,- lit{a}}"},
      {"a{2,3}?", "rep{2,3? lit{a}}"},
      {"a{99999999999}", "rep{4294967295,4294967295 lit{a}}"},
      {"(a)", "cap{1 lit{a}}"},
      {"()", "cap{1 emp{}}"},
      {"(?:ab)c", "lit{abc}"},
      {"(?:a|b)c", "cat{alt{lit{a} lit{b}} lit{c}}"},
      {"(?:)a", "lit{a}"},
      {"(?:ab)*", "rep{0,- lit{ab}}"},
      {"(?<x>a)\\k<x>", "cat{cap{1:x lit{a}} bref{1}}"},
      {"\\k<x>(?<x>a)", "cat{bref{1} cap{1:x lit{a}}}"},
      {"(a)(b)\\2\\1", "cat{cap{1 lit{a}} cap{2 lit{b}} bref{2} bref{1}}"},
      {"\\1(a)", "cat{bref{1} cap{1 lit{a}}}"},
      {"(?<$\\u0061>x)", "cap{1:$a lit{x}}"},
      {"^a$", "cat{bol lit{a} eol}"},
      {"\\bx\\B", "cat{wb lit{x} nwb}"},
      {"(?=a)b", "cat{ahead{lit{a}} lit{b}}"},
      {"(?!a)", "nahead{lit{a}}"},
      {"(?<=a)b", "cat{behind{lit{a}} lit{b}}"},
      {"(?<!a|b)", "nbehind{alt{lit{a} lit{b}}}"},
      {"\\d", "cc{0x30-0x39}"},
      {"\\D", "cc{0x0-0x2f 0x3a-0x10ffff}"},
      {"\\w", "cc{0x30-0x39 0x41-0x5a 0x5f 0x61-0x7a}"},
      {"\\s", "cc{0x9-0xd 0x20 0xa0 0x1680 0x2000-0x200a 0x2028-0x2029 0x202f 0x205f 0x3000 0xfeff}"},
      {".", "cc{0x0-0x9 0xb-0xc 0xe-0x2027 0x202a-0x10ffff}"},
      {"[a-c]", "cc{0x61-0x63}"},
      {"[^a]", "cc{0x0-0x60 0x62-0x10ffff}"},
      {"[\\s\\S]", "cc{all}"},
      {"[\\w\\W]", "cc{all}"},
      {"[^\\s\\S]", "cc{}"},
      {"[^]", "cc{all}"},
      {"[]", "cc{}"},
      {"[\\-]", "cc{0x2d}"},
      {"[a-]", "cc{0x2d 0x61}"},
      {"[-a]", "cc{0x2d 0x61}"},
      {"[a-b-c]", "cc{0x2d 0x61-0x63}"},
      {"[--0]", "cc{0x2d-0x30}"},
      {"[\\b]", "cc{0x8}"},
      {"[(){}|.*+?^$]", "cc{0x24 0x28-0x2b 0x2e 0x3f 0x5e 0x7b-0x7d}"},
      {"[\\u{0}-\\u{10FFFF}]", "cc{all}"},
      {"[\\uD800-\\uDFFF]", "cc{}"},
      {"[\\0-\\uD7FF\\uE000-\\u{10FFFF}]", "cc{all}"},
      {"\\u{1F600}", "lit{\\xf0\\x9f\\x98\\x80}"},
      {"\\uD83D\\uDE00", "lit{\\xf0\\x9f\\x98\\x80}"},
      {"\\uD800", "cc{}"},
      {"\\x41\\cJ\\0\\t", "lit{A\\xa\\x0\\x9}"},
      {"\\/\\.\\\\\\$", "lit{/.\\$}"},
      {"\\p{Any}", "cc{all}"},
      {"\\P{Any}", "cc{}"},
      {"\\p{ASCII}", "cc{0x0-0x7f}"},
      {"é+", "rep{1,- lit{\\xc3\\xa9}}"},
      {"a,b-c/d", "lit{a,b-c/d}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dump(c.pattern), c.expected) << c.pattern;
    // The check has to accept whatever the parser accepts, so each form is a row for both entry
    // points.
    EXPECT_TRUE(check_ecma_regex(c.pattern).has_value()) << c.pattern;
  }
}

TEST(RegexDialectParse, Metadata) {
  // Two of the four groups capture: "(?:c)" and the look-ahead take no number, so they add neither
  // to the count nor to the names.
  auto parsed = parse_ecma_regex("(a)(?<n>b)(?:c)(?=d)\\1");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->capture_count, 2u);
  // Names are listed by capture number from 1, so capture 1 is at index 0; an unnamed capture
  // keeps its place as an empty string.
  EXPECT_EQ(parsed->group_names, (std::vector<std::string>{"", "n"}));
  EXPECT_TRUE(parsed->has_look_around);
  EXPECT_TRUE(parsed->has_back_reference);

  // A pattern with none of these features shows that the flags are not simply set for every
  // pattern.
  auto plain = parse_ecma_regex("^[a-z]+$");
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->has_look_around);
  EXPECT_FALSE(plain->has_back_reference);
  EXPECT_EQ(plain->capture_count, 0u);
}

// Offsets count bytes from the start of the pattern and name the construct at fault, not the place
// where reading gave up: "a(b(c)" reports 1, the outer parenthesis that is left open, and not 6,
// its end.
TEST(RegexDialectParse, Errors) {
  struct Case {
    const char* pattern;
    RegexErrorCode code;
    std::size_t offset;
  };
  using E = RegexErrorCode;
  // The offset depends on the kind of error. A misplaced quantifier is reported at itself, so
  // "(?=a)*" gives 5; a bad class range at its hyphen, so "[\\d-z]" gives 3; a bad escape at its
  // backslash. A group name is reported where the name starts: in "(?<a>x)(?<a>y)" the second
  // group opens at 7 and its name at 10. The last row is the three-byte form of surrogate D800,
  // which UTF-8 forbids.
  const Case cases[] = {
      {"(", E::UnterminatedGroup, 0},
      {"a(b(c)", E::UnterminatedGroup, 1},
      {")", E::UnmatchedParenthesis, 0},
      {"a)", E::UnmatchedParenthesis, 1},
      {"[a", E::UnterminatedClass, 0},
      {"x[a\\]", E::UnterminatedClass, 1},
      {"*", E::NothingToRepeat, 0},
      {"a**", E::NothingToRepeat, 2},
      {"a|*", E::NothingToRepeat, 2},
      {"^*", E::NothingToRepeat, 1},
      {"$+", E::NothingToRepeat, 1},
      {"\\b*", E::NothingToRepeat, 2},
      {"(?=a)*", E::NothingToRepeat, 5},
      {"(?<!a){2}", E::NothingToRepeat, 6},
      {"a{", E::IncompleteQuantifier, 1},
      {"a{1", E::IncompleteQuantifier, 1},
      {"a{,2}", E::IncompleteQuantifier, 1},
      {"a{x}", E::IncompleteQuantifier, 1},
      {"{", E::LoneQuantifierBrackets, 0},
      {"}", E::LoneQuantifierBrackets, 0},
      {"{1}", E::NothingToRepeat, 0},
      {"]", E::LoneBracket, 0},
      {"a{3,2}", E::QuantifierOutOfOrder, 1},
      {"[b-a]", E::RangeOutOfOrder, 2},
      {"[\\d-z]", E::InvalidClassRange, 3},
      {"[a-\\w]", E::InvalidClassRange, 2},
      {"\\a", E::InvalidEscape, 0},
      {"\\-", E::InvalidEscape, 0},
      {"x\\_", E::InvalidEscape, 1},
      {"[\\_]", E::InvalidEscape, 1},
      {"[\\B]", E::InvalidEscape, 1},
      {"[\\1]", E::InvalidEscape, 1},
      {"\\c1", E::InvalidEscape, 0},
      {"\\c", E::InvalidEscape, 0},
      {"\\01", E::InvalidEscape, 0},
      {"\\x4", E::InvalidEscape, 0},
      {"\\xg0", E::InvalidEscape, 0},
      {"\\u12", E::InvalidUnicodeEscape, 0},
      {"\\u{}", E::InvalidUnicodeEscape, 0},
      {"\\u{110000}", E::InvalidUnicodeEscape, 0},
      {"\\u{41", E::InvalidUnicodeEscape, 0},
      {"\\p{Foo}", E::InvalidPropertyName, 0},
      {"\\p{lu}", E::InvalidPropertyName, 0},
      {"\\p{Lu", E::InvalidPropertyName, 0},
      {"\\pL", E::InvalidPropertyName, 0},
      {"\\p{Script=Foo}", E::InvalidPropertyName, 0},
      {"\\p{Block=Basic_Latin}", E::InvalidPropertyName, 0},
      {"\\p{=Lu}", E::InvalidPropertyName, 0},
      {"\\p{Script}", E::InvalidPropertyName, 0},
      {"(?<1a>x)", E::InvalidGroupName, 3},
      {"(?<>x)", E::InvalidGroupName, 3},
      {"(?<a", E::InvalidGroupName, 3},
      {"(?<a>x)(?<a>y)", E::DuplicateGroupName, 10},
      {"\\k<b>(?<a>x)", E::InvalidNamedReference, 0},
      {"\\k", E::InvalidNamedReference, 0},
      {"\\kx", E::InvalidNamedReference, 0},
      {"\\2(a)", E::InvalidBackReference, 0},
      {"(a)\\2", E::InvalidBackReference, 3},
      {"\\8", E::InvalidBackReference, 0},
      {"(?x)", E::InvalidGroup, 0},
      {"(?i:a)", E::InvalidGroup, 0},
      {"\\", E::TrailingBackslash, 0},
      {"[\\", E::TrailingBackslash, 1},
      {"a\xff", E::InvalidUtf8, 1},
      {"\xed\xa0\x80", E::InvalidUtf8, 0},
  };
  for (const auto& c : cases) {
    auto parsed = parse_ecma_regex(c.pattern);
    // The message after << is evaluated only when the assertion fails, which is when there is a
    // tree to dump. A failure also leaves the test, so the lines below read error() only on a
    // result that has one.
    ASSERT_FALSE(parsed.has_value()) << c.pattern << " gave " << dump_regex(parsed->root);
    EXPECT_EQ(parsed.error().code, c.code) << c.pattern << ": " << parsed.error().to_string();
    EXPECT_EQ(parsed.error().offset, c.offset) << c.pattern << ": " << parsed.error().to_string();
    // The check without sets gives the same error.
    auto checked = check_ecma_regex(c.pattern);
    ASSERT_FALSE(checked.has_value()) << c.pattern;
    EXPECT_EQ(checked.error().code, c.code) << c.pattern;
    EXPECT_EQ(checked.error().offset, c.offset) << c.pattern;
  }
}

TEST(RegexDialectParse, ClassRangeLimit) {
  // Ranges of the sets built for classes count once per distinct class
  // text; a class of one escape shares the escape's set and counts nothing.
  // Past the limit the text is still checked to its end: its errors come
  // first, and a pattern gives ClassesTooLarge at the class that passed.
  RegexParseOptions options;
  // The limit is inclusive. "[ab][cd][ef]" makes one range per class, 3 in all, and passes; a
  // fourth such class makes 4 and fails at its own offset, 12.
  options.class_range_limit = 3;
  struct Case {
    std::string pattern;
    // An empty code marks a row that must parse; its offset is then left at 0 and not compared.
    std::optional<RegexErrorCode> code;  // none: parsed
    std::size_t offset = 0;
  };
  using E = RegexErrorCode;
  // Ranges are counted after merging and negation: "[ac]" is two ranges, and so is "[^a]", the
  // parts below and above the letter. "[ac][eg]" therefore reaches 4 at offset 4, and
  // "[ac][eg][ik]x" still reports 4, since the first class past the limit is the one named. The
  // rows with a later syntax error report that error instead.
  const Case cases[] = {
      {"[ab][cd][ef]", std::nullopt},
      {"[ab][cd][ef][ab][cd][ef]", std::nullopt},
      {"\\p{L}[\\p{L}][\\P{L}]\\D[\\S][\\w]+", std::nullopt},
      {"[ab][cd][ef][gh]", E::ClassesTooLarge, 12},
      {"[ac][eg]", E::ClassesTooLarge, 4},
      {"x[^a]+[bd]", E::ClassesTooLarge, 6},
      {"[\\p{L}a]", E::ClassesTooLarge, 0},
      {"[ac][eg][ik]x", E::ClassesTooLarge, 4},
      {"[ac][eg](", E::UnterminatedGroup, 8},
      {"[ac][eg][z-a]", E::RangeOutOfOrder, 10},
      {"[ac][eg][\\p{Foo}]", E::InvalidPropertyName, 9},
      {"[ac][eg]\\k<n>", E::InvalidNamedReference, 8},
      {"[ac][eg](a)\\2", E::InvalidBackReference, 11},
  };
  for (const auto& c : cases) {
    auto parsed = parse_ecma_regex(c.pattern, options);
    auto checked = check_ecma_regex(c.pattern, options);
    // Rows within the limit have no error to compare, so they end here, before the code below
    // reads error() and the optional code.
    if (!c.code) {
      EXPECT_TRUE(parsed.has_value()) << c.pattern << ": " << parsed.error().to_string();
      EXPECT_TRUE(checked.has_value()) << c.pattern;
      continue;
    }
    ASSERT_FALSE(parsed.has_value()) << c.pattern;
    EXPECT_EQ(parsed.error().code, *c.code) << c.pattern << ": " << parsed.error().to_string();
    EXPECT_EQ(parsed.error().offset, c.offset) << c.pattern << ": " << parsed.error().to_string();
    // The check builds no sets, so only errors of the text stop it.
    EXPECT_EQ(checked.has_value(), c.code == E::ClassesTooLarge) << c.pattern;
  }
  // Within the limit the sets are the ones built without it.
  auto bounded = parse_ecma_regex("[ab][cd]x[ef]", options);
  ASSERT_TRUE(bounded.has_value());
  // The three classes use exactly the limit of 3, and dump() parses the same text with the default
  // options, so the comparison would show a set cut short by the count.
  EXPECT_EQ(dump_regex(bounded->root), dump("[ab][cd]x[ef]"));
  // message() gives the words alone, without the offset that to_string() adds.
  EXPECT_EQ(parse_ecma_regex("[ac][eg]", options).error().message(), "character classes too large");
}

TEST(RegexDialectParse, LenientSyntax) {
  RegexParseOptions lenient;
  lenient.syntax = RegexSyntax::Lenient;
  // Same as dump() above, but with the lenient options, so one pattern can be read in both
  // syntaxes and the two strings compared.
  auto dump_lenient = [&](std::string_view pattern) {
    auto parsed = parse_ecma_regex(pattern, lenient);
    if (!parsed) return "error: " + parsed.error().to_string();
    return dump_regex(parsed->root);
  };
  // Each identity escape of the list is its character, in and out of a
  // class; Unicode mode alone refuses it outside a class.
  for (char c : std::string_view("-_#@:'\"%=!<>,;&~` ")) {
    // The braces build a string of two characters, the backslash and the one under test.
    std::string escape = {'\\', c};
    // The leading x shows that the escape yields an ordinary character: it joins the literal
    // before it instead of forming a node of its own.
    EXPECT_EQ(dump_lenient("x" + escape), "lit{x" + std::string(1, c) + "}") << escape;
    // The expected side is the bare character in a class read in Unicode mode. That works because
    // no character of the list has a special meaning when it stands alone in a class; a "^" there
    // would negate it.
    EXPECT_EQ(dump_lenient("[" + escape + "]"), dump("[" + std::string(1, c) + "]")) << escape;
    if (c != '-') {
      EXPECT_FALSE(parse_ecma_regex("x" + escape).has_value()) << escape;
    }
  }
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // A brace is a literal only where it does not form a whole quantifier. In "x{a}*" the braces are
  // text, so the star repeats just the "}", while "{2}" is a complete quantifier with nothing
  // before it and stays an error. "a{,5}" is text because the minimum is missing.
  const Case cases[] = {
      {"^\\d{3}\\-\\d{4}$", "cat{bol rep{3,3 cc{0x30-0x39}} lit{-} rep{4,4 cc{0x30-0x39}} eol}"},
      {"^[a-z\\_]+$", "cat{bol rep{1,- cc{0x5f 0x61-0x7a}} eol}"},
      {"]", "lit{]}"},
      {"}", "lit{}}"},
      {"{", "lit{{}"},
      {"a{", "lit{a{}"},
      {"a{,5}", "lit{a{,5}}"},
      {"x{a}*", "cat{lit{x{a} rep{0,- lit{}}}}"},
      {"a{2}", "rep{2,2 lit{a}}"},
      // Unicode-mode features keep their meaning beside the lenient forms.
      {"\\p{ASCII}\\u{41}\\:", "cat{cc{0x0-0x7f} lit{A:}}"},
      // Everything else stays an error.
      {"{2}", "error: nothing to repeat at offset 0"},
      {"\\a", "error: invalid escape at offset 0"},
      {"[\\a]", "error: invalid escape at offset 1"},
      {"\\8", "error: back-reference to a group that does not exist at offset 0"},
      {"(", "error: unterminated group at offset 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_lenient(c.pattern), c.expected) << c.pattern;
  // A range with a class escape at an end is both ends and the hyphen, as
  // the same class with the hyphen escaped reads in Unicode mode.
  const std::pair<const char*, const char*> ranges[] = {
      {"[\\w-.]", "[\\w\\-.]"},
      {"[\\w-\\.]", "[\\w\\-.]"},
      {"[\\d-\\s]", "[\\d\\-\\s]"},
      {"[a-\\d]", "[a\\-\\d]"},
      {"[^\\p{L}-x]", "[^\\p{L}\\-x]"},
      {"[\\w-a-z]", "[\\wa\\-z\\-]"},  // the range took the a: its second hyphen is a character
      {"[\\d-\\d]", "[\\d\\-]"},
  };
  // Each pair must give the same set through two readings, and the left text must be refused in
  // Unicode mode, which shows that the row depends on the lenient syntax.
  for (const auto& [lenient_text, unicode_text] : ranges) {
    EXPECT_EQ(dump_lenient(lenient_text), dump(unicode_text)) << lenient_text;
    EXPECT_EQ(parse_ecma_regex(lenient_text).error().code, RegexErrorCode::InvalidClassRange) << lenient_text;
  }
}

TEST(RegexDialectParse, RepeatedClassesShareOneSet) {
  std::string pattern;
  // Each pass adds two class nodes, so the root has 100 children: even positions hold the bare
  // escape, odd ones the class that adds the digits.
  for (int i = 0; i < 50; ++i) pattern += "\\p{L}[\\p{L}\\d]";
  auto parsed = parse_ecma_regex(pattern);
  ASSERT_TRUE(parsed.has_value());
  const auto& items = parsed->root.children;
  // Has to stop the test on a mismatch, since the lines below index into the children.
  ASSERT_EQ(items.size(), 100u);
  // Positions of the same parity come from the same text, so item 98 must have the storage of item
  // 0 and item 99 that of item 1.
  for (std::size_t i = 2; i < items.size(); ++i) EXPECT_EQ(items[i].set.storage(), items[i % 2].set.storage()) << i;
  EXPECT_NE(items[0].set.storage(), items[1].set.storage());
  EXPECT_TRUE(items[1].set.contains('7') && items[1].set.contains(0x4E00));
  // A copy that changes takes storage of its own.
  CodePointSet copy = items[0].set;
  // The digit 1 is not a letter, so if the change reached the shared storage, the last check would
  // find it in the original.
  copy.add('1');
  EXPECT_NE(copy.storage(), items[0].set.storage());
  EXPECT_FALSE(items[0].set.contains('1'));
}

TEST(RegexDialectParse, ErrorText) {
  // The first star is a valid quantifier on b; the second, at offset 3, has nothing left to
  // repeat.
  auto parsed = parse_ecma_regex("ab**");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().message(), "nothing to repeat");
  EXPECT_EQ(parsed.error().to_string(), "nothing to repeat at offset 3");
}

TEST(RegexDialectParse, UnicodeProperties) {
  // Takes a pattern that is a single class and returns its set, so that names can be compared as
  // whole sets.
  auto set_of = [](std::string_view pattern) {
    auto parsed = parse_ecma_regex(pattern);
    EXPECT_TRUE(parsed.has_value()) << pattern;
    // The ASSERT macros return without a value and cannot be used in a lambda that returns a set,
    // so a failed parse is recorded above and an empty set handed back before the missing tree is
    // read.
    if (!parsed) return CodePointSet{};
    EXPECT_EQ(parsed->root.kind, RegexNodeKind::Class) << pattern;
    return parsed->root.set;
  };
  auto upper = set_of("\\p{Lu}");
  EXPECT_TRUE(upper.contains('A'));
  EXPECT_FALSE(upper.contains('a'));
  EXPECT_TRUE(upper.contains(0x0391));  // GREEK CAPITAL LETTER ALPHA
  // Long names, short names and the gc= prefix must all lead to the same set. Matching is exact in
  // case, as "\\p{lu}" in the error table shows.
  EXPECT_EQ(set_of("\\p{Uppercase_Letter}"), upper);
  EXPECT_EQ(set_of("\\p{gc=Lu}"), upper);
  EXPECT_EQ(set_of("\\p{General_Category=Lu}"), upper);

  auto letters = set_of("\\p{L}");
  EXPECT_EQ(set_of("\\p{Letter}"), letters);
  EXPECT_TRUE(letters.contains('a') && letters.contains(0x4E00));
  EXPECT_FALSE(letters.contains('1'));

  auto greek = set_of("\\p{Script=Greek}");
  EXPECT_EQ(set_of("\\p{sc=Grek}"), greek);
  EXPECT_TRUE(greek.contains(0x03B1));
  EXPECT_FALSE(greek.contains('a'));
  EXPECT_TRUE(set_of("\\p{scx=Grek}").contains(0x03B1));

  // Here the lower-case name is itself a listed alias of the punctuation category, not a loosely
  // matched one.
  EXPECT_TRUE(set_of("\\p{punct}").contains('!'));
  EXPECT_TRUE(set_of("\\p{ASCII_Hex_Digit}").contains('f'));
  EXPECT_EQ(set_of("\\p{AHex}"), set_of("\\p{ASCII_Hex_Digit}"));
  EXPECT_TRUE(set_of("\\p{White_Space}").contains(' '));
  EXPECT_TRUE(set_of("\\p{Emoji}").contains(0x1F600));
  EXPECT_FALSE(set_of("\\p{Assigned}").contains(0x0378));  // unassigned in Greek block
  EXPECT_TRUE(set_of("\\p{Assigned}").contains('a'));

  // A class and its complement together are everything.
  auto parsed = parse_ecma_regex("[\\p{L}\\P{L}]");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(parsed->root.set.is_full());
}

TEST(RegexDialectParse, NestingLimit) {
  // Repeats the opening text depth times and closes each with one parenthesis, so `open` must
  // contain exactly one group.
  auto nested = [](std::size_t depth, std::string_view open, std::string_view inner) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    text.append(depth, ')');
    return text;
  };
  EXPECT_TRUE(parse_ecma_regex(nested(250, "(", "a")).has_value());
  auto too_deep = parse_ecma_regex(nested(251, "(", "a"));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().code, RegexErrorCode::NestingTooDeep);
  // Each parenthesis is one byte, so the group that passes the limit, the 251st, opens at offset
  // 250.
  EXPECT_EQ(too_deep.error().offset, 250u);

  // Non-capturing groups leave no node but still count while open.
  EXPECT_TRUE(parse_ecma_regex(nested(250, "(?:", "a")).has_value());
  EXPECT_FALSE(parse_ecma_regex(nested(251, "(?:", "a")).has_value());
  // Every non-leaf node counts: each "(a|...)" is a capture over an
  // alternation, two levels.
  EXPECT_TRUE(parse_ecma_regex(nested(100, "(a|", "b")).has_value());
  // Two levels each make 400 here, over the default limit of 250; the 100 groups above make 200.
  EXPECT_FALSE(parse_ecma_regex(nested(200, "(a|", "b")).has_value());
  // A very deep pattern fails cleanly instead of exhausting the stack.
  EXPECT_FALSE(parse_ecma_regex(nested(100000, "(", "a")).has_value());
  // The limit is an option.
  RegexParseOptions narrow;
  // Leaves do not count and repetitions do. "(a*)*" is a repetition, a capture and a repetition, 3
  // levels, and passes; one more capture around it makes 4.
  narrow.nesting_limit = 3;
  EXPECT_TRUE(parse_ecma_regex("((a))", narrow).has_value());
  EXPECT_FALSE(parse_ecma_regex("((((a))))", narrow).has_value());
  EXPECT_TRUE(parse_ecma_regex("(a*)*", narrow).has_value());
  EXPECT_FALSE(parse_ecma_regex("((a*)*)", narrow).has_value());

  auto parsed = parse_ecma_regex(nested(10, "(", "a"));
  ASSERT_TRUE(parsed.has_value());
  // Ten captures over a literal give a height of 10, so the leaf itself has height 0.
  EXPECT_EQ(parsed->root.height, 10);
}

TEST(RegexDialectCodePointSet, Canonical) {
  CodePointSet set;
  // Added out of order and touching without overlap: c-e and then a-b must still end as the single
  // range a-e.
  set.add('c', 'e');
  set.add('a', 'b');
  EXPECT_EQ(set.ranges().size(), 1u);
  EXPECT_EQ(set.ranges()[0], (CodePointRange{'a', 'e'}));
  set.add(0xD000, 0xE100);  // surrogates clipped, the two sides rejoined
  // A range that spans the surrogates is stored as one, because D7FF and E000 count as neighbours.
  EXPECT_EQ(set.ranges().back(), (CodePointRange{0xD000, 0xE100}));
  CodePointSet low{{0, 0xD7FF}};
  CodePointSet high{{0xE000, 0x10FFFF}};
  // The same adjacency joins two separate ranges: nothing lies between D7FF and E000, so the
  // halves make the full set, and its complement is empty.
  low.add(high);
  EXPECT_TRUE(low.is_full());
  low.negate();
  EXPECT_TRUE(low.empty());
  // With the surrogates clipped away nothing is left, not even an empty range.
  CodePointSet only_surrogates{{0xD800, 0xDFFF}};
  EXPECT_TRUE(only_surrogates.empty());
  CodePointSet below{{0, 0xD7FF}};
  below.negate();
  ASSERT_EQ(below.ranges().size(), 1u);
  // The complement starts at E000, not at D800: negation must not bring the surrogates back in.
  EXPECT_EQ(below.ranges()[0], (CodePointRange{0xE000, 0x10FFFF}));
  EXPECT_TRUE(below.contains(0x10FFFF));
  EXPECT_FALSE(below.contains('a'));
}

}  // namespace
}  // namespace varnitel

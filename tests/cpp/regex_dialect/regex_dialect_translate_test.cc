// The translation of ECMA-262 patterns into the engine dialect: kinds and
// texts. What the texts mean on each engine is checked in
// tests/cpp/validator/pattern/validator_pattern_engine_test.cc.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "regex_dialect/translate.h"

namespace varnitel {
namespace {

using Kind = EcmaTranslation::Kind;

std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(RegexDialectTranslate, Table) {
  struct Case {
    std::string pattern;
    Kind kind;
    std::optional<std::string> text;  // the engine text
    bool backtracking = false;
  };
  const std::string space = "\\x{9}-\\x{D} \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
                            "\\x{3000}\\x{FEFF}";
  const std::string digit_space = "[\\x{9}-\\x{D} 0-9\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
                                  "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";
  const std::string not_space = "[^" + space + "]";
  const Case cases[] = {
      {"", Kind::Unchanged, ""},
      {"^abc$", Kind::Unchanged, "^abc$"},
      {"^[a-z]+$", Kind::Unchanged, "^[a-z]+$"},
      {"^[^a-z]*?$", Kind::Unchanged, "^[^a-z]*?$"},
      {"a|b(?:c|d)e", Kind::Unchanged, "a|b(?:c|d)e"},
      {"(?:ab)*x{2,}y{1,3}", Kind::Unchanged, "(?:ab)*x{2,}y{1,3}"},
      {"^é+$", Kind::Unchanged, "^é+$"},
      // Perl classes become explicit ranges, inside classes too, negated
      // ones as complements.
      {"^\\d{3}$", Kind::Rewritten, "^[0-9]{3}$"},
      {"\\d\\d", Kind::Rewritten, "[0-9][0-9]"},
      {"\\w+-\\w+", Kind::Rewritten, "[0-9A-Z_a-z]+-[0-9A-Z_a-z]+"},
      {"[\\d]", Kind::Rewritten, "[0-9]"},
      {"[^\\d]", Kind::Rewritten, "[^0-9]"},
      {"[\\D]", Kind::Rewritten, "[^0-9]"},
      {"[\\d\\s]", Kind::Rewritten, digit_space},
      {"\\s", Kind::Rewritten, "[" + space + "]"},
      {"\\S", Kind::Rewritten, not_space},
      {"[\\s\\S]", Kind::Rewritten, "[\\x{0}-\\x{10FFFF}]"},
      {"[^]", Kind::Rewritten, "[\\x{0}-\\x{10FFFF}]"},
      {"[]", Kind::Rewritten, "[^\\x{0}-\\x{10FFFF}]"},
      {"a.b", Kind::Rewritten, "a[^\\x{A}\\x{D}\\x{2028}\\x{2029}]b"},
      // Escapes resolve to the characters they stand for.
      {"a\\cJb", Kind::Rewritten, "a\\x{A}b"},
      {"a\\cjb", Kind::Rewritten, "a\\x{A}b"},
      {"\\t\\u0041\\u{1F600}\\x2e", Kind::Rewritten, "\\x{9}A\xF0\x9F\x98\x80\\."},
      {"[\\]\\[\\^\\-\\\\]", Kind::Rewritten, "[\\-\\[-\\^]"},
      {"\\$\\(\\)\\*\\+\\?\\{\\}\\|\\/", Kind::Rewritten, "\\$\\(\\)\\*\\+\\?\\{\\}\\|/"},
      // Named groups are numbered; look-around and back-references get the
      // same rewrites as any other pattern.
      {"(?<n>a)\\k<n>", Kind::Rewritten, "(a)\\g{1}", true},
      {"(a)\\1", Kind::Rewritten, "(a)\\g{1}", true},
      {"(?=a)\\d", Kind::Rewritten, "(?=a)[0-9]", true},
      {"\\cA(?=x)", Kind::Rewritten, "\\x{1}(?=x)", true},
      {"(?=x)\\cA", Kind::Rewritten, "(?=x)\\x{1}", true},
      {"(?<!\\s)x(?!y)(?<=z)", Kind::Rewritten, "(?<![" + space + "])x(?!y)(?<=z)", true},
      // Grouping that the printed form needs.
      {"(?:a*)*", Kind::Unchanged, "(?:a*)*"},
      {"(?:)+", Kind::Unchanged, "(?:)+"},
      {"(?:a|b)+", Kind::Unchanged, "(?:a|b)+"},
      {"\\u{1F600}+", Kind::Rewritten, "\xF0\x9F\x98\x80+"},
      // A class escape is one set however often it occurs, so the compact
      // form writes it once, as it does a class written as such.
      {"(?=x)" + repeated("\\S", 700), Kind::Rewritten, std::nullopt, true},
      {"(?=x)" + repeated("[\\S]", 700), Kind::Rewritten, std::nullopt, true},
      // Not ECMA-262 (Unicode mode).
      {"\\c1", Kind::Invalid, std::nullopt},
      {"\\c", Kind::Invalid, std::nullopt},
      {"\\c\xC3\xA9", Kind::Invalid, std::nullopt},
      {"\\a", Kind::Invalid, std::nullopt},
      {"x\\ay", Kind::Invalid, std::nullopt},
      {"[\\a]", Kind::Invalid, std::nullopt},
      {"\\q", Kind::Invalid, std::nullopt},
      {"(", Kind::Invalid, std::nullopt},
      {"(?i)abc", Kind::Invalid, std::nullopt},
      {"(?P<name>x)", Kind::Invalid, std::nullopt},
      {"(?#comment)a", Kind::Invalid, std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = translate_ecma_regex(c.pattern);
    EXPECT_EQ(t.kind, c.kind) << c.pattern;
    if (c.text) {
      EXPECT_EQ(t.engine_text(c.pattern), *c.text) << c.pattern;
    }
    if (c.kind != Kind::Invalid) {
      EXPECT_EQ(t.needs_backtracking, c.backtracking) << c.pattern;
    }
    if (c.kind != Kind::Rewritten) {
      EXPECT_TRUE(t.text.empty()) << c.pattern;
    }
  }
}

TEST(RegexDialectTranslate, LenientSyntax) {
  struct Case {
    const char* pattern;
    const char* text;  // in the lenient syntax; Unicode mode refuses them all
  };
  const Case cases[] = {
      {"^\\d{3}\\-\\d{4}$", "^[0-9]{3}-[0-9]{4}$"},
      {"^[a-z\\_]+$", "^[_a-z]+$"},
      {"^\\#\\@\\ x$", "^#@ x$"},
      {"a]b}c{", "a\\]b\\}c\\{"},
      {"^[\\w-.]+$", "^[\\-.0-9A-Z_a-z]+$"},
      {"^[\\d-x]$", "^[\\-0-9x]$"},
  };
  for (const auto& c : cases) {
    auto t = translate_ecma_regex(c.pattern, RegexSyntax::Lenient);
    EXPECT_EQ(t.kind, Kind::Rewritten) << c.pattern;
    EXPECT_EQ(t.engine_text(c.pattern), c.text) << c.pattern;
    EXPECT_EQ(translate_ecma_regex(c.pattern).kind, Kind::Invalid) << c.pattern;
    EXPECT_FALSE(is_ecma_regex(c.pattern)) << c.pattern;
    EXPECT_TRUE(is_ecma_regex(c.pattern, RegexSyntax::Lenient)) << c.pattern;
  }
  EXPECT_EQ(translate_ecma_regex("^\\p{Lu}$", RegexSyntax::Lenient).text, translate_ecma_regex("^\\p{Lu}$").text);
}

TEST(RegexDialectTranslate, SizeIsBounded) {
  // Each \p{L} is some 10 KB of ranges. A hundred of them stay plain; ten
  // thousand would be 100 MB, so only the compact form is written (the
  // class once, a call per occurrence), for the backtracking engine alone.
  auto hundred = translate_ecma_regex(repeated("\\p{L}", 100));
  ASSERT_EQ(hundred.kind, Kind::Rewritten);
  EXPECT_GT(hundred.text.size(), 900'000u);
  EXPECT_FALSE(hundred.needs_backtracking);
  EXPECT_LT(hundred.backtracking_text.size(), 20'000u);
  EXPECT_FALSE(hundred.over_backtracking_capacity);

  auto many = translate_ecma_regex(repeated("\\p{L}", 10'000));
  ASSERT_EQ(many.kind, Kind::Rewritten);
  EXPECT_TRUE(many.needs_backtracking);
  EXPECT_TRUE(many.text.starts_with("(?1)(?1)"));
  EXPECT_LT(many.text.size(), 60'000u);
  EXPECT_TRUE(many.backtracking_text.empty());

  // Twice as many: within the bounds, or refused.
  auto more = translate_ecma_regex(repeated("\\p{L}", 20'000));
  if (more.kind != Kind::TooLarge) {
    ASSERT_EQ(more.kind, Kind::Rewritten);
    EXPECT_LT(more.text.size(), 120'000u);
    EXPECT_FALSE(more.over_backtracking_capacity);
  }

  // Past every engine's capacity: refused, never written out in full.
  for (std::string_view unit : {"\\p{L}", "[\\p{L}]"}) {
    auto too_many = translate_ecma_regex(repeated(unit, 40'000));
    EXPECT_EQ(too_many.kind, Kind::TooLarge) << unit;
    EXPECT_TRUE(too_many.text.empty() && too_many.backtracking_text.empty()) << unit;
    EXPECT_TRUE(is_ecma_regex(repeated(unit, 40'000))) << unit;
  }
  // Distinct large classes cannot be shared: past PCRE2's capacity the
  // pattern is left to RE2, or refused when it needs backtracking.
  std::string distinct;
  for (char c = 'a'; c <= 'z'; ++c) distinct += std::string("[\\p{L}") + "\\u{1F60" + std::string(1, c % 10 + '0') + "}" + c + "]";
  auto wide = translate_ecma_regex(distinct);
  ASSERT_EQ(wide.kind, Kind::Rewritten);
  EXPECT_TRUE(wide.over_backtracking_capacity);
  EXPECT_FALSE(wide.needs_backtracking);
  EXPECT_EQ(translate_ecma_regex("(?=a)" + distinct).kind, Kind::TooLarge);
  // A count PCRE2 refuses, where only PCRE2 could run it.
  EXPECT_EQ(translate_ecma_regex("a{70000}").kind, Kind::TooLarge);

  // Distinct classes holding \p{L} build a set each: past what the text
  // limit could hold the parser builds no more of them and the translation
  // is refused, while the check, which builds none, accepts the pattern.
  // A syntax error past that point still makes it no pattern at all.
  std::string classes;
  for (char32_t c = 0x10000; c < 0x10000 + 4'000; ++c) {
    char unit[32];
    std::snprintf(unit, sizeof unit, "[\\p{L}\\u{%X}]", static_cast<unsigned>(c));
    classes += unit;
  }
  for (const auto& [pattern, kind] : {std::pair{classes, Kind::TooLarge}, std::pair{classes + "(", Kind::Invalid},
                                      std::pair{"(?=a)" + classes + "\\1", Kind::Invalid}}) {
    auto refused = translate_ecma_regex(pattern);
    EXPECT_EQ(refused.kind, kind);
    EXPECT_TRUE(refused.text.empty() && refused.backtracking_text.empty());
    EXPECT_EQ(is_ecma_regex(pattern), kind == Kind::TooLarge);
  }
}

TEST(RegexDialectTranslate, CompactForm) {
  // Counted repetitions of groups are copied by PCRE2: their bodies become
  // called groups; captures become plain groups. Back-references need
  // their groups, so such a pattern keeps only the plain form.
  std::string body = "(x" + repeated("\\p{L}", 2) + ")";
  auto counted = translate_ecma_regex("^" + body + "{900}$");
  ASSERT_EQ(counted.kind, Kind::Rewritten);
  EXPECT_TRUE(counted.backtracking_text.starts_with("^(?1){900}$(?(DEFINE)(x(?2)(?2))("));
  EXPECT_FALSE(counted.over_backtracking_capacity);
  auto referenced = translate_ecma_regex("^" + body + "{900}\\1$");
  EXPECT_EQ(referenced.kind, Kind::TooLarge);
  // Small patterns need no compact form.
  EXPECT_TRUE(translate_ecma_regex("^(ab){900}\\p{L}$").backtracking_text.empty());
}

TEST(RegexDialectTranslate, AutomatonThatMayThrash) {
  // Positions entered at offsets that are not fixed, counted repetitions
  // written out: more than 10 mark the pattern.
  struct Case {
    const char* pattern;
    bool may_thrash;
  };
  const Case cases[] = {
      {"a.{20}c", true},   // nothing anchors the start: 22 positions
      {"a.{8}c", false},   // 10
      {"a.{9}c", true},
      {"^\\S+@\\S+\\.\\S{2,20}$", true},  // after "\\S+" offsets vary
      {"^\\S+@\\S+\\.\\S{2,4}$", false},
      // After "^", items of one width keep each offset to one position.
      {"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$", false},
      {"^\\S{2,200}$", false},
      {"^(?:ab|cd)\\d{20}$", false},
      {"^(?:ab|c)\\d{20}$", true},      // branches of two widths
      {"^a?\\d{20}$", true},
      {"^(?:a\\d{3}){5}$", false},
      {"^(?:a\\d{1,3}){5}$", true},     // a body of no one width: every pass counts
      {"^\\d+(?:x\\d){5}$", false},    // 10 after the first repetition
      {"^\\d+(?:x\\d){6}$", true},
      {"(?:^|,)\\d{20}", true},          // one branch not anchored
      {"^a.{20}|^b", false},             // both anchored
      {"x^.{20}", false},                // "^" fixes the offset wherever it stands
      {"abcdefghijk", true},             // literal characters count too
      {"^(a)\\1.{20}$", true},          // a back-reference has no one width
  };
  for (const auto& c : cases) {
    auto t = translate_ecma_regex(c.pattern);
    EXPECT_EQ(t.automaton_may_thrash, c.may_thrash) << c.pattern;
    // The automaton that counts its work comes with the mark, where RE2
    // could run the pattern.
    EXPECT_EQ(t.automaton != nullptr, c.may_thrash && !t.needs_backtracking) << c.pattern;
  }
}

TEST(RegexDialectTranslate, ReferencesTheEnginesReadOtherwise) {
  // ECMA-262 clears the captures of a repeated group at each repetition;
  // the engines keep the last. Where a reference could see the difference
  // the pattern is Unsupported (node's verdicts, which PCRE2 would not
  // give, in the comments); where it cannot, it is translated.
  struct Case {
    const char* pattern;
    bool unsupported;
  };
  const Case cases[] = {
      {"^(a\\1?){4}$", true},         // "aaaaaaaaaa": node false, PCRE2 true
      {"^(?:(a)|b)+\\1$", true},       // "ab": true / false; "aba": false / true
      {"^(?:(\\d)|x)*\\1$", true},     // "1x": true / false
      {"^(?:\\1(a))*$", true},          // "aa": true / false
      {"^(?:(?:(a)|b)c)+\\1$", true},   // "acbc": true / false
      {"^(?:(a)|\\1b)+$", true},        // another branch of the repetition
      {"^(?:(?:(a)|b)+c)*\\1$", true},  // skipped below an inner repetition
      {"(?<=(a))\\1", false},
      {"(?<=\\1(a))b", true},           // "ab": node false (right to left: (a) first)
      // Inside a look-ahead the first way through is the capture: ECMA-262
      // passes over an optional round that matches nothing, PCRE2 stops there.
      {"^(?=((?:|a)*))\\1$", true},       // "a": node true, PCRE2 false
      {"^(?=((.*?)*))\\1$", true},        // "b": true / false
      {"^(?=((?:|a)+))\\1$", true},
      {"^(?=(?:|a)?(b*))\\1", true},      // "ab": the capture starts where the round stopped
      // Where the engines happen to agree the rule refuses all the same: it
      // does not look at the order of the ways through the round.
      {"(?=((?:|a)*))\\1b", true},
      {"^(?=((?:a|)*))\\1$", true},
      {"^(?=(a*))\\1$", false},
      {"^(?=((?:|a){2}))\\1$", false},    // no optional round
      {"^(?=(?:|a)*)(b)\\1$", false},     // the capture is outside the look-ahead
      {"^(?=((?:|a)*)\\1$)", false},       // the reference is inside it
      // A capture made in a look-around during a round that matches nothing:
      // ECMA-262 drops the round and the capture, PCRE2 keeps both.
      {"^(?:(?=(a)))?\\1$", true},          // "a": node false, PCRE2 true
      {"^(?:(?=(a)))??\\1$", true},
      {"^(?:(?=(a))|b)?\\1$", true},
      {"^a(?:(?<=(a))){0,1}\\1$", true},   // "aa": false / true
      {"^(?:(a|))?\\1$", false},           // an empty capture reads as nothing does
      {"^(?=(a?))\\1$", false},
      // A look-behind's rounds run right to left in ECMA-262.
      {"(?<=(.){2})\\1", true},             // "aba": node true, PCRE2 false
      {"^..(?<=(a|b){2})\\1$", true},
      {"(?<=(.).)\\1", false},
      {"^(?!.*(.)\\1)[a-z]+$", false},
      // Every repetition sets the capture before the reference reads it.
      {"^(a)+\\1$", false},
      {"^(?:(a)b)*\\1$", false},
      {"^(?:(a)\\1)+$", false},
      {"^(?:x|(a)\\1)+$", false},
      {"^(?:(a)+|b)\\1$", false},
      {"^(?:(a)|b)?\\1$", false},        // no repetition
      {"^(?:(a)|b)\\1$", false},
      {"^\\1(a)$", false},
      {"(a\\1)", false},
      {"^(?<q>['\"]).*\\k<q>$", false},
  };
  for (const auto& c : cases) {
    auto t = translate_ecma_regex(c.pattern);
    EXPECT_EQ(t.kind == Kind::Unsupported, c.unsupported) << c.pattern;
    EXPECT_EQ(t.is_valid(), !c.unsupported) << c.pattern;
    EXPECT_TRUE(is_ecma_regex(c.pattern)) << c.pattern;  // still a pattern to the "regex" format
  }
}

TEST(RegexDialectTranslate, NotWordBoundaryBeforeTheFirstCharacter) {
  // RE2 would start a search inside a UTF-8 sequence, where \B holds, so
  // such a pattern is left to PCRE2; after a character or "^" RE2 reads it
  // as ECMA-262 does.
  struct Case {
    const char* pattern;
    bool backtracking;
  };
  const Case cases[] = {
      {"\\B", true}, {"\\Bfoo", true}, {"(?:)+\\B", true}, {"\\p{L}?\\B", true}, {"x|\\B", true},
      {"a\\B", false}, {"^\\B", false}, {"\\b", false}, {"\\w+\\Bx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(translate_ecma_regex(c.pattern).needs_backtracking, c.backtracking) << c.pattern;
}

TEST(RegexDialectTranslate, NestingLimit) {
  auto nested = [](std::size_t depth) { return std::string(depth, '(') + "a" + std::string(depth, ')'); };
  EXPECT_TRUE(translate_ecma_regex(nested(250)).is_valid());
  EXPECT_FALSE(translate_ecma_regex(nested(251)).is_valid());
  // Repetitions of groups need no extra grouping in the printed form, so the
  // text stays as deep as the pattern.
  std::string repeated;
  for (int i = 0; i < 125; ++i) repeated += "(?:x";
  repeated += "a";
  for (int i = 0; i < 125; ++i) repeated += ")*";
  EXPECT_EQ(translate_ecma_regex(repeated).kind, Kind::Unchanged);
}

}  // namespace
}  // namespace varnitel

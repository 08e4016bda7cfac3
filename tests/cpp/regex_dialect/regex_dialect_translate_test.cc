// The translation of ECMA-262 patterns into the engine dialect: kinds and
// texts. What the texts mean on each engine is checked in
// tests/cpp/validator/validator_pattern_engine_test.cc.

#include <gtest/gtest.h>

#include <optional>

#include "regex_dialect/translate.h"

namespace varnitel {
namespace {

using Kind = EcmaTranslation::Kind;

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

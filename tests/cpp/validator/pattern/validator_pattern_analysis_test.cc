// Literal pattern analysis, the ECMA-262 whitespace test and the matchers of
// the pattern lists.

#include <gtest/gtest.h>

#include <optional>

#include "validator/pattern/cache.h"
#include "support/utf8.h"
#include "validator/pattern/matcher.h"

namespace varnitel {
namespace {

using Strings = std::vector<std::string>;

// Checks the shortcut that recognises patterns a plain string test can answer, such as a prefix,
// an exact text or a set of alternatives. analyse_pattern yields a kind or nothing, and a
// PatternMatcher is built either from that kind or from a compiled pattern. The tests run both on
// the same subjects, because the shortcut must never change an answer. The last test covers a
// search that the engine gives up on.
TEST(ValidatorPatternAnalysis, Kinds) {
  struct Case {
    const char* pattern;
    std::optional<PatternKind> kind;
  };
  // No kind does not mean an invalid pattern, only one that needs an engine: "abc" is valid but
  // unanchored. An escaped point is literal, so "^a\.b$" is the exact text a.b, while the bare
  // point in "^a.b$" is a wildcard and gives none.
  const Case cases[] = {
      {"^\\S*$", PatternKind::no_whitespace()},
      {"^\\S+$", std::nullopt},
      {"", std::nullopt},
      {"^", PatternKind::prefix("")},
      {"^$", PatternKind::exact("")},
      {"^x-", PatternKind::prefix("x-")},
      {"^x-.*", std::nullopt},
      {"^a/b_c-9", PatternKind::prefix("a/b_c-9")},
      {"^id$", PatternKind::exact("id")},
      {"^a\\.b$", PatternKind::exact("a.b")},
      {"^a.b$", std::nullopt},
      {"^a\\\\b", std::nullopt},
      {"^\\$ref", PatternKind::prefix("$ref")},
      {"^\\-\\/\\_\\$$", PatternKind::exact("-/_$")},
      {"^a$b", std::nullopt},
      {"^a$$", std::nullopt},
      {"^a\\", std::nullopt},
      {"^a\\d", std::nullopt},
      {"^a b", std::nullopt},
      {"abc", std::nullopt},
      {"(a|b)", std::nullopt},
      {"^(get|put)$", PatternKind::literal_set({"get", "put"})},
      {"^(a|)$", PatternKind::literal_set({"a", ""})},
      {"^(|a||a)$", PatternKind::literal_set({"", "a", "", "a"})},
      {"^()$", PatternKind::literal_set({""})},
      {"^(a\\.b|c)$", PatternKind::literal_set({"a.b", "c"})},
      {"^(a|b.c)$", std::nullopt},
      {"^((a))$", std::nullopt},
      {"^(a|b)c$", std::nullopt},
      {"^(a\\|b)$", std::nullopt},
      {"^(a$|b)$", std::nullopt},
      {"^\xC3\xA9", std::nullopt},
      {"^(\xC3\xA9)$", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(analyse_pattern(c.pattern), c.kind) << c.pattern;
}

TEST(ValidatorPatternAnalysis, EcmaWhitespace) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,   0x1680, 0x2000,
                             0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009,
                             0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  // Mostly the direct neighbours of the spaces above, to catch a range that is one too wide.
  // U+0085 is white space to Unicode but not to ECMA-262.
  const char32_t others[] = {0x08, 0x0E, 0x1F, 0x21, 0x85, 0x9F, 0xA1, 0x167F, 0x1681, 0x180E,
                             0x1FFF, 0x200B, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E, 0x2060, 0x2FFF,
                             0x3001, 0xFEFE, 0xFF00, 0x1F600};
  // Letters on both sides put the character inside the text, so the scan has to find it past the
  // first byte.
  auto utf8 = [](char32_t c) {
    std::string out = "a";
    utf8_append(out, c);
    return out + "b";
  };
  // The cast prints the code point as a number, as a char32_t cannot be streamed to a narrow
  // stream.
  for (char32_t c : spaces) EXPECT_TRUE(contains_ecma_whitespace(utf8(c))) << std::hex << unsigned(c);
  for (char32_t c : others) EXPECT_FALSE(contains_ecma_whitespace(utf8(c))) << std::hex << unsigned(c);
  EXPECT_FALSE(contains_ecma_whitespace(""));
}

TEST(ValidatorPatternAnalysis, LiteralMatchers) {
  struct Case {
    const char* pattern;
    Strings matching;
    Strings not_matching;
  };
  // Subjects ending in a newline matter: "$" must match only at the very end, not before a final
  // newline as some engines allow by default.
  const Case cases[] = {
      {"^", {"", "anything"}, {}},
      {"^$", {""}, {"a", "\n"}},
      {"^x-", {"x-", "x-rate"}, {"x", "y-x-", "X-"}},
      {"^a\\.b$", {"a.b"}, {"a.bc", "axb"}},
      {"^(get|put)$", {"get", "put"}, {"GET", "ge", "gets", ""}},
      {"^(a|)$", {"a", ""}, {"b"}},
      {"^\\S*$", {"", "abc"}, {"a b", "a\u3000b", "\u00A0", "\uFEFF", "a\n"}},
  };
  for (const auto& c : cases) {
    auto kind = analyse_pattern(c.pattern);
    ASSERT_TRUE(kind) << c.pattern;
    PatternMatcher literal(*kind);
    ASSERT_NE(literal.literal(), nullptr);
    // A copy shares the payload.
    PatternMatcher copy = literal;
    EXPECT_EQ(copy.literal(), literal.literal());
    // The same pattern through an engine gives the same answers.
    PatternMatcher compiled(compile_ecma_pattern(c.pattern));
    // Makes sure the answers compared below come from an engine.
    ASSERT_TRUE(compiled.compiled()) << c.pattern;
    for (const auto& s : c.matching) {
      EXPECT_TRUE(literal.is_match(s)) << c.pattern << " on " << s;
      EXPECT_TRUE(compiled.is_match(s)) << c.pattern << " on " << s;
    }
    for (const auto& s : c.not_matching) {
      EXPECT_FALSE(literal.is_match(s)) << c.pattern << " on " << s;
      EXPECT_FALSE(compiled.is_match(s)) << c.pattern << " on " << s;
    }
  }
}

TEST(ValidatorPatternAnalysis, EngineErrorIsNoMatch) {
  // The low limit makes the search give up quickly, and the look-ahead in the pattern keeps it on
  // the backtracking engine, which is the one that has this limit.
  PatternEngine strict{PatternEngine::Backtracking{.backtrack_limit = 1000}};
  PatternMatcher matcher(compile_ecma_pattern("^(?=a)(a+)+$", strict));
  // Thirty "a" can be divided among the nested repeats in 2^29 ways, and the final "b" makes each
  // of them fail.
  std::string name = std::string(30, 'a') + "b";
  // Establishes that the search ends in an error, so the false below is not an ordinary mismatch.
  // A caller that must tell the two apart needs search, since is_match reports both as false.
  ASSERT_FALSE(matcher.compiled()->search(name).has_value());
  EXPECT_FALSE(matcher.is_match(name));
  // The failure belongs to that one subject; the same matcher still answers the next.
  EXPECT_TRUE(matcher.is_match("aaa"));
}

}  // namespace
}  // namespace varnitel

// The per-compilation pattern cache: one translation and one compilation per
// distinct text and engine setting, shared by every user; invalid and
// refused patterns leave nothing behind.

#include <gtest/gtest.h>

#include "validator/pattern/cache.h"

namespace varnitel {
namespace {

const PatternEngine kDefault{};
const PatternEngine kLinear{PatternEngine::Linear{}};

TEST(ValidatorPatternCache, SameTextSharesOneCompilation) {
  PatternCache cache;
  auto first = compile_pattern(cache, "^\\d+-x$", kDefault);
  auto second = compile_pattern(cache, "^\\d+-x$", kDefault);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(cache.size(), 1u);
  auto translation = translate_pattern_cached(cache, "^\\d+-x$");
  ASSERT_TRUE(translation);
  EXPECT_EQ(translation, translate_pattern_cached(cache, "^\\d+-x$"));
  EXPECT_EQ(translation->text, "^[0-9]+-x$");
  EXPECT_FALSE(translation->needs_backtracking);
  EXPECT_TRUE(first->is_match("12-x"));
}

TEST(ValidatorPatternCache, TextsWithTheSameTranslationAreKeptApart) {
  PatternCache cache;
  auto digit = compile_pattern(cache, "\\d", kDefault);
  auto range = compile_pattern(cache, "[0-9]", kDefault);
  ASSERT_TRUE(digit && range);
  EXPECT_NE(digit, range);
  EXPECT_EQ(cache.size(), 2u);
  // An unchanged pattern keeps its own text as its translation.
  EXPECT_EQ(translate_pattern_cached(cache, "[0-9]")->text, "[0-9]");
}

TEST(ValidatorPatternCache, InvalidAndRefusedPatternsLeaveNoTrace) {
  PatternCache cache;
  EXPECT_FALSE(compile_pattern(cache, "(", kDefault));
  EXPECT_FALSE(compile_pattern(cache, "(", kDefault));
  EXPECT_FALSE(translate_pattern_cached(cache, "("));
  EXPECT_EQ(cache.size(), 0u);
  // Valid but refused by the engines: the translation stays, no pattern.
  EXPECT_FALSE(compile_pattern(cache, "a{70000}", kDefault));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_FALSE(compile_pattern(cache, "a{70000}", kDefault));
}

TEST(ValidatorPatternCache, EngineSettings) {
  PatternCache cache;
  for (const char* pattern : {"(?=x)a", "(a)\\1"}) {
    auto by_default = compile_pattern(cache, pattern, kDefault);
    ASSERT_TRUE(by_default) << pattern;
    EXPECT_EQ(by_default->engine(), RegexEngineKind::Backtracking);
    EXPECT_FALSE(compile_pattern(cache, pattern, kLinear)) << pattern;
    EXPECT_FALSE(compile_regex_pattern(cache, pattern, kDefault)) << pattern;
  }
  // Each setting has its own slot, compiled with that setting's limits; a
  // setting of the other variant contributes nothing.
  auto linear = compile_regex_pattern(cache, "^[a-z]+$", kDefault);
  auto backtracking = compile_backtracking_pattern(cache, "^[a-z]+$", kLinear);
  ASSERT_TRUE(linear && backtracking);
  EXPECT_NE(linear, backtracking);
  EXPECT_EQ(compile_pattern(cache, "^[a-z]+$", kLinear), linear);
  EXPECT_EQ(compile_pattern(cache, "^[a-z]+$", kDefault), backtracking);

  PatternCache small;
  EXPECT_FALSE(compile_pattern(small, "^[a-z]+$", PatternEngine{PatternEngine::Linear{.size_limit = 100}}));
  EXPECT_TRUE(compile_backtracking_pattern(small, "^[a-z]+$", PatternEngine{PatternEngine::Linear{.size_limit = 100}}));
}

TEST(ValidatorPatternCache, CompiledPatternsOutliveTheCache) {
  SharedPattern kept;
  {
    PatternCache cache;
    kept = compile_pattern(cache, "^(?<=)a(?!b)", kDefault);
  }
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->is_match("ac"));
  EXPECT_FALSE(kept->is_match("ab"));
}

}  // namespace
}  // namespace varnitel

// The readers of a pattern's tree on threads with small stacks: the
// deepest pattern the parser takes translates alike on any thread.

#include <gtest/gtest.h>

#include <string>

#include "../support/small_stack.h"
#include "regex_dialect/parse.h"
#include "regex_dialect/translate.h"

namespace varnitel {
namespace {

TEST(RegexSmallStacks, TheDeepestPatternTranslatesAlike) {
  // Some 36 KiB of the translation's frames (-O2); the second builds the
  // automaton that counts its work as deep.
  std::string referenced = "(?<n>x)";
  for (int i = 0; i < 124; ++i) referenced += "(?:a|";
  referenced += "\\k<n>";
  for (int i = 0; i < 124; ++i) referenced += ")*";
  std::string counted = std::string(247, '(') + "a.{20}c" + std::string(247, ')');
  for (const std::string& pattern : {referenced, counted}) {
    EcmaTranslation expected = translate_ecma_regex(pattern);
    ASSERT_TRUE(expected.is_valid());
    testing::run_on_stack(40, [&] {
      EcmaTranslation translated = translate_ecma_regex(pattern);
      ASSERT_TRUE(translated.is_valid());
      EXPECT_EQ(translated.text, expected.text);
      EXPECT_EQ(translated.automaton != nullptr, expected.automaton != nullptr);
      EXPECT_TRUE(parse_ecma_regex(pattern));
    });
  }
  EXPECT_TRUE(translate_ecma_regex(counted).automaton);
}

}  // namespace
}  // namespace varnitel

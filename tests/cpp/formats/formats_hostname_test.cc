#include <gtest/gtest.h>

#include <string>

#include "formats_cases.h"
#include "validator/formats/checkers.h"

namespace varnitel {
namespace {

using testing::expect_cases;

std::string labels(int count, int size, char fill = 'a') {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "." : "") + std::string(size, fill);
  return out;
}

TEST(FormatsHostname, Draft4Rules) {
  std::string name253 = labels(4, 62) + ".a";  // 4 * 62 + 3 dots + 2 = 253
  ASSERT_EQ(name253.size(), 253u);
  expect_cases(check_hostname_draft4, {
      {"a1-b.c2", true}, {"abc", true}, {"123", true}, {"ab--cd", true}, {"xn--zz", true},
      {labels(1, 63), true}, {name253, true}, {name253 + "a", false}, {labels(1, 64), false},
      {"a1.b2.", false}, {".a1", false}, {"a..b", false}, {"-a.b", false}, {"a-.b", false},
      {"a_b.c", false}, {"", false}, {".", false}, {"a b", false}, {"bücher", false},
  });
}

TEST(FormatsHostname, Draft7RulesForALabels) {
  expect_cases(check_hostname, {
      {"a1-b.c2", true}, {"xn--bcher-kva", true}, {"xn--bcher-kva.example", true}, {"a--b", true},
      {"xn--ll-0ea", true},  // l·l
      {"ab--cd", false}, {"XN--bcher-kva", false}, {"Xn--bcher-kva", false}, {"xn--", false},
      {"xn---abc", false}, {"xn--ls8h", false},  // a symbol (So)
      {"xn--X", false}, {"xn--al-0ea", false},   // a·l
      {"xn--zz", false},                          // digits that run out
      {"xn--99999999999", false},                 // 32-bit overflow
      {"xn--hello-zed", false},                   // a leading combining mark
      {"a.xn--bcher-kva.-b", false},
      // The decoded labels meet the joining and Bidi rules too.
      {"xn--ngba5hb2804a", true}, {"xn--ab-j1t", false},                       // a\u200Cb
      {"xn--4db.example", true}, {"0a.xn--4db", false}, {"xn--0ca24w", false},  // \u05D0; \u00E0\u05D0
  });
}

TEST(FormatsLabelContext, ContextRules) {
  expect_cases(check_label_context, {
      {"", true}, {"abc", true},
      {"l\u00B7l", true}, {"a\u00B7l", false}, {"l\u00B7", false}, {"\u00B7l", false},
      {"\u0375\u03B1", true}, {"\u0375a", false}, {"\u03B1\u0375", false},
      {"\u05D0\u05F3", true}, {"\u05F3\u05D0", false}, {"a\u05F4", false},
      {"\u0915\u094D\u200D\u0937", true}, {"\u0915\u200D\u0937", false}, {"\u200D", false},
      {"\u0301a", false}, {"\u0903a", false}, {"\u0488a", false},
      {"\u0628\u0660\u06F0", false}, {"\u0628\u0660", true}, {"\u06F0\u06F1", true},
      {"\u30FB\u30A1", true}, {"\u30FB\u4E08", true}, {"\u30FB\u3041", true}, {"\u30FB", false},
      {"abc\u30FB", false},
      {"\u0640", false}, {"\u07FA", false}, {"\u302E", false}, {"\u3031", false}, {"\u303B", false},
      {"\u06FD\u06FE\u0F0B\u3007", true}, {"\u00DF\u03C2", true},
      {"a\u2665", false}, {"a\u00A0", false}, {"A\u00C9", true},  // Lu is allowed
      {"\xC3", false},  // not UTF-8
  });
}

// The rules that read Unicode properties: joining types, combining classes
// and scripts, not code point ranges.
TEST(FormatsLabelContext, RulesReadUnicodeProperties) {
  expect_cases(check_label_context, {
      // ZERO WIDTH NON-JOINER: after a virama, or joining on both sides.
      {"\u0915\u094D\u200C\u0937", true},
      {"\u0628\u064A\u200C\u0628\u064A", true},  // dual-joining on both sides
      {"\u0628\u064B\u200C\u064B\u0627", true},  // transparent marks skipped, right-joining after
      {"a\u200Cb", false}, {"\u200C", false}, {"\u200C\u0628", false}, {"\u0628\u200C", false},
      {"\u0627\u200C\u0628", false},                // right-joining before
      {"\u0628\u200C\u200C\u0628", false},         // a non-joiner does not join
      {"\u0915\u094D\u200C\u0937x\u200Cy", false},  // every occurrence
      // ZERO WIDTH JOINER: a virama is combining class 9.
      {"\u0D15\u0D3B\u200D\u0D37", true}, {"\uA98F\uA9C0\u200D", true},
      // GREEK KERAIA: the script of the next character, not its block.
      {"\u0375\u1F00", true}, {"\u0375\u03E3", false},
      // KATAKANA MIDDLE DOT: a Hiragana, Katakana or Han character anywhere.
      {"\u30FB\u3400", true}, {"\u3007\u30FB", true}, {"\u30FB\u30FC", false}, {"\u30FB\u30FB", false},
      // The Japanese blocks get the category rule like any other.
      {"\u30A0\u30A1", false}, {"\u3041\u309B", false},
  });
}

// One row a rule and side: a name is held to the rule only when it has a
// right-to-left character.
TEST(FormatsBidiRule, Rules) {
  expect_cases(check_bidi_rule, {
      {"", true}, {"0a.b", true}, {"-", true}, {"\u06F0\u06F1", true},  // no R, AL or AN
      // 1: the first character is L, R or AL, in every label of the name.
      {"\u05D0", true}, {"\u0627", true}, {"a.\u05D0", true},
      {"0\u05D0", false}, {"0a.\u05D0", false}, {"\u05D0.0a", false}, {"\u0660", false},
      {"\u0301\u05D0", false}, {"-a.\u05D0", false},
      // 2: a right-to-left label holds right-to-left and neutral classes.
      {"\u05D0-\u05D1", true}, {"\u05D0\u0660", true}, {"\u05D0 \u05D1", false}, {"\u05D0a", false},
      // 3: and ends in R, AL, EN or AN, then NSM.
      {"\u05D00", true}, {"\u05D0\u0301", true}, {"\u05D0-", false}, {"\u05D0-\u0301", false},
      // 4: EN or AN, not both.
      {"\u05D0\u0660\u0661", true}, {"\u05D00\u0660", false}, {"\u05D0\u06F0\u0660", false},
      // 5: a left-to-right label holds L and neutral classes.
      {"a-0.\u05D0", true}, {"a\u05D0", false}, {"a\u0660", false},
      // 6: and ends in L or EN, then NSM.
      {"a0.\u05D0", true}, {"a\u0301.\u05D0", true}, {"a-.\u05D0", false}, {"a-\u0301.\u05D0", false},
  });
}

TEST(FormatsIdnHostname, MappingAndRules) {
  expect_cases(check_idn_hostname, {
      {"bücher.example", true}, {"BÜCHER.example", true}, {"ｂｕｃｈｅｒ.example", true},
      {"실례.테스트", true}, {"a。b", true}, {"xn--bcher-kva", true}, {"l·l", true},
      {"a_b", false}, {"a b", false}, {"ab--cd", false}, {"-a", false}, {"a-", false},
      {labels(1, 63), true}, {labels(1, 64), false}, {"a..b", false}, {"", false},
      {labels(4, 62) + ".a", true}, {labels(4, 62) + ".ab", false}, {"example.", false}, {"example。", false},
      {"a·l", false}, {"\u302E실례", false}, {"xn--X", false}, {"\xFF", false},
      {"\u0628\u064A\u200C\u0628\u064A", true}, {"x\u200Cy", false},
      {"\u05D0.example", true}, {"0a.\u05D0", false}, {"a\u05D0", false}, {"xn--0ca24w", false},
  });
}

}  // namespace
}  // namespace varnitel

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
  });
}

TEST(FormatsLabelContext, ContextRules) {
  expect_cases(check_label_context, {
      {"", true}, {"abc", true},
      {"l\u00B7l", true}, {"a\u00B7l", false}, {"l\u00B7", false}, {"\u00B7l", false},
      {"\u0375\u03B1", true}, {"\u0375a", false}, {"\u03B1\u0375", false},
      {"\u05D0\u05F3", true}, {"\u05F3\u05D0", false}, {"a\u05F4", false},
      {"\u0915\u094D\u200D\u0937", true}, {"\u0915\u200D\u0937", false}, {"\u200D", false},
      {"a\u200Cb", true}, {"\u200C", true},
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

TEST(FormatsIdnHostname, MappingAndRules) {
  expect_cases(check_idn_hostname, {
      {"bücher.example", true}, {"BÜCHER.example", true}, {"ｂｕｃｈｅｒ.example", true},
      {"실례.테스트", true}, {"a。b", true}, {"xn--bcher-kva", true}, {"l·l", true},
      {"a_b", false}, {"a b", false}, {"ab--cd", false}, {"-a", false}, {"a-", false},
      {labels(1, 63), true}, {labels(1, 64), false}, {"a..b", false}, {"", false},
      {labels(4, 62) + ".a", true}, {labels(4, 62) + ".ab", false}, {"example.", false}, {"example。", false},
      {"a·l", false}, {"\u302E실례", false}, {"xn--X", false}, {"\xFF", false},
  });
}

}  // namespace
}  // namespace varnitel

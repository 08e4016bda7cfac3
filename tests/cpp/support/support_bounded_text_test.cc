#include <gtest/gtest.h>

#include <string>

#include "support/bounded_text.h"

namespace varnitel {
namespace {

TEST(BoundedText, ShortTextsStayWhole) {
  EXPECT_EQ(bounded_text(""), "");
  EXPECT_EQ(bounded_text(std::string(200, 'a')), std::string(200, 'a'));
  // Characters, not bytes: 200 two-byte letters pass whole.
  std::string letters;
  for (int i = 0; i < 200; ++i) letters += "\xC3\xBC";
  EXPECT_EQ(bounded_text(letters), letters);
}

// The cut keeps whole characters (an ill-formed byte counts as one), says
// how much it left out, and texts that differ only past it stay apart.
TEST(BoundedText, LongTextsKeepTheirStartAndADigestOfTheRest) {
  std::string a = "/" + std::string(1 << 20, 'a');
  std::string b = a;
  b.back() = 'b';
  std::string cut_a = bounded_text(a);
  std::string cut_b = bounded_text(b);
  ASSERT_TRUE(cut_a.starts_with("/" + std::string(199, 'a') + "...(" + std::to_string(a.size() - 200) +
                                " more bytes, digest "));
  EXPECT_EQ(cut_a.size(), 200 + 4 + std::to_string(a.size() - 200).size() + 20 + 16 + 1);
  EXPECT_EQ(cut_a.substr(0, cut_a.size() - 17), cut_b.substr(0, cut_b.size() - 17));
  EXPECT_NE(cut_a, cut_b);
  EXPECT_EQ(bounded_text(a), cut_a);  // the same in every call and process

  EXPECT_TRUE(bounded_text("\xC3\xBC\xFF\xC3\xBCzz", 3).starts_with("\xC3\xBC\xFF\xC3\xBC...(2 more bytes, "));
  EXPECT_TRUE(bounded_text("abc\xC3\xBC", 3).starts_with("abc...(2 more bytes, "));
}

}  // namespace
}  // namespace varnitel

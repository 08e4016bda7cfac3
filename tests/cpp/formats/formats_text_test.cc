/*
 * Runs tables of text and expected answer through the checkers for addresses, identifiers,
 * pointers, templates and patterns. Each table goes to expect_cases together with the checker
 * function itself, so no draft or format name is involved. Many rejected rows are one small change
 * away from an accepted one, which shows where each grammar ends. The IPv6 parser is also called
 * directly, to check the groups it produces and not just a yes or no.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats_cases.h"
#include "http/ipv6.h"
#include "validator/formats/checkers.h"

namespace varnitel {
namespace {

using testing::expect_cases;

// A part has no leading zero, so "01" and "000" fail while "0" passes. Digits must be ASCII: the
// last row ends in an Arabic-Indic three. Nothing is trimmed, not even a final newline.
TEST(FormatsIpv4, DottedDecimalOnly) {
  expect_cases(check_ipv4, {
      {"0.0.0.0", true}, {"255.255.255.255", true}, {"192.168.0.1", true}, {"10.0.0.10", true},
      {"256.0.0.1", false}, {"1.2.3", false}, {"1.2.3.4.5", false}, {"01.2.3.4", false},
      {"1.2.3.04", false}, {"1.2.3.4 ", false}, {" 1.2.3.4", false}, {"1.2.3.", false},
      {"0x7f.0.0.1", false}, {"1..2.3", false}, {"1.2.3.4\n", false}, {"", false},
      {"1.2.3.1234", false}, {"000.0.0.0", false}, {"1.2.3.٣", false},
  });
}

TEST(FormatsIpv6, TextForms) {
  expect_cases(check_ipv6, {
      {"::", true}, {"::1", true}, {"1::", true}, {"1:2:3:4:5:6:7:8", true}, {"2001:db8::1", true},
      {"::ffff:1.2.3.4", true}, {"1:2:3:4:5:6:1.2.3.4", true}, {"1:2:3:4:5::1.2.3.4", true},
      {"ABCD:ef01::", true}, {"0000:0:00:000:0:0:0:0", true}, {"1:2:3:4:5:6:7::", true},
      {"::2:3:4:5:6:7:8", true},
      {"1::2::3", false}, {"12345::", false}, {"1:2:3:4:5:6:7:8:9", false}, {"1:2:3:4:5:6:7", false},
      {"[::1]", false}, {"fe80::1%eth0", false}, {":1:2:3:4:5:6:7", false}, {"1:2:3:4:5:6:7:", false},
      {":::", false}, {"1::2:3:4:5:6:7:8", false}, {"1:2:3:4:5:6:7:1.2.3.4", false},
      {"::1.2.3", false}, {"::01.2.3.4", false}, {"::256.1.1.1", false}, {"::g", false}, {"", false},
      {"1:2:3:4:5:6:7:8 ", false}, {"::1.2.3.4:1", false},
  });
}

TEST(FormatsIpv6, PiecesOfTheSharedParser) {
  auto address = parse_ipv6_text("1:2::ffff:1.2.3.4");
  ASSERT_TRUE(address);
  // "::" fills the gap between the two groups on its left and the three on its right with 8 - 5 =
  // 3 zeros. The dotted tail packs two bytes per group: 1.2 is 0x0102 and 3.4 is 0x0304.
  EXPECT_EQ(*address, (std::array<std::uint16_t, 8>{1, 2, 0, 0, 0, 0xffff, 0x0102, 0x0304}));
}

// The row with its first hyphen moved to the end still has 36 characters and four hyphens, so
// hyphen positions must be checked, not just their number. The all-zero UUID is accepted, so no
// version digit is demanded.
TEST(FormatsUuid, HyphenatedHexOnly) {
  expect_cases(check_uuid, {
      {"2eb8aa08-aa98-11ea-b4aa-73b441d16380", true}, {"2EB8AA08-AA98-11EA-B4AA-73B441D16380", true},
      {"00000000-0000-0000-0000-000000000000", true}, {"98d80576-482e-427f-8434-7f86890ab222", true},
      {"2eb8aa08aa9811eab4aa73b441d16380", false}, {"{2eb8aa08-aa98-11ea-b4aa-73b441d16380}", false},
      {"2eb8aa08-aa98-11ea-b4aa-73b441d1638g", false}, {"2eb8aa08-aa98-11ea-b4aa-73b441d1638", false},
      {"2eb8aa08aa98-11ea-b4aa-73b441d16380-", false}, {"2eb8aa08-aa98-11ea-b4aa-73b441d16380 ", false},
  });
}

// The empty text points at the whole document and is valid; any other pointer starts with "/". A
// "~" must be followed by 0 or 1, so "/a~" and "/a~2" fail.
TEST(FormatsJsonPointer, Escapes) {
  expect_cases(check_json_pointer, {
      {"", true}, {"/", true}, {"/a~0b/c~1d", true}, {"/~01", true}, {"//", true}, {"/a/0/ü", true},
      {"a", false}, {"/a~", false}, {"/a~2", false}, {"~0", false}, {"#/a", false},
  });
}

// After a number without leading zeros comes nothing, a single final "#", or a JSON pointer. "0/"
// is 0 followed by the pointer "/", while "1#/a" fails because nothing may follow "#".
TEST(FormatsRelativeJsonPointer, PrefixThenPointerOrHash) {
  expect_cases(check_relative_json_pointer, {
      {"0", true}, {"1/a", true}, {"12#", true}, {"0/", true}, {"3/a~1b", true}, {"120/x", true},
      {"", false}, {"01", false}, {"-1", false}, {"1#/a", false}, {"1a", false}, {"#", false},
      {"+1", false}, {"1/a~", false}, {"0#x", false}, {"/a", false},
  });
}

// A prefix length runs from 1 to 9999. A leading dot is an operator, so "{.a}" passes and "{.}"
// lacks a name; inside a name a dot must stand between characters, so "{a..b}" and "{a.}" fail.
TEST(FormatsUriTemplate, LevelFourSyntax) {
  expect_cases(check_uri_template, {
      {"", true}, {"{var}", true}, {"{+path}/here", true}, {"{;x,y*}", true}, {"{var:30}", true},
      {"{a.b}", true}, {"{var:9999}", true}, {"{%41b}", true}, {"http://x/{#frag}?a=%20&b={?q,r}", true},
      {"{|x}", true}, {"ü{x}", true}, {"{x_1,Y2}", true},
      {"{}", false}, {"{var", false}, {"{var:0}", false}, {"{var:10000}", false}, {"{a..b}", false},
      {"{.}", false}, {"a}b", false}, {"a<b", false}, {"%zz", false}, {"%4", false}, {"{", false},
      {"{+", false}, {"{a.}", false}, {"{.a}", true}, {"{a-b}", false}, {"{a*b}", false}, {"{a,}", false},
      {"a b", false}, {"{%4g}", false}, {"a'b", false},
  });
}

// "a{2,1}" fails because its bounds are reversed, and "\\a" because an escape of an ordinary
// letter without a meaning is refused.
TEST(FormatsRegex, PatternSyntax) {
  expect_cases(check_regex, {
      {"^a+$", true}, {"a(?=b)", true}, {"(a)\\1", true}, {"", true}, {"\\p{L}", true},
      {"(a", false}, {"[a", false}, {"a{2,1}", false}, {"*", false}, {"\\a", false},
  });
}

}  // namespace
}  // namespace varnitel

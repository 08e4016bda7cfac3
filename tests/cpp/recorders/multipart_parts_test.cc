// The multipart reader: framing, padding, closing markers, header limits and
// Content-Disposition pieces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multipart/multipart.h"

namespace varnitel {
namespace {

// "name=body" per part, then "end" or "error N".
std::string read_all(std::string_view body, std::string_view boundary = "b") {
  // One reader serves the whole loop, because its position carries over from call to call.
  MultipartParts parts(body, boundary);
  std::string out;
  // The cap of 100 calls turns a reader that keeps returning parts without reaching an end into a
  // failing "no end" result instead of a hang.
  for (int guard = 0; guard < 100; ++guard) {
    auto part = parts.next_part();
    // The result has two layers: a false outer value is an error, an empty inner value is the
    // normal end. The error has to be tested first, since *part is valid only on success. Parts
    // read earlier stay in the text, as in "a=x error 1".
    if (!part) return out + "error " + std::to_string(static_cast<int>(part.error()));
    if (!*part) return out + "end";
    out += std::string((*part)->name.value_or("?")) + "=" + std::string((*part)->body) + " ";
  }
  return out + "no end";
}

// The numbers after "error" are the integer values of MultipartError, so reordering that enum
// changes the expected strings.
TEST(MultipartParts, Framing) {
  struct Case {
    const char* name;
    std::string body;
    const char* expected;
  };
  // Holds a complete header block with its closing empty line, so a part is "--b\r\n" + a +
  // content.
  const std::string a = "Content-Disposition: form-data; name=a\r\n\r\n";
  // Two pairs differ by little. An empty body is a normal end, while text without a boundary is
  // error 0. An empty line directly after the boundary does not end the headers: without a later
  // empty line the result is error 2, with one the block is accepted as having no disposition,
  // error 5. In "---b" the first dash counts as preamble and the match starts at the second.
  const Case cases[] = {
      {"two parts", "--b\r\n" + a + "1\r\n--b\r\n" + a + "2\r\n--b--\r\n", "a=1 a=2 end"},
      {"preamble skipped", "ignored\r\n--b\r\n" + a + "x\r\n--b--", "a=x end"},
      {"padding after boundary", "--b \t\r\n" + a + "x\r\n--b--", "a=x end"},
      {"other text after boundary", "--bc\r\n" + a + "x\r\n--b--", "error 1"},
      {"single dash close", "--b\r\n" + a + "x\r\n--b-", "a=x error 1"},
      {"unclosed last part", "--b\r\n" + a + "x\r\n--b\r\n" + a + "lost", "a=x error 0"},
      {"no boundary at all", "plain text", "error 0"},
      {"content without CRLF before boundary", "--b\r\n" + a + "x\n--b--", "a=x\n end"},
      {"boundary not at line start", "--b\r\n" + a + "abc--b--", "a=abc end"},
      {"no header lines, no empty line", "--b\r\n\r\nhello\r\n--b--", "error 2"},
      {"no header lines, empty line later", "--b\r\n\r\nhello\r\n\r\n--b--", "error 5"},
      {"no disposition", "--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--", "error 5"},
      {"bad header syntax", "--b\r\nno colon here\r\n\r\nx\r\n--b--", "error 3"},
      {"epilogue never read", "--b\r\n" + a + "x\r\n--b--\r\n--b\r\ngarbage", "a=x end"},
      {"empty body", "", "end"},
      {"triple dash finds second", "---b\r\n" + a + "x\r\n--b--", "a=x end"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.body), c.expected) << c.name;
}

// The disposition line counts towards the limit, so 31 extra lines make 32, which still pass. One
// more gives error 3, the same number as a malformed header line.
TEST(MultipartParts, HeaderLimit) {
  auto part_with = [](int extra) {
    std::string body = "--b\r\nContent-Disposition: form-data; name=a\r\n";
    for (int i = 0; i < extra; ++i) body += "X-H" + std::to_string(i) + ": v\r\n";
    return body + "\r\nx\r\n--b--";
  };
  EXPECT_EQ(read_all(part_with(31)), "a=x end");  // 32 lines
  EXPECT_EQ(read_all(part_with(32)), "error 3");  // 33 lines
}

TEST(MultipartParts, PartFields) {
  std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"a\"; filename=\"f.txt\"\r\n"
      "content-type: text/plain; charset=\xff\r\n\r\nabc\r\n--b--";
  MultipartParts parts(body, "b");
  auto part = parts.next_part();
  // Both layers are checked with ASSERT because the lines below dereference them.
  ASSERT_TRUE(part && *part);
  EXPECT_EQ((*part)->name, "a");
  EXPECT_EQ((*part)->filename, "f.txt");
  // The lone byte 0xff is not valid UTF-8 and comes back as U+FFFD, the three bytes ef bf bd.
  EXPECT_EQ((*part)->content_type, "text/plain; charset=\xef\xbf\xbd");
  EXPECT_EQ((*part)->headers.size(), 2u);
  EXPECT_EQ((*part)->body, "abc");
  // The body ends in "--b--", five bytes, so size() - 5 is its first dash: the CRLF before the
  // boundary is already consumed.
  EXPECT_EQ(parts.position(), body.size() - 5);  // resting on the next "--b"
}

TEST(MultipartParts, ErrorPositions) {
  // The boundary line "--b\r\n" takes five bytes, hence position 5 below. The headers are judged
  // before the content's end is searched for, so the absent closing boundary is not what gets
  // reported.
  std::string body = "--b\r\nX: 1\r\n\r\nno boundary after this";
  MultipartParts parts(body, "b");
  EXPECT_EQ(parts.next_part().error(), MultipartError::MissingDisposition);
  EXPECT_EQ(parts.position(), 5u);  // the start of the header block

  MultipartParts none("nothing", "b");
  EXPECT_EQ(none.next_part().error(), MultipartError::BoundaryNotFound);
  EXPECT_EQ(none.position(), 0u);
}

TEST(MultipartParts, ContentDisposition) {
  struct Case {
    const char* value;
    const char* name;      // "-" for none
    const char* filename;  // "-" for none
    int error;             // -1 for success
  };
  // Parameter names are case-sensitive, so NAME=a yields no name. A semicolon inside quotes does
  // not split, a repeated parameter keeps its last value, and "name=" gives a present but empty
  // name.
  const Case cases[] = {
      {"form-data; name=\"a\"; filename=\"f.txt\"", "a", "f.txt", -1},
      {"form-data; NAME=a", "-", "-", -1},
      {"form-data; name=\"a;b\"", "a", "-", -1},
      {"form-data; name=", "", "-", -1},
      {"form-data; filename*=UTF-8''x.txt", "-", "-", -1},
      {"form-data; name=a; name=b", "b", "-", -1},
      {"\xe2\x80\x83name=\"\"\"q\"\xe2\x80\x83", "q", "-", -1},  // em spaces trimmed, quotes stripped
      {"form-data; name=\xff", "-", "-", 4},
  };
  for (const Case& c : cases) {
    // The wanted header comes second and in upper case, so each row also needs the lookup to skip
    // other headers and ignore case.
    std::vector<MultipartHeader> headers{{"X-Other", "1"}, {"CONTENT-DISPOSITION", c.value}};
    auto parsed = parse_content_disposition(headers);
    if (c.error >= 0) {
      ASSERT_FALSE(parsed) << c.value;
      EXPECT_EQ(static_cast<int>(parsed.error()), c.error) << c.value;
      continue;
    }
    ASSERT_TRUE(parsed) << c.value;
    EXPECT_EQ(parsed->first.value_or("-"), std::string_view(c.name)) << c.value;
    EXPECT_EQ(parsed->second.value_or("-"), std::string_view(c.filename)) << c.value;
  }
  EXPECT_EQ(parse_content_disposition({}).error(), MultipartError::MissingDisposition);
}

TEST(MultipartParts, TrimHelpers) {
  // Quotes are stripped from both ends until none is left there; the next check shows that one
  // inside the text stays.
  EXPECT_EQ(trim_quotes("\"\"\""), "");
  EXPECT_EQ(trim_quotes("\"a\"b\""), "a\"b");
  EXPECT_EQ(trim_white_space(" \t\xc2\xa0x y\xe3\x80\x80"), "x y");
  EXPECT_EQ(trim_white_space("\xff "), "\xff");  // invalid bytes stop the trimming
}

// A body of dashes against a long boundary of dashes stays linear.
TEST(MultipartParts, PathologicalBoundaryIsFast) {
  // The body has no 'x', so the boundary cannot match, yet thousands of dashes agree at nearly
  // every offset. Comparing afresh at each offset would cost about 2^20 * 4000, over four billion
  // byte comparisons.
  std::string body(1 << 20, '-');
  std::string boundary(4000, '-');
  boundary += 'x';
  EXPECT_EQ(read_all(body, boundary), "error 0");
}

}  // namespace
}  // namespace varnitel

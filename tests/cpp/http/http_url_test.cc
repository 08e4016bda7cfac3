/*
 * Exercises URL parsing mostly through tables of input, optional base and expected result, where
 * the result is either the serialised URL or the error message. One helper parses a row, and
 * another compares the outcome and parses every successful one again to show that it is already in
 * its final form. Later tests look at single components, compare the short path for plain http
 * URLs with the full parser, and check the plain-path test used for routing. The decoding helpers
 * for percent escapes and form data come last.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/url.h"

namespace varnitel {
namespace {

using namespace std::string_literals;

// The input is a std::string so that it can hold NUL bytes. The base and href are C strings and
// end at the first NUL.
struct Case {
  std::string input;
  const char* base;  // nullptr: no base
  const char* href;  // or, for a failure, the error message
};

std::string describe(const Case& c) {
  return "input: " + c.input + (c.base ? " base: "s + c.base : ""s);
}

// Parses the base, then the input against it. The result is either the
// href or "error: <message>".
std::string outcome(const Case& c) {
  // Filled only when the row has a base. The parser receives its address in that case and nullptr
  // otherwise, so an unused Url never acts as a base.
  Url base;
  if (c.base != nullptr) {
    auto parsed = parse_url(c.base);
    // A base that does not parse gives a text that no row expects, so a mistyped base shows up as
    // a mismatch instead of a pass.
    if (!parsed) return "bad base: " + parsed.error().message;
    base = *parsed;
  }
  auto url = parse_url(c.input, c.base ? &base : nullptr);
  if (!url) return "error: " + url.error().message;
  return url->serialize();
}

// A wrong result is recorded and the loop goes on. A result that cannot be parsed again ends this
// table, because ASSERT returns from the helper, though the calling test continues.
void check_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string got = outcome(c);
    EXPECT_EQ(got, c.href) << describe(c);
    // Whatever parses serialises to a text that parses to itself.
    if (!got.starts_with("error: ")) {
      // No base is given here, since a serialised URL must be complete in itself.
      auto again = parse_url(got);
      ASSERT_TRUE(again) << got << ": " << again.error().message;
      // Guards against output that changes on each pass, for example an escape that is encoded a
      // second time.
      EXPECT_EQ(again->serialize(), got) << describe(c);
    }
  }
}

TEST(HttpUrl, SpecialSchemesSchemeHostAndPort) {
  check_table({
      {"http://example.com/pets/1?limit=10#top", nullptr, "http://example.com/pets/1?limit=10#top"},
      {"HTTP://EXAMPLE.com/Pets", nullptr, "http://example.com/Pets"},
      {"http://example.com", nullptr, "http://example.com/"},
      {"a1+-.B:x", nullptr, "a1+-.b:x"},
      {"http://a:80/", nullptr, "http://a/"},
      {"http://a:0080/", nullptr, "http://a/"},
      {"http://a:/", nullptr, "http://a/"},
      {"https://a:443/x", nullptr, "https://a/x"},
      {"https://a:80/", nullptr, "https://a:80/"},
      {"ws://a:80", nullptr, "ws://a/"},
      {"wss://a:443/", nullptr, "wss://a/"},
      {"ftp://a:21/", nullptr, "ftp://a/"},
      {"foo://a:80/", nullptr, "foo://a:80/"},
      {"http://a:65535/", nullptr, "http://a:65535/"},
      {"http://a:65536/", nullptr, "error: invalid port number"},
      {"http://a:99999/", nullptr, "error: invalid port number"},
      {"http://a:99999999999999999999/", nullptr, "error: invalid port number"},
      {"http://a:8x/", nullptr, "error: invalid port number"},
      {"http://a:-1/", nullptr, "error: invalid port number"},
      // Any number of slashes (or backslashes) may precede a special authority.
      {"http:///x", nullptr, "http://x/"},
      {"http:x", nullptr, "http://x/"},
      {"http:\\\\a\\b\\c", nullptr, "http://a/b/c"},
      {"http://", nullptr, "error: empty host"},
      {"http://:80/", nullptr, "error: empty host"},
      {"http://u@/", nullptr, "error: empty host"},
      {"http://?x", nullptr, "error: empty host"},
      {"1http://a/", nullptr, "error: relative URL without a base"},
  });
}

// In "us er:p@ss:w@a" the host is "a", the name "us er" and the password "p@ss:w", whose "@" and
// ":" are then escaped. An empty password drops its colon, and when the name is empty too the "@"
// goes as well.
TEST(HttpUrl, Credentials) {
  check_table({
      {"https://user:pw@Example.com:8443/", nullptr, "https://user:pw@example.com:8443/"},
      // The last "@" ends the credentials; the first ":" splits them.
      {"http://us er:p@ss:w@a/", nullptr, "http://us%20er:p%40ss%3Aw@a/"},
      {"http://u:@a/", nullptr, "http://u@a/"},
      {"http://:@a/", nullptr, "http://a/"},
      {"http://:p@a/", nullptr, "http://:p@a/"},
      {"http://ü;=[]|@a/", nullptr, "http://%C3%BC%3B%3D%5B%5D%7C@a/"},
  });
}

// "%2e" counts as a dot in either case, so ".%2e" is "..". Going up from the root stays at the
// root, and a path that ends in a dot segment keeps a final slash: "/b/." gives "/b/". Three dots
// are an ordinary segment, whose escapes are left alone.
TEST(HttpUrl, PathsAndDotSegments) {
  check_table({
      {"http://a/b/../c/./d", nullptr, "http://a/c/d"},
      {"http://a/b/%2e%2E/c/%2E/d", nullptr, "http://a/c/d"},
      {"http://a/b/.%2e", nullptr, "http://a/"},
      {"http://a/b/%2e.", nullptr, "http://a/"},
      {"http://a/b/..", nullptr, "http://a/"},
      {"http://a/b/.", nullptr, "http://a/b/"},
      {"http://a/../../x", nullptr, "http://a/x"},
      {"http://a/.../%2e%2e%2e", nullptr, "http://a/.../%2e%2e%2e"},
      {"http://a/b\\..\\c", nullptr, "http://a/c"},
      // Only special schemes take "\" as a separator.
      {"foo://a/b\\..\\c", nullptr, "foo://a/b\\..\\c"},
      {"foo://a/b/../c", nullptr, "foo://a/c"},
      {"http://a//b//", nullptr, "http://a//b//"},
  });
}

// The encoded characters differ by component: "{", "}" and "^" only in the path, and "`" in the
// path and the fragment but not in the query. An incomplete escape such as "%zz" is kept and its
// "%" is not encoded again.
TEST(HttpUrl, PercentEncodingPerComponent) {
  check_table({
      {"http://a/a b/ü?x y=ü#f g`ü", nullptr, "http://a/a%20b/%C3%BC?x%20y=%C3%BC#f%20g%60%C3%BC"},
      {"http://a/\"<>`{}^|'?\"<>`{}^|'#\"<>`{}^|'", nullptr,
       "http://a/%22%3C%3E%60%7B%7D%5E|'?%22%3C%3E`{}^|%27#%22%3C%3E%60{}^|'"},
      // "'" is encoded in the query of special schemes only.
      {"foo://a/?'", nullptr, "foo://a/?'"},
      {"http://a/?'", nullptr, "http://a/?%27"},
      // Existing escapes stay as they are.
      {"http://a/%41%zz?%41#%41", nullptr, "http://a/%41%zz?%41#%41"},
      {"http://a/\x01\x7F?\x01#\x01" "f", nullptr, "http://a/%01%7F?%01#%01f"},
      // Invalid UTF-8 is read as U+FFFD.
      {"http://a/\xFF?\xC3#\xE2\x82", nullptr, "http://a/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD"},
      {"http://a/\0b"s, nullptr, "http://a/%00b"},
  });
}

// Spaces and control characters go only from the two ends, but tabs and line breaks are dropped
// everywhere, even inside the scheme. This happens before the scheme is looked for, so a text of
// nothing but blanks counts as empty and needs a base.
TEST(HttpUrl, StripsOuterControlsAndInnerTabsAndNewlines) {
  check_table({
      {"  \t\x01 http://a/b\tc\n?d\re#\nf \r\n\x1F", nullptr, "http://a/bc?de#f"},
      {"\0http://a/\0"s, nullptr, "http://a/"},
      {" \t\n", nullptr, "error: relative URL without a base"},
      {"ht\ntp://a/", nullptr, "http://a/"},
  });
}

// Escapes in the host are decoded before the domain is mapped and checked: "%41" becomes "A" and
// then "a", while "a%25b" becomes "a%b" and fails on its "%". Full-width letters and the
// ideographic full stop map to ASCII. "%C2%AD" is a soft hyphen, which maps to nothing and leaves
// no name. Empty labels and hyphens at the edge of a label are accepted.
TEST(HttpUrl, DomainsThroughIdna) {
  check_table({
      {"http://BÜCHER.de/", nullptr, "http://xn--bcher-kva.de/"},
      {"http://xn--bcher-kva.de/", nullptr, "http://xn--bcher-kva.de/"},
      {"http://XN--BCHER-KVA.de/", nullptr, "http://xn--bcher-kva.de/"},
      // Nontransitional: "ß" stays a letter of its own.
      {"http://faß.de/", nullptr, "http://xn--fa-hia.de/"},
      {"http://%E2%98%83.com/", nullptr, "http://xn--n3h.com/"},
      {"http://ＥＸＡＭＰＬＥ。com/", nullptr, "http://example.com/"},
      {"http://a..b./", nullptr, "http://a..b./"},
      {"http://-a-.b/", nullptr, "http://-a-.b/"},
      {"http://%41.com/", nullptr, "http://a.com/"},
      {"http://a<b/", nullptr, "error: invalid domain character"},
      {"http://a^b/", nullptr, "error: invalid domain character"},
      {"http://a%25b/", nullptr, "error: invalid domain character"},
      {"http://a%20b/", nullptr, "error: invalid domain character"},
      {"http://a%00b/", nullptr, "error: invalid domain character"},
      {"http://ü<.de/", nullptr, "error: invalid domain character"},
      {"http://%C2%AD/", nullptr, "error: invalid international domain name"},
      {"http://\xEF\xBF\xBD/", nullptr, "error: invalid international domain name"},
      {"http://a\xFF/", nullptr, "error: invalid international domain name"},
      {"http://a%FF/", nullptr, "error: invalid international domain name"},
      {"http://xn--zca.de/", nullptr, "http://xn--zca.de/"},
      {"http://xn--a.com/", nullptr, "error: invalid international domain name"},
      // CheckBidi and CheckJoiners.
      {"http://\xD7\x90" "b.com/", nullptr, "error: invalid international domain name"},
      {"http://a\xE2\x80\x8D" "b/", nullptr, "error: invalid international domain name"},
  });
}

TEST(HttpUrl, Ipv4Addresses) {
  check_table({
      {"http://0x7f.1/", nullptr, "http://127.0.0.1/"},
      {"http://0300.0250.0.1/", nullptr, "http://192.168.0.1/"},
      {"http://3232235521/", nullptr, "http://192.168.0.1/"},
      {"http://4294967295/", nullptr, "http://255.255.255.255/"},
      {"http://1.2.3.4./", nullptr, "http://1.2.3.4/"},
      {"http://0x/", nullptr, "http://0.0.0.0/"},
      {"http://1.0x10000/", nullptr, "http://1.1.0.0/"},
      {"http://１２７.0.0.1/", nullptr, "http://127.0.0.1/"},
      {"http://09.foo/", nullptr, "http://09.foo/"},
      {"http://1.2.3.4.5/", nullptr, "error: invalid IPv4 address"},
      {"http://999999999999/", nullptr, "error: invalid IPv4 address"},
      {"http://4294967296/", nullptr, "error: invalid IPv4 address"},
      {"http://256.1.1.1/", nullptr, "error: invalid IPv4 address"},
      {"http://1.2.3.256/", nullptr, "error: invalid IPv4 address"},
      {"http://1.2.3.09/", nullptr, "error: invalid IPv4 address"},
      {"http://foo.09/", nullptr, "error: invalid IPv4 address"},
      {"http://foo.0x/", nullptr, "error: invalid IPv4 address"},
      {"http://1..2/", nullptr, "error: invalid IPv4 address"},
      // Non-special hosts are never numbers.
      {"foo://0x7f.1/", nullptr, "foo://0x7f.1/"},
  });
}

TEST(HttpUrl, Ipv6Addresses) {
  check_table({
      {"http://[::1]/", nullptr, "http://[::1]/"},
      {"http://[1:0:0:2::3:0]/", nullptr, "http://[1::2:0:0:3:0]/"},
      {"http://[0:0:0:0:0:0:0:1]/", nullptr, "http://[::1]/"},
      {"http://[1:0:0:0:0:0:0:0]/", nullptr, "http://[1::]/"},
      {"http://[1:2:3:4:5:6:7:8]:8080/p", nullptr, "http://[1:2:3:4:5:6:7:8]:8080/p"},
      {"http://[1:0:2:3:4:5:6:7]/", nullptr, "http://[1:0:2:3:4:5:6:7]/"},
      {"http://[2001:DB8::]/", nullptr, "http://[2001:db8::]/"},
      {"http://[0001:00a0::]/", nullptr, "http://[1:a0::]/"},
      {"http://[::ffff:192.168.0.1]/", nullptr, "http://[::ffff:c0a8:1]/"},
      {"foo://[::1]/", nullptr, "foo://[::1]/"},
      {"http://[::1/", nullptr, "error: invalid IPv6 address"},
      {"http://[::1]x/", nullptr, "error: invalid IPv6 address"},
      {"http://[]/", nullptr, "error: invalid IPv6 address"},
      {"http://[:1]/", nullptr, "error: invalid IPv6 address"},
      {"http://[1:]/", nullptr, "error: invalid IPv6 address"},
      {"http://[1::2::3]/", nullptr, "error: invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7]/", nullptr, "error: invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, "error: invalid IPv6 address"},
      {"http://[12345::]/", nullptr, "error: invalid IPv6 address"},
      {"http://[g::]/", nullptr, "error: invalid IPv6 address"},
      {"http://[::1.2.3]/", nullptr, "error: invalid IPv6 address"},
      {"http://[::1.2.3.256]/", nullptr, "error: invalid IPv6 address"},
      {"http://[::1.2.3.04]/", nullptr, "error: invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr, "error: invalid IPv6 address"},
  });
}

TEST(HttpUrl, RelativeReferences) {
  const char* base = "http://a/b/c?q#f";
  check_table({
      {"../d", "http://a/b/c", "http://a/d"},
      {"d", base, "http://a/b/d"},
      {"./", base, "http://a/b/"},
      {"..", base, "http://a/"},
      {"../../../d", base, "http://a/d"},
      {"/d", base, "http://a/d"},
      {"?x", base, "http://a/b/c?x"},
      {"#g", base, "http://a/b/c?q#g"},
      {"", base, "http://a/b/c?q"},
      {"//h/p", base, "http://h/p"},
      {"\\\\h\\p", base, "http://h/p"},
      {"//h", "foo://a/b/c", "foo://h"},
      {"d", "foo://a/b/c", "foo://a/b/d"},
      // A special scheme naming the base's scheme stays relative.
      {"http:d", base, "http://a/b/d"},
      {"https:d", base, "https://d/"},
      {"HTTPS://x/", base, "https://x/"},
      {"/pets", nullptr, "error: relative URL without a base"},
      {"", nullptr, "error: relative URL without a base"},
      {"x", "mailto:a", "error: relative URL with a cannot-be-a-base base"},
      {"#f", "mailto:a?q", "mailto:a?q#f"},
  });
}

// Hosts of other schemes skip domain mapping: "ü" is percent-encoded and "%20" is left as it is.
// The "/." in "foo:/.//p" keeps the path "//p" from being read as a host on the next parse, and
// "foo:/..//p" ends in the same form.
TEST(HttpUrl, OpaquePathsAndNonSpecialHosts) {
  check_table({
      {"mailto:x@y.com", nullptr, "mailto:x@y.com"},
      {"data:text/plain,hi there", nullptr, "data:text/plain,hi there"},
      {"urn:a:b", nullptr, "urn:a:b"},
      {"mailto:ü\x01\"", nullptr, "mailto:%C3%BC%01\""},
      // A space before "?" or "#" is encoded, so no trailing space is left
      // to be stripped on a second parse.
      {"sc:a b?q", nullptr, "sc:a b?q"},
      {"sc:a ?q", nullptr, "sc:a%20?q"},
      {"sc:a #f", nullptr, "sc:a%20#f"},
      {"sc:?x#y", nullptr, "sc:?x#y"},
      {"foo://ü.com/", nullptr, "foo://%C3%BC.com/"},
      {"foo://a%20b/", nullptr, "foo://a%20b/"},
      {"foo://a<b/", nullptr, "error: invalid domain character"},
      {"foo://", nullptr, "foo://"},
      {"foo:///x", nullptr, "foo:///x"},
      {"foo:/p", nullptr, "foo:/p"},
      {"foo:/.//p", nullptr, "foo:/.//p"},
      {"foo:/..//p", nullptr, "foo:/.//p"},
  });
}

TEST(HttpUrl, FileUrls) {
  check_table({
      {"file:///C:/x", nullptr, "file:///C:/x"},
      {"file://host/share", nullptr, "file://host/share"},
      {"file://HOST/x", nullptr, "file://host/x"},
      {"file://localhost/etc", nullptr, "file:///etc"},
      {"file:", nullptr, "file:///"},
      {"file:/x", nullptr, "file:///x"},
      {"file:C:\\x", nullptr, "file:///C:/x"},
      {"file://C|/x", nullptr, "file:///C:/x"},
      {"file:///C|/x", nullptr, "file:///C:/x"},
      {"file:///C:/../..", nullptr, "file:///C:/"},
      {"file:////x", nullptr, "file:////x"},
      {"file://ho%20st/", nullptr, "error: invalid domain character"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"..\\..\\..\\d", "file:///C:/a/b", "file:///C:/d"},
      // A drive letter replaces the base path; "D:" alone reads as a scheme.
      {"D|/y", "file:///C:/a/b", "file:///D:/y"},
      {"/D:/y", "file:///C:/a/b", "file:///D:/y"},
      {"D:/y", "file:///C:/a/b", "d:/y"},
      {"?q", "file://h/a", "file://h/a?q"},
  });
}

// Reads the fields directly, since a serialised URL cannot show how the text was divided. The
// escape in the user name is stored undecoded, while the scheme and host are stored in lower case.
TEST(HttpUrl, Components) {
  auto url = parse_url("HTTPS://us%65r:pw@Example.com:8443/a/b?c=d#e");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "us%65r");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_FALSE(url->opaque_path);
  EXPECT_EQ(url->query, "c=d");
  EXPECT_EQ(url->fragment, "e");
  EXPECT_TRUE(url->is_special());

  // Empty query and fragment differ from none.
  url = parse_url("http://a/?#");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->query, "");
  EXPECT_EQ(url->fragment, "");
  url = parse_url("http://a/");
  ASSERT_TRUE(url);
  EXPECT_FALSE(url->query);
  EXPECT_FALSE(url->fragment);
  // A missing port is an empty optional, not the scheme's default, so code that needs a number has
  // to supply 80 itself.
  EXPECT_FALSE(url->port);

  // Without a slash after the scheme the rest is one opaque path: "x" is stored with no leading
  // slash, and there is no host at all.
  url = parse_url("mailto:x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, "x");
  EXPECT_TRUE(url->opaque_path);
  EXPECT_FALSE(url->host);
  EXPECT_FALSE(url->is_special());
}

// Absolute http(s) URLs of the plain shape clients send are read in one
// pass; a base makes the parser take its full road for the same text. Both
// must give the same URL, for the plain texts and for each way out of the
// plain shape.
TEST(HttpUrl, PlainHttpUrlsReadAsTheFullParserReadsThem) {
  Url base = *parse_url("ftp://base.test/");  // another scheme: no input is relative to it
  const char* inputs[] = {
      "http://localhost/api/books?limit=2", "http://localhost", "http://localhost?x", "https://api.test/",
      "http://a.b-c.d:8080/x/y?q=1&r=%41", "http://h:80/", "https://h:443/", "https://h:80/", "http://h:0065535/",
      "http://h:65536/", "http://h:/x", "http://h/?", "http://h//x", "http://h/a/b/", "http://h/.a/b..",
      "http://h/!$&'()*+,;=:@-._~", "http://h/?!$&()*+,;=:@-._~/?%zz", "http://1.2.3.4/", "http://h.0x1/",
      "http://h.1/", "http://xn--nxasmq6b/", "http://a.xn--nxasmq6b/", "http://Host/", "HTTP://h/",
      "http://h/a/../b", "http://h/./x", "http://h/..", "http://h/a%2e/", "http://h/a%2E%2E/", "http://h/a b",
      "http://h/a\\b", "http://h/a?b#c", "http://h/a?b'c", "http://h/a?b\"c", "http://h/\xC3\xBC",
      "http://h/a^b", "http://h/{x}", "http://h./", "http://h..x/", "http://-h-/", "http://user@h/", "http://h:8x/",
      " http://h/", "http://h/\t", "http:h/", "http:///h/", "http://h#f", "http://[::1]/", "http://_h/",
  };
  // The two results are compared only with each other, so this shows agreement and not
  // correctness; the expected values are in the tables above. A change to either road that the
  // other does not share fails here.
  for (const char* input : inputs) {
    auto plain = parse_url(input);
    auto full = parse_url(input, &base);
    // Stops the test at the first disagreement, so below this point either both results have a
    // value or both have an error that can be read.
    ASSERT_EQ(plain.has_value(), full.has_value()) << input;
    if (!plain) {
      EXPECT_EQ(plain.error().message, full.error().message) << input;
      continue;
    }
    // The fields are compared as well as the text, because a difference in one such as opaque_path
    // need not show in the serialised form.
    EXPECT_EQ(plain->serialize(), full->serialize()) << input;
    EXPECT_EQ(plain->scheme, full->scheme) << input;
    EXPECT_EQ(plain->username, full->username) << input;
    EXPECT_EQ(plain->password, full->password) << input;
    EXPECT_EQ(plain->host, full->host) << input;
    EXPECT_EQ(plain->port, full->port) << input;
    EXPECT_EQ(plain->path, full->path) << input;
    EXPECT_EQ(plain->opaque_path, full->opaque_path) << input;
    EXPECT_EQ(plain->query, full->query) << input;
    EXPECT_EQ(plain->fragment, full->fragment) << input;
  }
}

// A plain path is routed before its URL is parsed, so the parser must give
// it back unchanged; every byte and dot form is tried beside a plain one.
TEST(HttpUrl, PlainPathsAreWhatTheParserGives) {
  // The first seven are plain. The rest have dot segments, written out or escaped, or do not start
  // with a slash.
  std::vector<std::string> paths = {"/", "/a/b", "/a/b/", "//x", "/.a/b..", "/...", "/!$&'()*+,;=:@-._~",
                                    "/.", "/..", "/a/./b", "/a/../b", "/a/.", "/a%2e/", "/%2E%2e", "a", ""};
  // Puts each byte value between "/a" and "b". Building the middle from a count and a character
  // keeps the zero byte, which a C string would lose.
  for (int byte = 0; byte < 256; ++byte) paths.push_back("/a" + std::string(1, static_cast<char>(byte)) + "b");
  std::size_t plain_count = 0;
  for (const std::string& path : paths) {
    auto url = parse_url("http://localhost" + path);
    // The leading slash is tested because "a" would join the host as "localhosta", and an empty
    // path comes back as "/". A tab is stripped, giving "/ab", and "ü"-like bytes are escaped, so
    // both fail the path comparison.
    const bool kept = url && path.starts_with('/') && url->path == path && !url->query && !url->fragment;
    // "%" is kept too, but "%2e" is a dot segment: no path with one is plain.
    EXPECT_EQ(is_plain_url_path(path), kept && path.find('%') == std::string::npos) << path;
    plain_count += is_plain_url_path(path) ? 1 : 0;
  }
  EXPECT_EQ(plain_count, 7u + 83u);  // the plain texts above, and 83 of the 95 printable bytes
}

// An escape needs two hex digits, otherwise its "%" is copied and reading goes on with the next
// character, so "%%41" becomes "%A". Decoding is a single pass, "+" is left alone, and the result
// is raw bytes that need not be UTF-8.
TEST(HttpUrl, PercentDecode) {
  const std::pair<std::string, std::string> cases[] = {
      {"%2F", "/"},     {"%2f%41%42", "/AB"}, {"%", "%"},       {"%2", "%2"},
      {"%%41", "%A"},   {"%G1", "%G1"},       {"%1G", "%1G"},   {"a+b", "a+b"},
      {"%00", "\0"s},   {"%FF", "\xFF"},      {"", ""},         {"a%", "a%"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(percent_decode(text), decoded) << text;
}

// Pairs keep their order and repeated names are kept. Empty pieces between "&" are skipped, but
// "=v" is a pair with an empty name. The first "=" splits, so "a=b=c" has the value "b=c". "+"
// turns into a space before escapes are decoded, which is why "%2B" survives as a plus. Unlike
// percent_decode, invalid UTF-8 becomes U+FFFD, two of them for "%C0%80".
TEST(HttpUrl, FormUrlencoded) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const std::pair<std::string, Pairs> cases[] = {
      {"a=1&b=&c&&d=%41+B", {{"a", "1"}, {"b", ""}, {"c", ""}, {"d", "A B"}}},
      {"", {}},
      {"&&&", {}},
      {"=v", {{"", "v"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      {"a+b=c%2Bd", {{"a b", "c+d"}}},
      {"%zz=%4&%=%%", {{"%zz", "%4"}, {"%", "%%"}}},
      {"%C3%BC=%E2%82%AC", {{"ü", "€"}}},
      {"x=%FF&y=\xE2\x82&z=%C0%80", {{"x", "\uFFFD"}, {"y", "\uFFFD"}, {"z", "\uFFFD\uFFFD"}}},
  };
  for (const auto& [text, pairs] : cases) EXPECT_EQ(parse_form_urlencoded(text), pairs) << text;
}

}  // namespace
}  // namespace varnitel

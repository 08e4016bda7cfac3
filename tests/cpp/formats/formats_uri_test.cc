/*
 * Checks one URI checker in its four modes by giving every text to all of them and comparing the
 * answers with one table row. The modes combine two independent choices: whether non-ASCII
 * characters are allowed and whether a scheme is required. Keeping the four answers side by side
 * shows which choice a text depends on. A text accepted as a URI is accepted in the other three
 * modes, since each of them only loosens a rule.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats_cases.h"
#include "validator/formats/checkers.h"

namespace varnitel {
namespace {

using testing::expect_cases;

// The answers in the four modes: URI, URI reference, IRI, IRI reference.
struct UriCase {
  std::string_view text;
  // The order must match the columns of the table, since the rows are filled by position.
  bool uri, uri_reference, iri, iri_reference;
};

TEST(FormatsUri, FourModes) {
  // Rows with true, true, true, true are absolute and ASCII; false, true, false, true lacks only a
  // scheme; false, false, true, true needs non-ASCII characters. "./a:b" is a reference because
  // the "./" keeps "a:" from being read as a scheme, whereas ":x" and "1abc:x" have neither a
  // valid scheme nor a first segment free of colons. An empty port and an empty host after "user@"
  // are allowed.
  const UriCase cases[] = {
      {"http://user:pw@example.com:8080/a/b?q=1&r#frag", true, true, true, true},
      {"urn:isbn:0451450523", true, true, true, true},
      {"mailto:joe@example.com", true, true, true, true},
      {"file:///etc/hosts", true, true, true, true},
      {"http://[2001:db8::1]:80/", true, true, true, true},
      {"http://[v1.fe80::a+en1]/", true, true, true, true},
      {"http://192.168.0.1/", true, true, true, true},
      {"a:", true, true, true, true},
      {"x+y-z.w:rest", true, true, true, true},
      {"http://example.com/%7Euser", true, true, true, true},
      {"relative/path", false, true, false, true},
      {"/absolute/path", false, true, false, true},
      {"//host/path", false, true, false, true},
      {"#fragment", false, true, false, true},
      {"?query", false, true, false, true},
      {"", false, true, false, true},
      {"./a:b", false, true, false, true},
      {"http://example.com/pfad/ä", false, false, true, true},
      {"/pfad/ä", false, false, false, true},
      {"http://ä.example/", false, false, true, true},
      {"http://example.com/?\uE000", false, false, true, true},  // iprivate in a query
      {"http://example.com/\uE000", false, false, false, false},  // but not in a path
      {"http://example.com/#\uE000", false, false, false, false},
      {"http://example.com/\uFFFF", false, false, false, false},  // no ucschar
      {"1abc:x", false, false, false, false},
      {":x", false, false, false, false},
      {"a:b:c", true, true, true, true},
      {"a:b", true, true, true, true},
      {"ab:c/d:e", true, true, true, true},
      {"a b:c", false, false, false, false},
      {"http://exa mple.com/", false, false, false, false},
      {"http://example.com/a b", false, false, false, false},
      {"http://example.com/a\\b", false, false, false, false},
      {"http://example.com/a%2", false, false, false, false},
      {"http://example.com/a%zz", false, false, false, false},
      {"http://example.com/a#b#c", false, false, false, false},
      {"http://[::1/", false, false, false, false},
      {"http://[::1]x/", false, false, false, false},
      {"http://[1::2::3]/", false, false, false, false},
      {"http://example.com:8o/", false, false, false, false},
      {"http://a@b@c/", false, false, false, false},
      {"http://[v1]/", false, false, false, false},
      {"http://example.com/\xC3", false, false, false, false},  // not UTF-8
      {"http://example.com/<>", false, false, false, false},
      {"http://example.com:/", true, true, true, true},
      {"http://user@/", true, true, true, true},  // an empty reg-name
  };
  for (const UriCase& c : cases) {
    // The first flag limits the text to ASCII and the second requires a scheme. Both are plain
    // bools, so swapping them would compile and exchange the URI reference and IRI answers.
    EXPECT_EQ(check_uri(c.text, true, true), c.uri) << "uri: " << c.text;
    EXPECT_EQ(check_uri(c.text, true, false), c.uri_reference) << "uri-reference: " << c.text;
    EXPECT_EQ(check_uri(c.text, false, true), c.iri) << "iri: " << c.text;
    EXPECT_EQ(check_uri(c.text, false, false), c.iri_reference) << "iri-reference: " << c.text;
  }
}

}  // namespace
}  // namespace varnitel

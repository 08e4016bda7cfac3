/*
 * Pins the exact text of reference errors. Each table row builds one error from its alternative's
 * fields and pairs it with the message it must print. A few rows are then used again to check that
 * an error reports its kind and hands back the fields it was built from.
 */
#include <gtest/gtest.h>

#include "referencing/error.h"
#include "referencing/uri/uri.h"

namespace varnitel {
namespace {

TEST(ReferenceError, Messages) {
  using E = ReferenceError;
  // Rows 3 and 5 are used again by position after the loop, so new rows belong at the end. The
  // flag in InvalidUri chooses between "URI reference" and "URI". Indexes count from zero: 4 is
  // the space in "abcd efg".
  const std::pair<ReferenceError, const char*> cases[] = {
      {E::Unretrievable{"http://x/a.json", {"connection refused", "Fetch", nullptr}},
       "Resource 'http://x/a.json' is not present in a registry and retrieving it failed: connection refused"},
      {E::PointerToNowhere{"/definitions/missing"}, "Pointer '/definitions/missing' does not exist"},
      {E::InvalidPercentEncoding{"/a%FF", 2, 1},
       "Invalid percent encoding in pointer '/a%FF': the decoded bytes do not represent valid UTF-8"},
      {E::InvalidArrayIndex{"/items/x", "x", ArrayIndexError::InvalidDigit},
       "Failed to parse array index 'x' in pointer '/items/x'"},
      {E::NoSuchAnchor{"foo"}, "Anchor 'foo' does not exist"},
      {E::InvalidAnchor{"a/b"}, "Anchor 'a/b' is invalid"},
      {E::InvalidUri{"abcd efg", {UriParseError::Kind::UnexpectedCharacter, 4}, true},
       "Invalid URI reference 'abcd efg': unexpected character at index 4"},
      {E::InvalidUri{"http://x/%", {UriParseError::Kind::InvalidPercentEncoding, 9}, false},
       "Invalid URI 'http://x/%': invalid percent-encoded octet at index 9"},
      {E::Unresolvable{"#other", *parse_uri("json-schema:///a#frag"), UriResolveError::BaseWithFragment},
       "Failed to resolve '#other' against 'json-schema:///a#frag': base should not have fragment"},
      {E::UnknownSpecification{"custom.json"},
       "Unknown meta-schema: 'custom.json'. Custom meta-schemas must be registered in the registry before use"},
      // Texts go in as they are, braces included.
      {E::NoSuchAnchor{"{}'"}, "Anchor '{}'' does not exist"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(error.message(), message);
  EXPECT_EQ(cases[5].first.kind(), ReferenceError::Kind::InvalidAnchor);
  // Must be fatal, as the next line dereferences the pointer.
  ASSERT_NE(cases[3].first.get<E::InvalidArrayIndex>(), nullptr);
  EXPECT_EQ(cases[3].first.get<E::InvalidArrayIndex>()->index, "x");
}

}  // namespace
}  // namespace varnitel

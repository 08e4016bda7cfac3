/*
 * Pins down how URI text is parsed, normalised, resolved against a base and percent-encoded, and
 * how resolved URIs are cached. The parse and resolve tables hold one expected string per row,
 * either the normalised URI or the full error message, so wording and error positions are part of
 * the contract. Resolution takes a base that is already parsed and a reference that is still raw
 * text. The caches offer that same operation and add the sharing of stored results, which the last
 * test checks across threads.
 */
#include <gtest/gtest.h>

#include <thread>  // std::thread
#include <vector>  // std::vector

#include "referencing/uri/resolution_cache.h"
#include "referencing/uri/uri.h"

namespace varnitel {
namespace {

// The URI text, or the message of the error.
template <class Result>
std::string outcome(const Result& result) {
  // The arrow reaches a URI held directly in the result. Cache results hold a pointer to one, so
  // they do not fit this helper.
  return result ? std::string(result->text()) : result.error().message();
}

// Bad text records a test failure and yields a default URI, so the caller carries on instead of
// dereferencing an empty result.
ParsedUri uri(std::string_view text) {
  auto parsed = parse_uri(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : ParsedUri();
}

TEST(Uri, Parse) {
  // Text without a scheme is resolved against the default base. Scheme and host become lower case,
  // but userinfo and path keep theirs. Escapes of unreserved characters are decoded, so %41
  // becomes A and %7e becomes ~, while others stay escaped in upper case, so %2f becomes %2F. Dot
  // segments go from "/a/./b/../c" but stay in "urn:a/../b", whose path has no leading slash.
  const std::pair<const char*, const char*> cases[] = {
      {"item.json", "json-schema:///item.json"},
      {"", "json-schema:///"},
      {"#/definitions/a", "json-schema:///#/definitions/a"},
      {"#foo", "json-schema:///#foo"},
      {"a/./b/../c", "json-schema:///a/c"},
      {"/abs", "json-schema:///abs"},
      {"JSON-SCHEMA://Host/a/./b/../c", "json-schema://host/a/c"},
      {"json-schema:///%7euser", "json-schema:///~user"},
      {"http://x/%2f%41%c3%a9?%7E=%7e#%5B", "http://x/%2FA%C3%A9?~=~#%5B"},
      {"HTTP://User@Ex%41mple.COM:8080/A", "http://User@example.com:8080/A"},
      {"http://[::1]:80/", "http://[::1]:80/"},
      {"http://[FE80::1]/", "http://[fe80::1]/"},
      {"http://[v1.x:y]/", "http://[v1.x:y]/"},
      {"http://[::ffff:192.0.2.1]/", "http://[::ffff:192.0.2.1]/"},
      {"urn:uuid:deadbeef-1234-ffff-ffff-4321feebdaed", "urn:uuid:deadbeef-1234-ffff-ffff-4321feebdaed"},
      {"urn:a/../b", "urn:a/../b"},
      {"tag:example.com,2005:x", "tag:example.com,2005:x"},
      {"file:///c:/folder/file.json", "file:///c:/folder/file.json"},
      {"http://x/a?b?c#d/e?f", "http://x/a?b?c#d/e?f"},
      {"abcd efg", "Invalid URI reference 'abcd efg': unexpected character at index 4"},
      {"json-schema://[::1/x", "Invalid URI reference 'json-schema://[::1/x': invalid IPv6 address at index 14"},
      {"http://[1:2:3]/", "Invalid URI reference 'http://[1:2:3]/': invalid IPv6 address at index 7"},
      {"http://[::1]x/", "Invalid URI reference 'http://[::1]x/': unexpected character at index 12"},
      {"http://x/%zz", "Invalid URI reference 'http://x/%zz': invalid percent-encoded octet at index 9"},
      {"a%4", "Invalid URI reference 'a%4': invalid percent-encoded octet at index 1"},
      {"1:x", "Invalid URI reference '1:x': unexpected character at index 1"},
      {"http://a b/", "Invalid URI reference 'http://a b/': unexpected character at index 8"},
      {"http://h:8x/", "Invalid URI reference 'http://h:8x/': unexpected character at index 10"},
      {"http://x/#a#b", "Invalid URI reference 'http://x/#a#b': unexpected character at index 11"},
      {"http://x/\xc3\xa9", "Invalid URI reference 'http://x/\xc3\xa9': unexpected character at index 9"},
      {"#/a b", "Invalid URI reference '#/a b': unexpected character at index 3"},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(outcome(parse_uri(text)), expected) << text;
}

TEST(Uri, Components) {
  ParsedUri parsed = uri("https://user:pw@Example.com:8443/a/b?q=1#frag");
  EXPECT_EQ(parsed.scheme(), "https");
  // The authority is the normalised one: the host is in lower case and the userinfo is unchanged.
  EXPECT_EQ(parsed.authority(), "user:pw@example.com:8443");
  EXPECT_EQ(parsed.userinfo(), std::optional<std::string_view>("user:pw"));
  EXPECT_EQ(parsed.host(), "example.com");
  EXPECT_EQ(parsed.port(), std::optional<std::string_view>("8443"));
  EXPECT_EQ(parsed.path(), "/a/b");
  EXPECT_EQ(parsed.query(), std::optional<std::string_view>("q=1"));
  EXPECT_EQ(parsed.fragment(), std::optional<std::string_view>("frag"));
  EXPECT_EQ(parsed.text_without_fragment(), "https://user:pw@example.com:8443/a/b?q=1");
  // Removing the fragment must leave the earlier components readable, so the query is read again
  // from the new URI.
  ParsedUri bare = parsed.without_fragment();
  EXPECT_EQ(bare.text(), "https://user:pw@example.com:8443/a/b?q=1");
  EXPECT_FALSE(bare.has_fragment());
  EXPECT_EQ(bare.query(), std::optional<std::string_view>("q=1"));

  // No "//" follows the scheme, so there is no authority and everything after the first colon is
  // path.
  ParsedUri urn = uri("urn:example:a");
  EXPECT_FALSE(urn.has_authority());
  EXPECT_EQ(urn.path(), "example:a");
  EXPECT_EQ(urn.fragment(), std::nullopt);
  // A bare "#" gives an empty fragment, which differs from the absent one of the URN above.
  ParsedUri empty_fragment = uri("http://x/#");
  EXPECT_EQ(empty_fragment.fragment(), std::optional<std::string_view>(""));

  // The default base has an authority that is present but empty: "//" is followed at once by the
  // path "/". Code that tests for an empty host would wrongly conclude that there is no authority.
  EXPECT_EQ(default_base_uri().text(), kDefaultBaseUri);
  EXPECT_EQ(default_base_uri().scheme(), "json-schema");
  EXPECT_TRUE(default_base_uri().has_authority());
  EXPECT_EQ(default_base_uri().host(), "");
  EXPECT_EQ(default_base_uri().path(), "/");
}

TEST(Uri, Resolve) {
  struct Case {
    const char* base;
    const char* reference;
    const char* expected;
  };
  const Case cases[] = {
      {"json-schema:///a#frag", "#frag", "json-schema:///a#frag"},
      {"json-schema:///a#frag", "#other",
       "Failed to resolve '#other' against 'json-schema:///a#frag': base should not have fragment"},
      {"json-schema:///a#frag", "b.json",
       "Failed to resolve 'b.json' against 'json-schema:///a#frag': base should not have fragment"},
      {"json-schema:///dir/root.json", "item.json", "json-schema:///dir/item.json"},
      {"json-schema:///dir/root.json", "#/definitions/x", "json-schema:///dir/root.json#/definitions/x"},
      {"json-schema:///dir/root.json", "other:x", "other:x"},
      {"json-schema:///dir/root.json", "", "json-schema:///dir/root.json"},
      {"json-schema:///dir/root.json", "a b",
       "Invalid URI reference 'a b': unexpected character at index 1"},
      {"urn:example:root", "#/a", "urn:example:root#/a"},
      {"urn:example:root", "", "urn:example:root"},
      {"urn:example:root", "item.json",
       "Failed to resolve 'item.json' against 'urn:example:root': when base has a rootless path and no authority, "
       "reference should either have scheme, be empty or start with '#'"},
      {"urn:example:root", "urn:other", "urn:other"},
      {"http://x", "a.json", "http://x/a.json"},
      {"http://x/a/b/c", "../../../../d", "http://x/d"},
      {"http://x/a/b", "//Other/%7e", "http://other/~"},
      {"http://x/a/b", "HTTPS://Y/./z", "https://y/z"},
      {"http://x/a/b?q", "#f", "http://x/a/b?q#f"},
      {"http://x/a/b?q", "?r", "http://x/a/b?r"},
      {"json-schema:///", "..//a", "json-schema:////a"},
      {"foo:/a", "..//b", "foo:/.//b"},
      // RFC 3986 section 5.4.
      {"http://a/b/c/d;p?q", "g:h", "g:h"},
      {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
      {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "/g", "http://a/g"},
      {"http://a/b/c/d;p?q", "//g", "http://g"},
      {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
      {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
      {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
      {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
      {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
      {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
      {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
      {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "./", "http://a/b/c/"},
      {"http://a/b/c/d;p?q", "..", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../", "http://a/b/"},
      {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "../..", "http://a/"},
      {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
      {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
      {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
      {"http://a/b/c/d;p?q", ".g", "http://a/b/c/.g"},
      {"http://a/b/c/d;p?q", "g..", "http://a/b/c/g.."},
      {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
      {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
      {"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
      {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
      {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
      {"http://a/b/c/d;p?q", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
      {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
      {"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
  };
  // The base goes through uri(), so a bad base is a mistake in the table. The reference is passed
  // raw, which lets its own parse errors appear as results.
  for (const auto& c : cases) EXPECT_EQ(outcome(resolve_uri(uri(c.base), c.reference)), c.expected) << c.reference;
}

TEST(Uri, PercentEncode) {
  // The input is plain text, not a URI, so a percent sign becomes %25 and text that is already
  // escaped would be escaped twice. Encoding goes byte by byte: the two UTF-8 bytes c3 a9 become
  // %C3%A9. A slash is kept, while "#", "?" and the brackets are escaped.
  const std::pair<const char*, const char*> cases[] = {
      {"/a b/\xc3\xa9~%", "/a%20b/%C3%A9~%25"},
      {"", ""},
      {"AZaz09!$&'()*+,-./:;=@_~", "AZaz09!$&'()*+,-./:;=@_~"},
      {"#?[]\"<>\\^`{|}", "%23%3F%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"\x01\x7f", "%01%7F"},
  };
  for (auto [text, expected] : cases) {
    // Starting from "x" shows that the function appends and leaves what the string already holds.
    std::string out = "x";
    percent_encode_into(text, out);
    EXPECT_EQ(out, std::string("x") + expected) << text;
  }
}

TEST(ResolutionCache, StoresSuccessesOnly) {
  ResolutionCache cache;
  ParsedUri base = uri("http://x/a/b.json");
  auto first = cache.resolve(base, "c.json");
  auto second = cache.resolve(base, "c.json");
  // Both results are checked before either is dereferenced below.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());  // one shared record
  EXPECT_EQ((*first)->text(), "http://x/a/c.json");
  EXPECT_EQ(cache.size(), 1u);
  // Failing twice shows that an error is returned afresh and not turned into a cached entry; the
  // size remains 1.
  EXPECT_FALSE(cache.resolve(base, "a b"));
  EXPECT_FALSE(cache.resolve(base, "a b"));
  EXPECT_EQ(cache.size(), 1u);
}

TEST(ResolutionCache, LockedCacheSharesOneRecordAcrossThreads) {
  LockedResolutionCache cache;
  ParsedUri base = uri("http://x/root.json");
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates. That is why these writes need no lock.
  std::vector<const ParsedUri*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      // The ten fragments repeat through the 200 rounds, so 8 threads make 1600 calls for 10
      // distinct references. A thread that stored its own copy of an entry would push the size
      // past 10.
      for (int round = 0; round < 200; ++round) {
        auto resolved = cache.resolve(base, "other.json#/definitions/" + std::to_string(round % 10));
        // Round 0 asks for the same reference in each thread, so the recorded addresses must
        // agree. A failure records null; if all of them failed the addresses would still match,
        // but the size check below would not hold.
        if (round == 0) seen[t] = resolved ? resolved->get() : nullptr;
      }
    });
  // Joining first makes the threads' writes to `seen` visible to the comparisons that follow.
  for (auto& thread : threads) thread.join();
  for (const ParsedUri* record : seen) EXPECT_EQ(record, seen[0]);
  EXPECT_EQ(cache.size(), 10u);
  // A lone percent sign is an incomplete escape, so the error comes from parsing the reference,
  // and the locked cache keeps no entry for it either.
  auto failing = cache.resolve(base, "%");
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().kind(), ReferenceError::Kind::InvalidUri);
  EXPECT_FALSE(cache.resolve(base, "%"));
  EXPECT_EQ(cache.size(), 10u);
}

}  // namespace
}  // namespace varnitel

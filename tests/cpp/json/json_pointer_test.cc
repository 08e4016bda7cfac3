/*
 * Checks JSON pointer lookup on parsed documents and the escaping of pointer tokens. Each lookup
 * case runs through the read-only function and then the editing one, and both must give the same
 * compact JSON or nothing. The other checks cover an edit made through a copy, token decoding and
 * encoding, and a path string that grows and shrinks during a walk.
 */
#include <gtest/gtest.h>

#include "json/pointer.h"
#include "json/reader.h"
#include "json/writer.h"

namespace varnitel {
namespace {

TEST(JsonPointer, Lookup) {
  struct Case {
    const char* document;
    const char* pointer;
    const char* expected;  // compact JSON, or nullptr for nothing
  };
  // 18446744073709551616 is 2^64: an index parser that wrapped at 64 bits would read it as 0 and
  // return 5. Percent escapes are not decoded here, so "%41" matches only a member spelled that
  // way.
  const Case cases[] = {
      {R"({"a":1})", "", R"({"a":1})"},
      {R"({"a":1})", "a/b", nullptr},
      {"[5,6]", "/0", "5"},
      {"[5,6]", "/1", "6"},
      {"[5,6]", "/01", nullptr},
      {"[5,6]", "/+1", nullptr},
      {"[5,6]", "/-", nullptr},
      {"[5,6]", "/-1", nullptr},
      {"[5,6]", "/2", nullptr},
      {"[5,6]", "/", nullptr},
      {"[5,6]", "/18446744073709551616", nullptr},
      {"[5,6]", "/99999999999999999999", nullptr},
      {R"({"a/b":1})", "/a~1b", "1"},
      {R"({"m~n":2})", "/m~0n", "2"},
      {R"({"":3})", "/", "3"},
      {R"({"a":"text"})", "/a/b", nullptr},
      {R"({"a":{"":{"b":[0,{"c":true}]}}})", "/a//b/1/c", "true"},
      {R"({"a":{"":7}})", "/a/", "7"},
      {R"({"%41":1})", "/%41", "1"},
      {"7", "/0", nullptr},
  };
  for (const auto& c : cases) {
    auto document = parse_json(c.document);
    ASSERT_TRUE(document.has_value());
    const Json* found = pointer_lookup(*document, c.pointer);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr) << c.document << " " << c.pointer;
    } else {
      ASSERT_NE(found, nullptr) << c.document << " " << c.pointer;
      EXPECT_EQ(to_json(*found), c.expected) << c.pointer;
    }
    // The editing lookup finds the same places.
    Json copy = *document;
    const Json* editable = pointer_lookup_mut(copy, c.pointer);
    EXPECT_EQ(editable ? to_json(*editable) : "none", c.expected ? c.expected : "none") << c.pointer;
  }
  // A change through it leaves the values that shared the containers alone.
  Json original = *parse_json(R"({"a":[{"b":1}]})");
  Json edited = original;
  *pointer_lookup_mut(edited, "/a/0/b") = Json::boolean(true);
  EXPECT_EQ(to_json(edited), R"({"a":[{"b":true}]})");
  EXPECT_EQ(to_json(original), R"({"a":[{"b":1}]})");
}

TEST(JsonPointer, TokenEscapes) {
  const std::pair<const char*, const char*> unescape[] = {
      {"plain", "plain"}, {"a~1b", "a/b"}, {"m~0n", "m~n"}, {"~01", "~1"},
      {"~10", "/0"},      {"~~1", "~~1"},  {"a~", "a~"},    {"~2x", "~2x"},
  };
  // "~01" must give "~1": replacing "~0" first and "~1" afterwards would decode it twice, into
  // "/".
  for (auto [token, expected] : unescape) EXPECT_EQ(unescape_pointer_token(token).view(), expected) << token;
  std::string_view plain = "no-tilde";
  // Compares addresses, not text, so a needless copy fails.
  EXPECT_EQ(unescape_pointer_token(plain).view().data(), plain.data());  // used in place

  std::string out = "/x/";
  write_pointer_token(out, "a/b~c é");
  EXPECT_EQ(out, "/x/a~1b~0c é");

  // A walk's steps down and back up.
  std::string path = "/a";
  // Each push returns the path's length before it, here 2 and then 7, so resizing to that value
  // undoes it.
  std::size_t member = push_pointer_token(path, "b/c");
  std::size_t item = push_pointer_index(path, 18446744073709551615u);
  EXPECT_EQ(path, "/a/b~1c/18446744073709551615");
  path.resize(item);
  EXPECT_EQ(path, "/a/b~1c");
  path.resize(member);
  EXPECT_EQ(path, "/a");
}

}  // namespace
}  // namespace varnitel

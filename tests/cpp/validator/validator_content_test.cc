// The strict RFC 4648 codecs and the built-in content checks.

#include <gtest/gtest.h>

#include <string>

#include "support/utf8.h"
#include "validator/content/content_checks.h"
#include "validator/content/content_codec.h"

namespace varnitel {
namespace {

// Feeds text to the built-in encodings and the JSON media type check, each looked up by name, with
// null for an unknown name. An encoding offers `check`, a plain yes or no, and `convert`, which
// has three outcomes: decoded text, an empty optional for malformed input, and an error when the
// decoded bytes are not UTF-8. The rows of this type cover the first two outcomes, and later tests
// cover the third along with `utf8_error`, which locates the bad bytes.
struct CodecRow {
  const char* encoding;
  const char* text;
  const char* decoded;  // nullptr: invalid
};

// Every row goes through the built-in check and converter of its encoding.
TEST(Content, StrictCodecs) {
  // Unused bits are those left over after the last whole byte. In "Zm9vYh==" the final pair Y, h
  // is 011000 100001: eight bits make "b" and the remaining 0001 is not zero, so it is refused,
  // while g (100000) leaves 0000 and passes.
  const CodecRow rows[] = {
      {"base64", "", ""},
      {"base64", "Zm9vYmFy", "foobar"},
      {"base64", "Zm9vYg==", "foob"},
      {"base64", "Zm9vYmE=", "fooba"},
      {"base64", "Zm9vYg", nullptr},     // padding required
      {"base64", "Zm9vYh==", nullptr},   // unused bits set
      {"base64", "Zm9vYmF=", nullptr},   // unused bits set
      {"base64", "Zm9v\nYmFy", nullptr},  // no line breaks
      {"base64", "Zm9v YmFy", nullptr},
      {"base64", "Zg=a", nullptr},
      {"base64", "Z===", nullptr},
      {"base64", "Zg==Zg==", nullptr},  // padding only at the end
      {"base64", "77+/", "\xEF\xBF\xBF"},
      {"base64", "77-_", nullptr},  // the URL alphabet
      {"base64url", "77-_", "\xEF\xBF\xBF"},
      {"base64url", "77+/", nullptr},
      {"base32", "MZXW6YTBOI======", "foobar"},
      {"base32", "MY======", "f"},
      {"base32", "MZXQ====", "fo"},
      {"base32", "MZXW6===", "foo"},
      {"base32", "MZXW6YQ=", "foob"},
      {"base32", "MZXW6YTB", "fooba"},
      {"base32", "MZ======", nullptr},  // unused bits set
      {"base32", "MZXW6YR=", nullptr},  // unused bits set
      {"base32", "MZXW6Y==", nullptr},  // 2 "=" pads nothing
      {"base32", "MY", nullptr},
      {"base32", "my======", nullptr},
      {"base32hex", "CPNMUOJ1E8======", "foobar"},
      {"base32hex", "MZXW6YTBOI======", nullptr},  // W, X, Y, Z are not in the hex alphabet
      {"base16", "666F6F", "foo"},
      {"base16", "666f6f", "foo"},  // lower case is decoded after upper-casing
      {"base16", "666F6f", "foo"},
      {"base16", "666F6", nullptr},  // odd length
      {"base16", "666G", nullptr},
      {"base16", "66==", nullptr},
      {"base16", "", ""},
  };
  for (const CodecRow& row : rows) {
    const ContentEncoding* encoding = builtin_content_encoding(row.encoding);
    ASSERT_NE(encoding, nullptr) << row.encoding;
    EXPECT_EQ(encoding->check(row.text), row.decoded != nullptr) << row.encoding << " " << row.text;
    ContentConversion converted = encoding->convert(row.text);
    // Holds for malformed rows too: bad input is a value with an empty optional inside, not an
    // error.
    ASSERT_TRUE(converted.has_value()) << row.encoding << " " << row.text;
    std::optional<std::string> expected;
    // Assigned only when non-null, because a std::string must not be built from a null pointer.
    if (row.decoded) expected = row.decoded;
    EXPECT_EQ(*converted, expected) << row.encoding << " " << row.text;
  }
}

TEST(Content, NamesAreExact) {
  for (const char* name : {"base64", "base64url", "base32", "base32hex", "base16"})
    EXPECT_NE(builtin_content_encoding(name), nullptr) << name;
  // Lookup neither folds case nor trims, so a trailing space is enough to miss.
  for (const char* name : {"BASE64", "Base64", "base-64", "quoted-printable", "", "base64 "})
    EXPECT_EQ(builtin_content_encoding(name), nullptr) << name;
  EXPECT_NE(builtin_content_media_type_check("application/json"), nullptr);
  EXPECT_EQ(builtin_content_media_type_check("Application/JSON"), nullptr);
  EXPECT_EQ(builtin_content_media_type_check("text/plain"), nullptr);
}

TEST(Content, DecodedBytesThatAreNotUtf8) {
  const ContentEncoding* base64 = builtin_content_encoding("base64");
  EXPECT_TRUE(base64->check("/w=="));  // the byte 0xFF decodes
  ContentConversion converted = base64->convert("YeKC");  // "a" then a cut-off 3-byte sequence
  ASSERT_FALSE(converted.has_value());
  // The error hands back all the decoded bytes, including the valid "a" in front of the fault.
  EXPECT_EQ(converted.error().bytes, "a\xE2\x82");
  EXPECT_EQ(converted.error().valid_up_to, 1u);
  // No length means that the input ended inside a sequence that more bytes could have completed;
  // 0xFF below can never start one, so its length is 1.
  EXPECT_EQ(converted.error().error_len, std::nullopt);
  converted = base64->convert("/w==");
  ASSERT_FALSE(converted.has_value());
  EXPECT_EQ(converted.error().valid_up_to, 0u);
  EXPECT_EQ(converted.error().error_len, 1u);
}

TEST(Content, Utf8ErrorPosition) {
  struct Row {
    const char* text;
    std::size_t valid_up_to;
    std::optional<std::size_t> error_len;
  };
  // The length covers the bytes that still formed a possible start. E2 82 before "a" gives 2, but
  // E0 80 gives 1, since 80 may not follow E0. The literal is split before "a" because the hex
  // escape would otherwise take that letter as another digit.
  const Row rows[] = {
      {"ab\x80", 2, 1},          {"\xE2\x82" "a", 0, 2},   {"\xE2\x82", 0, std::nullopt},
      {"\xE0\x80\x80", 0, 1},    {"\xED\xA0\x80", 0, 1},   {"\xF0\x90\x80", 0, std::nullopt},
      {"\xF0\x90\x80x", 0, 3},   {"\xF5\x80\x80", 0, 1},   {"\xC0\xAF", 0, 1},
  };
  for (const Row& row : rows) {
    auto error = utf8_error(row.text);
    ASSERT_TRUE(error) << row.text;
    EXPECT_EQ(error->valid_up_to, row.valid_up_to) << row.text;
    EXPECT_EQ(error->error_len, row.error_len) << row.text;
  }
  EXPECT_FALSE(utf8_error("plain \xC3\xA9"));
}

TEST(Content, JsonMediaType) {
  ContentMediaTypeCheck check = builtin_content_media_type_check("application/json");
  // JSON allows only space, tab, line feed and carriage return around a value, and any single
  // value will do, not just an object.
  for (const char* yes : {"{}", " \t\r\n[1, {\"a\": null}] \n", "\"text\"", "-1.5e3", "null"})
    EXPECT_TRUE(check(yes)) << yes;
  // The text must be exactly one document: empty input, a second value and trailing characters
  // fail, as do form feed and vertical tab, which are not JSON whitespace.
  for (const char* no : {"", " ", "1 2", "{} {}", "{}x", "[1,]", "{'a': 1}", "\f{}", "{}\v"})
    EXPECT_FALSE(check(no)) << no;
}

}  // namespace
}  // namespace varnitel

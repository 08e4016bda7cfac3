// Compiler options: the record's own content entries come before the
// built-in tables, and may switch a name off.

#include <gtest/gtest.h>

#include "validator/options.h"

namespace varnitel {
namespace {

TEST(ValidatorOptions, ContentLookups) {
  ValidatorOptions options;
  ASSERT_NE(options.content_encoding_check("base64"), nullptr);
  EXPECT_TRUE((*options.content_encoding_check("base64"))("Zm8="));
  EXPECT_EQ(options.content_encoding_check("BASE64"), nullptr);  // names are case-sensitive
  ASSERT_NE(options.content_media_type_check("application/json"), nullptr);
  EXPECT_FALSE((*options.content_media_type_check("application/json"))("1 2"));

  // Decoded bytes that are not UTF-8: the converter's FromUtf8 error, while
  // the check accepts the text.
  const ContentConverter* convert = options.content_encoding_convert("base64");
  ASSERT_NE(convert, nullptr);
  EXPECT_TRUE((*options.content_encoding_check("base64"))("/w=="));
  auto converted = (*convert)("/w==");
  ASSERT_FALSE(converted);
  EXPECT_EQ(describe_error(*converted.error()),
            (ErrorDescription{"contentEncoding", "invalid utf-8 sequence of 1 bytes from index 0"}));
  EXPECT_EQ(**(*convert)("Zm8="), "fo");

  // An own entry without a pair switches base64 off; an own media type.
  options.encodings.emplace("base64", std::nullopt);
  EXPECT_EQ(options.content_encoding_check("base64"), nullptr);
  EXPECT_NE(options.content_encoding_check("base32"), nullptr);
  options.media_types.emplace("text/plain", ContentCheck([](std::string_view) { return true; }));
  EXPECT_NE(options.content_media_type_check("text/plain"), nullptr);
  EXPECT_NE(options.content_media_type_check("application/json"), nullptr);
}

}  // namespace
}  // namespace varnitel

#pragma once
// The built-in checks of "contentEncoding" and "contentMediaType": the five
// RFC 4648 encodings "base64", "base64url", "base32", "base32hex" and
// "base16", and the media type "application/json". Names are looked up byte
// for byte (case-sensitive: "BASE64" has no check). The compiler consults
// the options' own tables first and falls back on these.

#include <cstddef>      // std::size_t
#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// Decoded content that is not UTF-8: the bytes, the length of their valid
/// prefix, and the length of the invalid sequence there (nothing when the
/// bytes end inside a sequence). The compiler turns it into the FromUtf8
/// validation error.
struct FromUtf8Error {
  std::string bytes;
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;
};

/// A converter's answer: the decoded text; nothing when the text is not
/// valid in the encoding; or the FromUtf8 error.
using ContentConversion = std::expected<std::optional<std::string>, FromUtf8Error>;

/// true: the text is valid content of the media type.
using ContentMediaTypeCheck = bool (*)(std::string_view text);
/// true: the text is valid in the encoding.
using ContentEncodingCheck = bool (*)(std::string_view text);
using ContentEncodingConverter = ContentConversion (*)(std::string_view text);

struct ContentEncoding {
  ContentEncodingCheck check;
  ContentEncodingConverter convert;
};

/// The built-in pair of an encoding name, or nullptr.
///   builtin_content_encoding("base64")->check("Zm8=") == true
const ContentEncoding* builtin_content_encoding(std::string_view name) noexcept;

/// The built-in check of a media type name, or nullptr.
ContentMediaTypeCheck builtin_content_media_type_check(std::string_view name) noexcept;

/// "application/json": the text is exactly one JSON value, with only JSON
/// white space around it ("" and "1 2" are not).
bool is_json_content(std::string_view text);

}  // namespace varnitel

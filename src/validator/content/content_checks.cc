// The built-in content tables. Five encodings and one media type are a few
// comparisons of short names, so the tables are constant arrays searched in
// order: nothing to build, nothing to lock, no hashing.
// Tested by tests/cpp/validator/validator_content_test.cc.

#include "validator/content/content_checks.h"

#include <array>  // std::array

#include "json/reader.h"
#include "support/utf8.h"
#include "validator/content/content_codec.h"

namespace varnitel {

namespace {

// Lower-case hexadecimal is decoded after a second, upper-cased attempt.
bool decode_base16_any_case(std::string_view text, std::string* out) {
  if (decode_base16(text, out)) return true;
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (out) out->clear();
  return decode_base16(upper, out);
}

template <auto Decode>
bool check(std::string_view text) {
  return Decode(text, nullptr);
}

template <auto Decode>
ContentConversion convert(std::string_view text) {
  std::string bytes;
  if (!Decode(text, &bytes)) return std::nullopt;
  if (auto error = utf8_error(bytes)) return std::unexpected(FromUtf8Error{std::move(bytes), error->valid_up_to, error->error_len});
  return bytes;
}

bool base64(std::string_view text, std::string* out) { return decode_base64(text, Base64Alphabet::Standard, out); }
bool base64url(std::string_view text, std::string* out) { return decode_base64(text, Base64Alphabet::Url, out); }
bool base32(std::string_view text, std::string* out) { return decode_base32(text, Base32Alphabet::Standard, out); }
bool base32hex(std::string_view text, std::string* out) { return decode_base32(text, Base32Alphabet::Hex, out); }

struct EncodingRow {
  std::string_view name;
  ContentEncoding encoding;
};

constexpr std::array kEncodings = {
    EncodingRow{"base64", {check<base64>, convert<base64>}},
    EncodingRow{"base64url", {check<base64url>, convert<base64url>}},
    EncodingRow{"base32", {check<base32>, convert<base32>}},
    EncodingRow{"base32hex", {check<base32hex>, convert<base32hex>}},
    EncodingRow{"base16", {check<decode_base16_any_case>, convert<decode_base16_any_case>}},
};

}  // namespace

const ContentEncoding* builtin_content_encoding(std::string_view name) noexcept {
  for (const EncodingRow& row : kEncodings)
    if (row.name == name) return &row.encoding;
  return nullptr;
}

ContentMediaTypeCheck builtin_content_media_type_check(std::string_view name) noexcept {
  return name == "application/json" ? is_json_content : nullptr;
}

bool is_json_content(std::string_view text) { return parse_json(text).has_value(); }

}  // namespace varnitel

#pragma once
// The base-N codecs of RFC 4648, decoding strictly: only the alphabet's
// characters and, where the encoding pads, "=" at the end; no white space or
// line breaks; the length a whole number of blocks with exactly the padding
// the last block needs; the unused low bits of the last character zero, so
// every byte string has exactly one valid text. The empty text is valid.

#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

enum class Base64Alphabet : unsigned char {
  Standard,  // RFC 4648 section 4: A-Z a-z 0-9 + /
  Url,       // section 5: A-Z a-z 0-9 - _
};

enum class Base32Alphabet : unsigned char {
  Standard,  // section 6: A-Z 2-7
  Hex,       // section 7: 0-9 A-V
};

/// Whether `text` decodes; the bytes are appended to `out` when it is not
/// null (on failure `out` may hold a partial result).
///   decode_base64("Zm8=", Base64Alphabet::Standard, &bytes) -> true, "fo"
///   decode_base64("Zm8", ...) -> false (no padding); "Zm9=" -> false (bits)
bool decode_base64(std::string_view text, Base64Alphabet alphabet, std::string* out);
/// Blocks of 8 characters; the last holds 0, 1, 3, 4 or 6 "=".
bool decode_base32(std::string_view text, Base32Alphabet alphabet, std::string* out);
/// Section 8: pairs of 0-9 A-F, upper case only, no padding.
bool decode_base16(std::string_view text, std::string* out);

}  // namespace varnitel

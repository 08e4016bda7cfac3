#pragma once
// UTF-8 validation and decoding (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF).

#include <cstddef>      // std::size_t
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// Bytes in the valid UTF-8 sequence at `p` (of `left` bytes), or 0.
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) noexcept;

/// Length of the longest valid UTF-8 prefix of `text`.
std::size_t utf8_valid_prefix(std::string_view text) noexcept;

inline bool is_valid_utf8(std::string_view text) noexcept {
  return utf8_valid_prefix(text) == text.size();
}

/// Decodes the character starting at `text[at]` and advances `at` past it;
/// an invalid sequence yields U+FFFD and advances by one maximal invalid
/// subpart, as the Unicode standard recommends for replacement.
char32_t utf8_next(std::string_view text, std::size_t& at) noexcept;

/// Appends the UTF-8 form of `c` (which must be a scalar value).
void utf8_append(std::string& out, char32_t c);

/// `text` with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace varnitel

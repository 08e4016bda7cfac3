#pragma once
// UTF-8 validation and decoding (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF).

#include <cstddef>      // std::size_t
#include <optional>     // std::optional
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

/// Bytes in the maximal subpart of the ill-formed sequence at `p` (of `left`
/// bytes, at least one): the lead byte and the continuation bytes that could
/// still have completed it; 1 for a byte that never begins a sequence.
std::size_t utf8_maximal_subpart(const unsigned char* p, std::size_t left) noexcept;

/// Where a text stops being UTF-8: the length of its valid prefix and the
/// length of the invalid sequence there, or nothing for that length when
/// the text ends inside a sequence that could still have been completed.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_len;
};

/// Nothing for valid UTF-8.
///   utf8_error("a\xE2\x82") == {1, nullopt}, utf8_error("\xE2\x82a") == {0, 2}
std::optional<Utf8Error> utf8_error(std::string_view text) noexcept;

/// Decodes the character starting at `text[at]` and advances `at` past it;
/// an invalid sequence yields U+FFFD and advances by one maximal invalid
/// subpart, as the Unicode standard recommends for replacement.
char32_t utf8_next(std::string_view text, std::size_t& at) noexcept;

/// Appends the UTF-8 form of `c` (which must be a scalar value).
void utf8_append(std::string& out, char32_t c);

/// `text` with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace varnitel

#pragma once
// Texts that a message quotes from a description or the traffic, bounded:
// a fuzzer's megabyte path must make neither a megabyte warning nor a
// megabyte key in the set of warnings said once.

#include <cstddef>      // std::size_t
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// What a message quotes of one text: a path, a media type, a name.
inline constexpr std::size_t kQuotedCharacters = 200;

/// `text` when it has at most `characters` characters (UTF-8 sequences; a
/// byte that begins none counts as one), else its first `characters` and
/// "...(N more bytes, digest H)", H the hexadecimal 64-bit digest of the
/// rest: texts that differ past the cut stay apart. The digest is the same
/// in every process, so workers and their controller name a text alike.
///
///   bounded_text("/" + 10 x "a", 4) == "/aaa...(7 more bytes, digest 3f2e...)"
std::string bounded_text(std::string_view text, std::size_t characters = kQuotedCharacters);

/// What a whole message (a warning, or the key it is said once by) may
/// hold: a few quoted texts and the words around them.
inline constexpr std::size_t kMessageCharacters = 2000;

/// `message`, cut as `bounded_text` cuts a text when it has more than
/// kMessageCharacters characters: a net under messages that quote a text
/// without bounding it.
std::string bounded_message(std::string message);

}  // namespace varnitel

#pragma once
// The two functions every writer of the HTML report puts document and
// traffic texts through: one for element content, one for attribute values.
//
// Element content only needs the characters that start markup or an entity;
// a quote there is plain text. Attribute values are always written between
// double quotes, so a double quote must go as well, while a single quote
// cannot end the value. A writer must therefore never put a text-escaped
// text into an attribute, nor any text into an attribute in single quotes
// or without quotes.

#include <cstddef>      // std::size_t
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// "&" "<" ">" and U+00A0 become "&amp;" "&lt;" "&gt;" "&nbsp;"; a control
/// character or a bidirectional format character becomes a visible escape,
/// as the text report writes it ("\x1b", "\x00", "\x7f", "\u009b",
/// "\u202e"), tab, line feed and carriage return aside; everything else,
/// both quotes included, is copied.
///
///   escape_html_text(out, "a<b & \"c\"")  appends  a&lt;b &amp; "c"
///   escape_html_text(out, "\x1b[2J")       appends  \x1b[2J
void escape_html_text(std::string& out, std::string_view text);

/// "\"" "&" "<" ">" become "&quot;" "&amp;" "&lt;" "&gt;", control and
/// bidirectional format characters as in element content; single quotes and U+00A0 are copied.
///
///   escape_html_attribute(out, "a<b & \"c\"")  appends  a&lt;b &amp; &quot;c&quot;
void escape_html_attribute(std::string& out, std::string_view text);

/// The same into a buffer with room for `kHtmlEscapeGrowth` bytes per byte
/// of `text`; returns the end of what was written.
inline constexpr std::size_t kHtmlEscapeGrowth = 6;
char* escape_html_text(char* out, std::string_view text) noexcept;
char* escape_html_attribute(char* out, std::string_view text) noexcept;

}  // namespace varnitel

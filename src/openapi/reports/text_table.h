#pragma once
// The table renderer of the text report: display widths (ANSI escape
// sequences count zero columns, wide characters two), width fitting and
// cell breaking. Private to this folder.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t, std::uint64_t
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

namespace varnitel::reports {

/// `text` as a terminal shows it without obeying it: each control character
/// and each bidirectional format character becomes a visible escape, so a
/// description's or a request's text can neither move the cursor, retitle
/// the window, clear the screen, break a table line nor reorder the text
/// around it. C0 and DEL: "\n", "\r", "\t", else "\x1b"; C1:
/// "\u009b"; bidirectional (`bidi_controls.h`): "\u202e"; a byte of an
/// ill-formed UTF-8 sequence: "\xff". Everything else is kept.
///   escape_controls("/a\x1b[2J\tb") == "/a\\x1b[2J\\tb"
std::string escape_controls(std::string_view text);

/// Columns the text occupies on a terminal: escape sequences ("\x1b[31m")
/// and other control characters 0, combining marks and format characters
/// 0, East Asian wide and fullwidth characters 2, anything else 1.
std::size_t display_width(std::string_view text);

/// `text` broken into pieces no wider than `width` display columns, between
/// characters; an escape sequence is never split. A piece holds at least
/// one character, so a width below one character's still makes progress.
std::vector<std::string_view> break_text(std::string_view text, std::size_t width);

struct TableCell {
  std::string text;         // lines separated by "\n"
  std::uint8_t colour = 0;  // SGR code around every line of the text; 0 none
};

struct TableColumn {
  bool align_right = false;
  std::size_t padding_left = 0;  // also the column's narrowest width
};

/// Widths above this are taken as this (or as the table's natural width,
/// when that is wider): a table wider than any terminal would only grow
/// every line to the asked width, and 10**12 would exhaust memory.
inline constexpr std::uint64_t kMaxTableWidth = 1024;

/// Renders rows of cells (one per column) with a rule of "-" before each
/// row index in `rules_before`, fitted to `width`: a wider table shrinks,
/// narrowest column first (ties: the rightmost), down to the paddings; a
/// narrower one widens its widest column (ties: the leftmost). Lines are
/// joined by "\n", with none after the last.
std::string render_table(const std::vector<std::vector<TableCell>>& rows, const std::vector<TableColumn>& columns,
                         const std::vector<std::size_t>& rules_before, std::uint64_t width);

}  // namespace varnitel::reports

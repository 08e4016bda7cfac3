// Width fitting is arithmetic: shrinking one column at a time, narrowest
// first, takes each column in turn down to its floor (a column only gets
// narrower, so it stays the narrowest), and widening gives the whole
// surplus to the widest column. No step loops per column of width, so a
// width of 10**12 costs nothing before the clamp bounds the text.
// Tested by tests/cpp/reports/reports_text_test.cc.

#include "openapi/reports/text_table.h"

#include <algorithm>  // std::max, std::sort

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "openapi/reports/bidi_controls.h"
#include "support/utf8.h"

namespace varnitel::reports {
namespace {

struct Unit {
  std::size_t end = 0;  // offset after the unit
  std::size_t width = 0;
};

// The control range is tested before the ICU lookup: its category, U_CONTROL_CHAR, is not among
// the cases below, so those characters would otherwise count as one column.
std::size_t code_point_width(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
      return 0;
    default:
      break;
  }
  int east_asian = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ? 2 : 1;
}

// One escape sequence (CSI: ESC "[" parameters, intermediates, final byte)
// or one character, starting at `at`.
Unit next_unit(std::string_view text, std::size_t at) {
  // `i` starts past the ESC, so the scan moves on even when ESC is the last byte. An ESC without
  // "[" is a unit by itself, and a CSI sequence that lacks a final byte ends where it breaks off,
  // leaving the byte found there to start the next unit.
  if (text[at] == '\x1b') {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '[') {
      ++i;
      while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 &&
             static_cast<unsigned char>(text[i]) <= 0x3F)
        ++i;
      if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x40 &&
          static_cast<unsigned char>(text[i]) <= 0x7E)
        ++i;
    }
    return {i, 0};
  }
  std::size_t next = at;
  char32_t c = utf8_next(text, next);
  return {next, code_point_width(c)};
}

// An empty text gives one empty line and "a\n" gives "a" and "", so every cell has at least one
// line. The views point into `text`, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
}

// Writes exactly `digits` hex digits, highest first: 0x1b with two digits shifts by 4 for "1",
// then by 0 for "b". Higher bits of a larger value are dropped.
void append_escape(std::string& out, std::string_view prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    unsigned char byte = bytes[at];
    if (byte < 0x20 || byte == 0x7F) {
      switch (byte) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: append_escape(out, "\\x", byte, 2); break;
      }
      ++at;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    // Length 0 means an ill-formed sequence: only its first byte is escaped, and the scan resumes
    // at the very next byte, so intact text after it is kept.
    std::size_t length = utf8_sequence_length(bytes + at, text.size() - at);
    if (length == 0) {
      append_escape(out, "\\x", byte, 2);
      ++at;
    } else if (length == 2 && byte == 0xC2 && bytes[at + 1] < 0xA0) {
      append_escape(out, "\\u00", bytes[at + 1], 2);  // U+0080 to U+009F
      at += 2;
    } else if (BidiControl bidi = bidi_control_at(text, at); bidi.length != 0) {
      append_escape(out, "\\u", bidi.code_point, 4);
      at += bidi.length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    Unit unit = next_unit(text, at);
    width += unit.width;
    at = unit.end;
  }
  return width;
}

std::vector<std::string_view> break_text(std::string_view text, std::size_t width) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t used = 0;
  for (std::size_t at = 0; at < text.size();) {
    Unit unit = next_unit(text, at);
    // Units of zero width never open a piece, so a combining mark or a closing colour sequence
    // stays with the character before it. `used > 0` lets a first character wider than `width`
    // through. "abcde" at width 2 gives "ab", "cd", "e".
    if (unit.width > 0 && used > 0 && used + unit.width > width) {
      pieces.push_back(text.substr(start, at - start));
      start = at;
      used = 0;
    }
    used += unit.width;
    at = unit.end;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Works in three passes: measure every cell, fit the column widths to the target, then write the
// rows. Each row needs at least as many cells as there are columns, and `rules_before` must
// ascend.
std::string render_table(const std::vector<std::vector<TableCell>>& rows, const std::vector<TableColumn>& columns,
                         const std::vector<std::size_t>& rules_before, std::uint64_t width) {
  const std::size_t n = columns.size();

  // Natural widths.
  std::vector<std::vector<std::vector<std::string_view>>> cells(rows.size());
  std::vector<std::size_t> widths(n);
  // Starting at the padding keeps every width at or above it, so the unsigned subtractions of
  // `padding_left` below cannot wrap.
  for (std::size_t c = 0; c < n; ++c) widths[c] = columns[c].padding_left;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    cells[r].resize(n);
    for (std::size_t c = 0; c < n; ++c) {
      cells[r][c] = split_lines(rows[r][c].text);
      for (std::string_view line : cells[r][c])
        widths[c] = std::max(widths[c], columns[c].padding_left + display_width(line));
    }
  }
  std::uint64_t natural = 0;
  for (std::size_t w : widths) natural += w;
  // A width of 5000 gives 1024 for a table 80 wide, but 1500 for one whose natural width is 1500,
  // which is then left unshrunk.
  std::uint64_t target = width <= kMaxTableWidth ? width : std::max(kMaxTableWidth, natural);

  if (natural > target) {
    // Narrowest first; among equals the rightmost.
    std::vector<std::size_t> order(n);
    for (std::size_t c = 0; c < n; ++c) order[c] = c;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      // The index breaks ties, so the order is fully determined although std::sort is not stable.
      return widths[a] != widths[b] ? widths[a] < widths[b] : a > b;
    });
    // With widths 20, 9, 9, paddings 0, 3, 3 and a target of 30, the excess is 8: the last column
    // gives up 6 and the middle one 2, leaving 20, 7, 3. Excess that remains once all columns are
    // at their paddings is dropped, and the table stays wider than asked.
    std::uint64_t excess = natural - target;
    for (std::size_t c : order) {
      std::uint64_t room = widths[c] - columns[c].padding_left;
      std::uint64_t cut = std::min(room, excess);
      widths[c] -= static_cast<std::size_t>(cut);
      excess -= cut;
    }
  } else if (natural < target && n > 0) {
    std::size_t widest = 0;
    for (std::size_t c = 1; c < n; ++c)
      if (widths[c] > widths[widest]) widest = c;
    widths[widest] += static_cast<std::size_t>(target - natural);
  }
  // Summed after fitting, so the rules match the final columns rather than the requested width.
  std::size_t table_width = 0;
  for (std::size_t w : widths) table_width += w;

  std::string out;
  bool first_line = true;
  auto new_line = [&] {
    if (!first_line) out += '\n';
    first_line = false;
  };
  std::size_t next_rule = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // `next_rule` only moves forward across rows. A repeated index draws a rule each time, while
    // an index smaller than its predecessor is passed over without one.
    for (; next_rule < rules_before.size() && rules_before[next_rule] <= r; ++next_rule)
      if (rules_before[next_rule] == r) {
        new_line();
        out.append(table_width, '-');
      }
    // Break what no longer fits, then write the row line by line.
    std::vector<std::vector<std::string_view>> lines(n);
    std::size_t height = 1;
    for (std::size_t c = 0; c < n; ++c) {
      std::size_t room = widths[c] - columns[c].padding_left;
      for (std::string_view line : cells[r][c]) {
        if (display_width(line) <= room) {
          lines[c].push_back(line);
          continue;
        }
        auto pieces = break_text(line, std::max<std::size_t>(room, 1));
        // The padding that holds a column at its minimum width would only
        // wrap onto lines of its own.
        while (pieces.size() > 1 && pieces.back().find_first_not_of(' ') == std::string_view::npos) pieces.pop_back();
        lines[c].insert(lines[c].end(), pieces.begin(), pieces.end());
      }
      height = std::max(height, lines[c].size());
    }
    for (std::size_t i = 0; i < height; ++i) {
      new_line();
      for (std::size_t c = 0; c < n; ++c) {
        // A cell with fewer lines than the row is high is filled with blanks, which keeps the
        // columns to its right aligned.
        std::string_view text = i < lines[c].size() ? lines[c][i] : std::string_view();
        std::size_t room = widths[c] - columns[c].padding_left;
        std::size_t used = display_width(text);
        // A single character can be wider than the room, and the unsigned difference would then
        // wrap to a huge fill.
        std::size_t fill = room > used ? room - used : 0;
        out.append(columns[c].padding_left, ' ');
        if (columns[c].align_right) out.append(fill, ' ');
        std::uint8_t colour = rows[r][c].colour;
        // The colour is opened and reset on every line around the text alone, so padding and
        // neighbouring cells stay plain when a cell spans several lines.
        if (colour != 0 && !text.empty()) {
          fmt::format_to(std::back_inserter(out), "\x1b[{}m{}\x1b[0m", colour, text);
        } else {
          out += text;
        }
        if (!columns[c].align_right) out.append(fill, ' ');
      }
    }
  }
  // An index equal to the row count draws a closing rule under the last row; larger ones draw
  // nothing.
  for (; next_rule < rules_before.size(); ++next_rule)
    if (rules_before[next_rule] == rows.size()) {
      new_line();
      out.append(table_width, '-');
    }
  return out;
}

}  // namespace varnitel::reports

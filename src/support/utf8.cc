/*
 * Checks, decodes, encodes and repairs UTF-8 text. The check of one sequence is the base: the
 * prefix scan repeats it until it gives 0, and the decoder picks its bit layout by the length it
 * returns. Where it gives 0, the maximal subpart says how many bytes to report or step over, so
 * error reports and replacement agree on the extent of a bad sequence. The lossy copy joins these
 * steps, and no state is kept between calls.
 */
#include "support/utf8.h"

#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memcpy

namespace varnitel {

std::size_t utf8_sequence_length(const unsigned char* p, std::size_t left) noexcept {
  unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  // Refuses stray continuation bytes (0x80 to 0xBF), and 0xC0 and 0xC1, which could only begin
  // overlong forms of ASCII.
  if (b0 < 0xC2) return 0;
  auto cont = [&](std::size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (b0 < 0xE0) return cont(1) ? 2 : 0;
  if (b0 < 0xF0) {
    // b1 is read before cont gets to check the bound, so the length has to be tested first.
    if (left < 2) return 0;
    unsigned char b1 = p[1];
    if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogates
    return cont(1) && cont(2) ? 3 : 0;
  }
  if (b0 < 0xF5) {
    if (left < 2) return 0;
    unsigned char b1 = p[1];
    if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b0 == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    return cont(1) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

std::size_t utf8_valid_prefix(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      // The copy allows any alignment of p + i. The mask tests the top bit of each byte, so byte
      // order does not matter.
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    // The word loop may have used up the text exactly, and the sequence check reads its first byte
    // unasked.
    if (i >= n) break;
    std::size_t len = utf8_sequence_length(p + i, n - i);
    if (len == 0) return i;
    i += len;
  }
  return n;
}

std::size_t utf8_maximal_subpart(const unsigned char* p, std::size_t left) noexcept {
  unsigned char b0 = p[0];
  // Bytes that never begin a sequence are a subpart of their own.
  std::size_t want = b0 >= 0xF5 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 1;
  std::size_t length = 1;
  // For E2 82 41, want is 3 and 0x41 is no continuation byte, so the length is 2.
  while (length < want && length < left && (p[length] & 0xC0) == 0x80) {
    // The second byte has a narrower range for some lead bytes.
    if (length == 1 && ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] > 0x9F) ||
                        (b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] > 0x8F)))
      break;
    ++length;
  }
  return length;
}

std::optional<Utf8Error> utf8_error(std::string_view text) noexcept {
  std::size_t valid = utf8_valid_prefix(text);
  if (valid == text.size()) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + valid;
  std::size_t left = text.size() - valid;
  std::size_t length = utf8_maximal_subpart(p, left);
  // A subpart that runs into the end may yet have been completed.
  bool cut_short = length == left && p[0] >= 0xC2 && p[0] < 0xF5;
  return Utf8Error{valid, cut_short ? std::nullopt : std::optional(length)};
}

// Needs at < text.size(), since the first byte is read unchecked. Each call moves at forward by
// one byte or more, so a loop over it ends.
char32_t utf8_next(std::string_view text, std::size_t& at) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  std::size_t left = text.size() - at;
  std::size_t len = utf8_sequence_length(p, left);
  if (len == 0) {
    at += utf8_maximal_subpart(p, left);
    return 0xFFFD;
  }
  at += len;
  switch (len) {
    case 1:
      return p[0];
    case 2:
      return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
      return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
             (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

void utf8_append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC gives E2 (0xE0 | 2), 82 (0x80 | 2) and AC (0x80 | 0x2C).
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view text) {
  std::size_t valid = utf8_valid_prefix(text);
  std::string out(text.substr(0, valid));
  std::size_t at = valid;
  // Does not run for valid text, which the prefix has copied whole.
  while (at < text.size()) {
    std::size_t start = at;
    char32_t c = utf8_next(text, at);
    if (c == 0xFFFD && !(at - start == 3 && text.compare(start, 3, "\xEF\xBF\xBD") == 0))
      utf8_append(out, 0xFFFD);
    else
      out.append(text, start, at - start);
  }
  return out;
}

}  // namespace varnitel

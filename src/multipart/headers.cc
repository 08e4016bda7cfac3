// The header block of one part and the two headers the readers use.
//
// Header lines follow RFC 9112 section 5: a token, ':', optional white
// space, a value of visible characters, spaces, tabs and bytes from 0x80 up,
// then "\r\n" (a bare "\n" is accepted too). Folded lines are refused, as
// RFC 9112 allows. Tested by tests/cpp/recorders/multipart_parts_test.cc.

#include "multipart/multipart.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

// Accepts only the bytes of a header name. A space is refused, so "Name : x" fails at the colon
// check in parse_header_block, and bytes from 0x80 up fall through to the default case.
bool is_tchar(unsigned char c) noexcept {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// CR and LF lie below 0x20, so the value scan stops at the line end by itself. Bytes from 0x80 up
// pass unchecked, which leaves UTF-8 validity to the readers of each header.
bool is_value_byte(unsigned char c) noexcept { return c == '\t' || (c >= 0x20 && c != 0x7f); }

// Only `text` is folded, so `lower` must already be lower case: a capital in it could never match.
bool equals_ascii_nocase(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// With duplicate headers the first one wins. The pointer refers into `headers` and dangles once
// that vector is changed or destroyed.
const MultipartHeader* find_header(const std::vector<MultipartHeader>& headers, std::string_view lower) {
  for (const MultipartHeader& header : headers)
    if (equals_ascii_nocase(header.name, lower)) return &header;
  return nullptr;
}

bool is_white_space(char32_t c) noexcept {
  if ((c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200a) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

}  // namespace

// The stored names and values are slices of `block`, so its bytes must outlive `headers`. On
// Incomplete or Invalid, `headers` still holds the lines read before the stop.
HeaderBlockStatus parse_header_block(std::string_view block, std::vector<MultipartHeader>& headers) {
  headers.clear();
  std::size_t at = 0;
  const std::size_t size = block.size();
  for (;;) {
    if (at >= size) return HeaderBlockStatus::Incomplete;
    // Each pass starts at the beginning of a line, so a line break here is the empty line. A block
    // that opens with it is Complete with no headers.
    if (block[at] == '\n') return HeaderBlockStatus::Complete;
    if (block[at] == '\r') {
      if (at + 1 >= size) return HeaderBlockStatus::Incomplete;
      return block[at + 1] == '\n' ? HeaderBlockStatus::Complete : HeaderBlockStatus::Invalid;
    }
    std::size_t name_start = at;
    while (at < size && is_tchar(static_cast<unsigned char>(block[at]))) ++at;
    // A folded line starts with a space or tab, which is no name byte, so it ends here with an
    // empty name.
    if (at == name_start) return HeaderBlockStatus::Invalid;
    if (at >= size) return HeaderBlockStatus::Incomplete;
    if (block[at] != ':') return HeaderBlockStatus::Invalid;
    std::string_view name = block.substr(name_start, at - name_start);
    ++at;
    while (at < size && (block[at] == ' ' || block[at] == '\t')) ++at;
    std::size_t value_start = at;
    while (at < size && is_value_byte(static_cast<unsigned char>(block[at]))) ++at;
    // `at` must stay on the line break for the checks below, so a second index drops the trailing
    // padding. For "a: b \r\n", value_start is 3, `at` is 5 and value_end goes from 5 to 4,
    // leaving "b".
    std::size_t value_end = at;
    while (value_end > value_start && (block[value_end - 1] == ' ' || block[value_end - 1] == '\t')) --value_end;
    if (at >= size) return HeaderBlockStatus::Incomplete;
    if (block[at] == '\r') {
      if (at + 1 >= size) return HeaderBlockStatus::Incomplete;
      if (block[at + 1] != '\n') return HeaderBlockStatus::Invalid;
      at += 2;
    } else if (block[at] == '\n') {
      at += 1;
    } else {
      return HeaderBlockStatus::Invalid;
    }
    // Tested before the push, so 32 headers are accepted and the 33rd well-formed line makes the
    // block Invalid.
    if (headers.size() == kMaxPartHeaders) return HeaderBlockStatus::Invalid;
    headers.push_back({name, block.substr(value_start, value_end - value_start)});
  }
}

std::expected<std::pair<std::optional<std::string_view>, std::optional<std::string_view>>, MultipartError>
parse_content_disposition(const std::vector<MultipartHeader>& headers) {
  const MultipartHeader* header = find_header(headers, "content-disposition");
  if (header == nullptr) return std::unexpected(MultipartError::MissingDisposition);
  // Checked before splitting, so both returned slices hold whole UTF-8 text.
  if (!is_valid_utf8(header->value)) return std::unexpected(MultipartError::InvalidDisposition);
  std::optional<std::string_view> name, filename;
  std::string_view rest = header->value;
  for (;;) {
    std::size_t semicolon = rest.find(';');
    // On the last piece `semicolon` is npos, and substr then takes all that remains. Trimming
    // comes first because the space after ';' would defeat starts_with.
    std::string_view piece = trim_white_space(rest.substr(0, semicolon));
    // "name=" with nothing after it gives a present but empty name, which differs from an absent
    // one. A repeated parameter overwrites the earlier value.
    if (piece.size() > 4 && piece.starts_with("name="))
      name = trim_quotes(piece.substr(5));
    else if (piece.size() > 8 && piece.starts_with("filename="))
      filename = trim_quotes(piece.substr(9));
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return std::pair{name, filename};
}

std::optional<std::string> part_content_type(const std::vector<MultipartHeader>& headers) {
  const MultipartHeader* header = find_header(headers, "content-type");
  if (header == nullptr) return std::nullopt;
  // The result owns its text, since replacing bad bytes can't be done in a slice of the body.
  return utf8_lossy(header->value);
}

std::string_view trim_quotes(std::string_view text) noexcept {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  while (!text.empty()) {
    std::size_t at = 0;
    std::size_t length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    if (length == 0 || !is_white_space(utf8_next(text, at))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // A character is at most four bytes: step back over continuation bytes.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
    std::string_view last = text.substr(start);
    std::size_t length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(last.data()), last.size());
    std::size_t at = 0;
    // The sequence must fill the whole tail. For a final U+3000 (e3 80 80), `start` steps back two
    // bytes and length 3 equals the tail's 3, so it is removed. For 'a' followed by a stray 0x80,
    // length 1 differs from 2 and trimming stops.
    if (length != last.size() || !is_white_space(utf8_next(last, at))) break;
    text.remove_suffix(length);
  }
  return text;
}

}  // namespace varnitel

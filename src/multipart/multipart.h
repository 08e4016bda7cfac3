#pragma once
// Reading a multipart body (the boundary framing of RFC 2046 as RFC 7578
// uses it for form uploads) part by part. Parts are slices of the body:
// nothing is copied but the list of header slices and a Content-Type that
// needs its invalid UTF-8 replaced.
//
// The framing is read leniently, in a simplified form: the first
// "--" + boundary anywhere in the body opens a part (it need not begin a
// line), padding of spaces and tabs may follow a boundary, and a part's
// content ends at the next "--" + boundary, less one "\r\n" before it.
// Failures are small codes; callers stop at the first one and keep the
// parts read before it.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

namespace varnitel {

enum class MultipartError : std::uint8_t {
  BoundaryNotFound = 0,    // no "--" + boundary ahead, or the part is not closed
  MissingCrlf = 1,         // the boundary line does not end in "\r\n"
  HeadersIncomplete = 2,   // no empty line after the boundary line
  InvalidHeaders = 3,      // bad header syntax, or more than kMaxPartHeaders lines
  InvalidDisposition = 4,  // Content-Disposition is not UTF-8
  MissingDisposition = 5,  // no Content-Disposition header
};

/// Header lines a part may have.
inline constexpr std::size_t kMaxPartHeaders = 32;

struct MultipartHeader {
  std::string_view name;
  std::string_view value;  // without surrounding spaces and tabs
};

struct MultipartPart {
  std::vector<MultipartHeader> headers;
  std::optional<std::string_view> name;      // form-field name of Content-Disposition
  std::optional<std::string_view> filename;  // its file name
  std::optional<std::string> content_type;   // invalid UTF-8 replaced by U+FFFD
  std::string_view body;
};

/// The parts of one body, in order. Borrows the body and the boundary.
///
///   MultipartParts parts(body, "xyz");
///   while (auto part = parts.next_part()) {  // error: stop
///     if (!*part) break;                      // end
///     use((*part)->name, (*part)->body);
///   }
class MultipartParts {
 public:
  MultipartParts(std::string_view body, std::string_view boundary);

  /// The next part; nothing at the end (after the closing "--" + boundary +
  /// "--", or once the whole body has been read).
  std::expected<std::optional<MultipartPart>, MultipartError> next_part();

  /// The first index at or after `start` where "--" + boundary begins.
  std::optional<std::size_t> find_boundary(std::size_t start) const;

  std::size_t position() const noexcept { return position_; }

 private:
  std::string_view body_;
  std::string delimiter_;          // "--" + boundary
  std::vector<std::size_t> fail_;  // KMP failure table of `delimiter_`
  std::size_t position_ = 0;
};

enum class HeaderBlockStatus : std::uint8_t { Complete, Incomplete, Invalid };

/// Parses "name: value\r\n" lines up to the empty line. More than
/// kMaxPartHeaders lines is Invalid; a block without its empty line is
/// Incomplete. `headers` is cleared first.
HeaderBlockStatus parse_header_block(std::string_view block, std::vector<MultipartHeader>& headers);

/// (name, filename) of the first Content-Disposition header.
///
///   form-data; name="a"; filename="f.txt"  → a, f.txt
///   form-data; NAME=a                       → none, none
std::expected<std::pair<std::optional<std::string_view>, std::optional<std::string_view>>, MultipartError>
parse_content_disposition(const std::vector<MultipartHeader>& headers);

/// The first Content-Type header's value, invalid UTF-8 replaced.
std::optional<std::string> part_content_type(const std::vector<MultipartHeader>& headers);

/// Without every leading and trailing '"'; nothing is unescaped.
std::string_view trim_quotes(std::string_view text) noexcept;

/// Without leading and trailing Unicode White_Space characters. Bytes that
/// are not UTF-8 stop the trimming.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace varnitel

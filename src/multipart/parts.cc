// The part-by-part reader. Every index is checked against the body length
// before use, so no input reads outside the body. The delimiter is found
// with a Knuth-Morris-Pratt scan: linear in the body whatever the boundary,
// where a naive search would take body length times boundary length on a
// body of dashes. Tested by tests/cpp/recorders/multipart_parts_test.cc.

#include "multipart/multipart.h"

namespace varnitel {

MultipartParts::MultipartParts(std::string_view body, std::string_view boundary) : body_(body) {
  delimiter_.reserve(boundary.size() + 2);
  delimiter_.append("--");
  delimiter_.append(boundary);
  fail_.assign(delimiter_.size(), 0);
  for (std::size_t i = 1, k = 0; i < delimiter_.size(); ++i) {
    while (k > 0 && delimiter_[i] != delimiter_[k]) k = fail_[k - 1];
    if (delimiter_[i] == delimiter_[k]) ++k;
    fail_[i] = k;
  }
}

std::optional<std::size_t> MultipartParts::find_boundary(std::size_t start) const {
  const std::size_t n = delimiter_.size();
  for (std::size_t i = start, k = 0; i < body_.size(); ++i) {
    while (k > 0 && body_[i] != delimiter_[k]) k = fail_[k - 1];
    if (body_[i] == delimiter_[k]) ++k;
    if (k == n) return i + 1 - n;
  }
  return std::nullopt;
}

std::expected<std::optional<MultipartPart>, MultipartError> MultipartParts::next_part() {
  const std::size_t size = body_.size();
  if (position_ >= size) return std::nullopt;

  auto found = find_boundary(position_);
  if (!found) return std::unexpected(MultipartError::BoundaryNotFound);
  position_ = *found + delimiter_.size();

  // The closing delimiter ends the body; an epilogue after it is never read.
  if (position_ + 2 <= size && body_[position_] == '-' && body_[position_ + 1] == '-') {
    position_ = size;
    return std::nullopt;
  }

  while (position_ < size && (body_[position_] == ' ' || body_[position_] == '\t')) ++position_;
  if (position_ + 2 > size || body_[position_] != '\r' || body_[position_ + 1] != '\n')
    return std::unexpected(MultipartError::MissingCrlf);
  position_ += 2;

  std::size_t blank = body_.find("\r\n\r\n", position_);
  if (blank == std::string_view::npos) return std::unexpected(MultipartError::HeadersIncomplete);
  const std::size_t content_start = blank + 4;

  MultipartPart part;
  switch (parse_header_block(body_.substr(position_, content_start - position_), part.headers)) {
    case HeaderBlockStatus::Complete:
      break;
    case HeaderBlockStatus::Incomplete:
      return std::unexpected(MultipartError::HeadersIncomplete);
    case HeaderBlockStatus::Invalid:
      return std::unexpected(MultipartError::InvalidHeaders);
  }
  auto disposition = parse_content_disposition(part.headers);
  if (!disposition) return std::unexpected(disposition.error());

  auto next = find_boundary(content_start);
  if (!next) return std::unexpected(MultipartError::BoundaryNotFound);
  std::size_t content_end = *next;
  if (content_end >= 2 && body_[content_end - 2] == '\r' && body_[content_end - 1] == '\n') content_end -= 2;
  if (content_end < content_start) content_end = content_start;
  position_ = *next;

  part.name = disposition->first;
  part.filename = disposition->second;
  part.content_type = part_content_type(part.headers);
  part.body = body_.substr(content_start, content_end - content_start);
  return part;
}

}  // namespace varnitel

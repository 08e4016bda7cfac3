#include "http/request.h"

namespace varnitel {

std::expected<RecordedRequest, UrlError> new_recorded_request(HttpMethod method,
                                                               std::string_view url_text,
                                                               std::optional<std::string> body,
                                                               CaseInsensitiveHeaders headers) {
  auto url = parse_url(url_text);
  if (!url) return std::unexpected(std::move(url.error()));
  RecordedRequest request;
  request.url_text = url->serialize();
  request.url = std::move(*url);
  request.body = std::move(body);
  request.headers = std::move(headers);
  request.method = method;
  return request;
}

}  // namespace varnitel

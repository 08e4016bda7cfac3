/*
 * Fills a recorded request from URL text, with new_recorded_request going through set_request_url
 * first, so that the body, headers and method are moved in only once the URL has parsed.
 */
#include "http/request.h"

namespace varnitel {

std::expected<void, UrlError> set_request_url(RecordedRequest& request, std::string_view url_text) {
  auto url = parse_url(url_text);
  if (!url) return std::unexpected(std::move(url.error()));
  request.url_text = url->serialize();
  request.url = std::move(*url);
  return {};
}

std::expected<RecordedRequest, UrlError> new_recorded_request(HttpMethod method,
                                                               std::string_view url_text,
                                                               std::optional<std::string> body,
                                                               CaseInsensitiveHeaders headers) {
  RecordedRequest request;
  if (auto set = set_request_url(request, url_text); !set) return std::unexpected(std::move(set.error()));
  request.body = std::move(body);
  request.headers = std::move(headers);
  request.method = method;
  return request;
}

}  // namespace varnitel

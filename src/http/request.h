#pragma once
// One observed HTTP request, as the client integrations hand it over.

#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "http/headers.h"
#include "http/methods.h"
#include "http/url.h"

namespace varnitel {

struct RecordedRequest {
  Url url;                          // absolute; path, query and fragment come from here
  std::string url_text;             // the URL's serialisation
  std::optional<std::string> body;  // absent and empty are distinct
  CaseInsensitiveHeaders headers;
  HttpMethod method = HttpMethod::None;
};

/// Parses `url_text` as an absolute URL into `request` (url and url_text);
/// the parser's error when it is not one (a relative "/pets" gives
/// "relative URL without a base"), `request` unchanged.
std::expected<void, UrlError> set_request_url(RecordedRequest& request, std::string_view url_text);

/// A request of `url_text` parsed as by `set_request_url`.
std::expected<RecordedRequest, UrlError> new_recorded_request(HttpMethod method,
                                                               std::string_view url_text,
                                                               std::optional<std::string> body,
                                                               CaseInsensitiveHeaders headers);

}  // namespace varnitel

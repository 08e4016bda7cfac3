#pragma once
// Fetching an API description by URL with libcurl. No Python here: the
// caller runs it with the interpreter released.

#include <expected>     // std::expected
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel::binding {

/// The HTTP client's error text, as it follows "Failed to fetch schema: ":
/// a phrase naming the kind of failure ("builder error", "error sending
/// request", "HTTP status client error (404 Not Found)", ...) and, when the
/// failure concerns a known URL, " for url (...)".
struct FetchError {
  std::string text;
};

/// Longest body accepted; a larger one fails instead of exhausting memory.
inline constexpr std::size_t kMaxFetchBody = std::size_t{256} << 20;

/// GETs `url` (http or https only, redirects too, at most 10; certificates
/// checked; proxies from the environment) and returns the body bytes of a
/// final status below 400. Waits at most 10 seconds for the response head
/// and 10 more for the body.
std::expected<std::string, FetchError> fetch_document(std::string_view url);

/// "404 Not Found": the code and the server's reason phrase when it differs
/// from the standard one (escaped), else the standard phrase, else
/// "<unknown status code>".
std::string status_display(long code, std::string_view server_reason);

}  // namespace varnitel::binding

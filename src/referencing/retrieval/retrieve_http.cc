// An http or https GET with libcurl, on the calling thread, for the default
// retriever. Each fetch makes its own client and releases it: nothing is
// shared between fetches. Bounds: the whole fetch within the time limit,
// redirects to http and https only (https only when the URI carries
// credentials) and at most 10, a body of at most 256 MiB (refused at once
// when announced larger), and a final status in the 2xx range; an error
// page is no schema. Credentials in the user information are sent over
// https only; over http they are left out of the request.

#include <curl/curl.h>

#include <memory>  // std::unique_ptr
#include <mutex>   // std::once_flag

#include "referencing/retrieval/retrieve_sources.h"

namespace varnitel {
namespace {

constexpr long kMaxRedirects = 10;

struct Body {
  std::string bytes;
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<Body*>(user);
  std::size_t length = size * count;
  if (body.bytes.size() + length > kMaxRetrievedDocument) {
    body.too_large = true;
    return 0;
  }
  body.bytes.append(data, length);
  return length;
}

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

RetrievalError http_error(std::string message) { return RetrievalError{std::move(message), "HttpError", {}}; }

}  // namespace

std::string display_uri(const ParsedUri& uri) {
  auto userinfo = uri.userinfo();
  if (!userinfo) return std::string(uri.text());
  std::string text(uri.text());
  std::size_t at = uri.layout().authority_start;
  text.erase(at, userinfo->size() + 1);
  return text;
}

std::expected<std::string, RetrievalError> fetch_http(const ParsedUri& uri, std::chrono::milliseconds time_limit) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  bool https = uri.scheme() == "https";
  bool credentials = uri.userinfo().has_value();
  std::string shown = display_uri(uri);
  std::string target = credentials && !https ? shown : std::string(uri.text_without_fragment());

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(http_error("cannot create an HTTP client for url (" + shown + ")"));
  CURL* handle = easy.get();
  Body body;
  char message[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, credentials ? "https" : "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxRetrievedDocument));
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);

  CURLcode code = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(http_error("response body larger than 256 MiB for url (" + shown + ")"));
  if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && (status < 200 || status > 299)))
    return std::unexpected(http_error("HTTP status " + std::to_string(status) + " for url (" + shown + ")"));
  if (code != CURLE_OK)
    return std::unexpected(
        http_error("request failed for url (" + shown + "): " + (message[0] != '\0' ? message : curl_easy_strerror(code))));
  return std::move(body.bytes);
}

}  // namespace varnitel

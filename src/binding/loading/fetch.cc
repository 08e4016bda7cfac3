// One GET with libcurl, on the calling thread, for `from_url`.
//
// The client is made for the one fetch and released after it. Time is
// bounded per phase: 10 s from sending the request until the final response
// head, and 10 s more for the body. libcurl has one total time-out only, so
// the progress callback (called at least once a second while a transfer
// waits) checks the phase's clock and aborts the transfer. Errors are
// classified by the phase they happened in, which gives the texts that
// reach Python ("error sending request", "request or response body error").

#include "binding/loading/fetch.h"

#include <curl/curl.h>

#include <chrono>   // std::chrono::steady_clock
#include <memory>   // std::unique_ptr
#include <mutex>    // std::once_flag

#include "http/url.h"

namespace varnitel::binding {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPhaseLimit = std::chrono::seconds(10);
constexpr long kMaxRedirects = 10;

struct Transfer {
  enum class Phase { Head, Body } phase = Phase::Head;
  Clock::time_point phase_start = Clock::now();
  std::string body;
  long status = 0;
  std::string reason;
  bool location = false;  // the current head names a redirect target
  bool timed_out = false;
  bool too_large = false;
  bool status_failure = false;
};

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

// "HTTP/1.1 404 Not Found\r\n": the code and the phrase.
void read_status_line(Transfer& transfer, std::string_view line) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return;
  std::string_view rest = line.substr(space + 1);
  long code = 0;
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9')
    code = code * 10 + (rest[digits++] - '0');
  transfer.status = code;
  rest.remove_prefix(digits);
  if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  transfer.reason.assign(rest);
  transfer.location = false;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  std::string_view line(data, length);
  if (starts_with_ci(line, "http/")) {
    read_status_line(transfer, line);
  } else if (starts_with_ci(line, "location:")) {
    transfer.location = true;
  } else if (line == "\r\n" || line == "\n") {
    bool interim = transfer.status >= 100 && transfer.status < 200;
    bool redirect = transfer.status >= 300 && transfer.status < 400 && transfer.status != 304 && transfer.location;
    if (!interim && !redirect) {
      if (transfer.status >= 400 && transfer.status <= 599) {
        transfer.status_failure = true;
        return 0;  // the body of a failure is not wanted
      }
      transfer.phase = Transfer::Phase::Body;
      transfer.phase_start = Clock::now();
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (transfer.body.size() + length > kMaxFetchBody) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, length);
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (Clock::now() - transfer.phase_start > kPhaseLimit) {
    transfer.timed_out = true;
    return 1;
  }
  return 0;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The URL as the client writes it: the WHATWG serialisation.
std::string display_url(std::string_view text) {
  auto parsed = parse_url(text);
  return parsed ? parsed->serialize() : std::string(text);
}

FetchError with_url(std::string phrase, std::string_view url) {
  phrase += " for url (";
  phrase += display_url(url);
  phrase += ')';
  return {std::move(phrase)};
}

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};

}  // namespace

std::expected<std::string, FetchError> fetch_document(std::string_view url_text) {
  auto url = parse_url(url_text);
  if (!url) return std::unexpected(FetchError{"builder error"});
  std::string url_string = url->serialize();
  if (url->scheme != "http" && url->scheme != "https")
    return std::unexpected(with_url("builder error", url_string));

  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(with_url("builder error", url_string));
  CURL* handle = easy.get();
  Transfer transfer;
  curl_easy_setopt(handle, CURLOPT_URL, url_string.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  // Refuses at once a body whose announced length is over the cap; the
  // write callback catches bodies that do not announce it.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxFetchBody));
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

  CURLcode code = curl_easy_perform(handle);
  char* effective = nullptr;
  curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
  std::string final_url = effective != nullptr ? effective : url_string;

  if (transfer.status_failure) {
    std::string phrase = transfer.status < 500 ? "HTTP status client error (" : "HTTP status server error (";
    phrase += status_display(transfer.status, transfer.reason);
    phrase += ')';
    return std::unexpected(with_url(std::move(phrase), final_url));
  }
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return std::unexpected(with_url("response body larger than 256 MiB", final_url));
  if (code == CURLE_OK) return std::move(transfer.body);

  bool in_body = transfer.phase == Transfer::Phase::Body;
  if (code == CURLE_TOO_MANY_REDIRECTS) return std::unexpected(with_url("error following redirect", final_url));
  if (code == CURLE_UNSUPPORTED_PROTOCOL && !in_body) {
    long redirects = 0;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    if (redirects > 0 || transfer.location) return std::unexpected(with_url("error following redirect", final_url));
  }
  if (in_body) {
    bool decoding = transfer.timed_out || code == CURLE_OPERATION_TIMEDOUT || code == CURLE_BAD_CONTENT_ENCODING;
    return std::unexpected(
        with_url(decoding ? "error decoding response body" : "request or response body error", final_url));
  }
  return std::unexpected(with_url("error sending request", final_url));
}

}  // namespace varnitel::binding

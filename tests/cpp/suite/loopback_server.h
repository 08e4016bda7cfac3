#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: one thread, one request
// per connection, answers made by a handler. It lets the tests drive the
// default retriever through real sockets: statuses, redirects, slow and
// oversized answers, and the suite's remote documents.

#include <atomic>       // std::atomic
#include <chrono>       // std::chrono::milliseconds
#include <cstddef>      // std::size_t
#include <functional>   // std::function
#include <mutex>        // std::mutex
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <thread>       // std::thread
#include <utility>      // std::pair
#include <vector>       // std::vector

namespace varnitel::testing {

struct HttpRequest {
  std::string method;
  std::string target;  // "/path?query"
  std::vector<std::pair<std::string, std::string>> headers;
  /// The value of a header (name compared without case), if sent.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};            // waited before answering
  std::optional<std::size_t> announced_length;  // Content-Length in place of the body's
};

class LoopbackServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;  // owns a socket and a thread
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// "http://127.0.0.1:<port>"
  std::string base_url() const;
  std::vector<HttpRequest> requests() const;

  /// A handler serving the files under `root` by request path; 404 for
  /// anything else.
  static Handler serve_files(std::string root);

 private:
  void run();
  void answer(int client);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::thread thread_;
};

}  // namespace varnitel::testing

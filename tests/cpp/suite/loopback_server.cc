// The loopback HTTP server of the tests.

#include "suite/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>    // std::getenv, setenv
#include <fstream>    // std::ifstream
#include <iterator>   // std::istreambuf_iterator
#include <stdexcept>  // std::runtime_error

namespace varnitel::testing {
namespace {

// Answers HTTP requests from one background thread, which the constructor starts once the socket
// listens and the destructor stops and joins. For each connection the thread reads and parses the
// request head, records the request, calls the handler, writes the response and closes the socket.
// The record is shared with the test's threads, so it is written and copied under a mutex. The
// handler runs on the server thread, so state it shares with a test needs its own synchronisation.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// Reads up to the blank line that ends the request head (or gives up after
// a second of silence).
std::string read_head(int client) {
  std::string head;
  char buffer[4096];
  // The size is checked before each read, so the head can pass 65536 by almost one buffer. On a
  // timeout, a closed connection or an error, whatever has arrived is returned, complete or not.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd ready{client, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) break;
    ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

HttpRequest parse_head(std::string_view head) {
  HttpRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  std::size_t space = line.find(' ');
  request.method = std::string(line.substr(0, space));
  std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  request.target = std::string(rest.substr(0, rest.find(' ')));
  // Each round takes the text between two line ends. The blank line that ends the head gives an
  // empty header without a colon, which is skipped; once no further line end is found, the
  // remaining text is the last piece.
  while (line_end != std::string_view::npos) {
    std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view header = head.substr(start, line_end == std::string_view::npos ? line_end : line_end - start);
    std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = header.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
  }
  return request;
}

void send_all(int client, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a client that has
    // hung up show as an error here; otherwise SIGPIPE would end the test binary.
    ssize_t sent = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equal_ignoring_case(key, name)) return value;
  return std::nullopt;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  // A proxy configured in the environment must not take the loopback
  // requests.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    std::string list = std::getenv(name) != nullptr ? std::getenv(name) : "";
    if (list.find("127.0.0.1") != std::string::npos) continue;
    setenv(name, (list.empty() ? list : list + ",").append("127.0.0.1").c_str(), 1);
  }
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The destructor does not run when the constructor throws, so the socket has to be closed
    // here.
    close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  // Port 0 let the system choose; getsockname has put the chosen port into address.
  port_ = ntohs(address.sin_port);
  // Started last, when the members run() uses are set. The socket already listens, so a client
  // that connects before the first accept waits in the queue.
  thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
  // The flag comes first, so that run() can leave its loop. The socket is closed only after the
  // join, since the thread may still be polling it.
  stopping_ = true;
  thread_.join();
  close(listener_);
}

std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<HttpRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::run() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // The timeout bounds how long an idle server takes to notice stopping_: about 50 ms.
    if (poll(&ready, 1, 50) <= 0) continue;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    answer(client);
    close(client);
  }
}

void LoopbackServer::answer(int client) {
  HttpRequest request = parse_head(read_head(client));
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so a test that has its answer also finds the request in
    // requests(). The lock is released before the handler is called, which may therefore call
    // requests() itself.
    requests_.push_back(request);
  }
  HttpResponse response = handler_(request);
  // Wait in small steps, so that stopping the server never waits long.
  for (auto waited = std::chrono::milliseconds(0); waited < response.delay && !stopping_;
       waited += std::chrono::milliseconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // announced_length changes only the header; the body is sent as it is, so a test can announce
  // more or fewer bytes than arrive.
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + (response.status == 200 ? " OK" : " Status") +
                     "\r\nContent-Length: " + std::to_string(response.announced_length.value_or(response.body.size())) +
                     "\r\nConnection: close\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  send_all(client, head);
  send_all(client, response.body);
}

LoopbackServer::Handler LoopbackServer::serve_files(std::string root) {
  return [root = std::move(root)](const HttpRequest& request) {
    std::string path = request.target.substr(0, request.target.find('?'));
    // A ".." could lead out of root, so such a path gets the same 404 as a file that cannot be
    // opened.
    if (path.find("..") != std::string::npos) return HttpResponse{404, "{}", {}, {}, {}};
    std::ifstream in(root + path, std::ios::binary);
    if (!in) return HttpResponse{404, "{}", {}, {}, {}};
    return HttpResponse{200, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                        {{"Content-Type", "application/json"}}, {}, {}};
  };
}

}  // namespace varnitel::testing

#pragma once
// What the benchmark programs share: reading a file, the best of several
// timings, and recording a fixed, repeatable spread of traffic into a map.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/recorders/core.h"

namespace varnitel::bench {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The fastest of `repeat` runs of `work`, in milliseconds.
template <class Work>
double best_ms(int repeat, Work&& work) {
  double best = 1e300;
  for (int i = 0; i < repeat; ++i) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// A concrete URL for a template: every "{name}" becomes "1".
inline std::string concrete_url(std::string_view text) {
  std::string url = "http://api.test";
  bool in_param = false;
  for (char c : text) {
    if (c == '{') {
      in_param = true;
      url += '1';
    } else if (c == '}') {
      in_param = false;
    } else if (!in_param) {
      url += c;
    }
  }
  return url;
}

struct TrafficShape {
  std::size_t interactions = 10'000;
  bool leave_some_uncalled = false;  // every third operation gets no request
  bool teapots = false;              // every 17th answer is an undeclared 418
};

// Interaction i goes to operation i modulo their number, with a JSON body for
// methods that carry one; every tenth answer is a 404, the others 200 with
// an empty object.
inline void record_traffic(RecorderState& state, TrafficShape shape = {}) {
  struct Target {
    HttpMethod method;
    std::string url;
  };
  std::vector<Target> targets;
  for (const PathEntry& entry : state.operations.paths)
    walk_path_item(entry.item, [&](HttpMethod method, const Operation&) {
      targets.push_back({method, concrete_url(entry.text)});
    });
  if (targets.empty()) return;
  for (std::size_t i = 0; i < shape.interactions; ++i) {
    std::size_t k = i % targets.size();
    const Target& target = targets[shape.leave_some_uncalled && k % 3 == 2 ? k - 1 : k];
    bool has_body = target.method == HttpMethod::Post || target.method == HttpMethod::Put ||
                    target.method == HttpMethod::Patch;
    CaseInsensitiveHeaders headers;
    std::optional<std::string> body;
    if (has_body) {
      headers.insert("Content-Type", "application/json");
      body = R"({"model":"m","input":"x"})";
    }
    auto request = new_recorded_request(target.method, target.url + "?limit=" + std::to_string(i % 50),
                                        std::move(body), std::move(headers));
    if (!request) continue;
    RecordedResponse response;
    response.status = i % 10 == 0 ? 404 : shape.teapots && i % 17 == 0 ? 418 : 200;
    response.body = "{}";
    response.headers.insert("Content-Type", "application/json");
    response.elapsed = 0.01f;
    record_interaction(state, {std::move(*request), std::move(response), 1.7e9 + static_cast<double>(i)});
  }
}

}  // namespace varnitel::bench

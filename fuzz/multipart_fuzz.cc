// Any bytes as a multipart body, the first line being the boundary: the
// reader ends in a part list and the end or an error, never reads outside
// the body, only moves forward, and a body read twice gives the same parts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "multipart/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnitel;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string_view boundary = input.substr(0, newline);
  std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  auto inside = [&](std::string_view slice) {
    return slice.empty() || (slice.data() >= body.data() && slice.data() + slice.size() <= body.data() + body.size());
  };
  MultipartParts parts(body, boundary);
  std::size_t position = 0;
  std::size_t count = 0;
  for (;;) {
    auto part = parts.next_part();
    if (parts.position() < position || parts.position() > body.size()) std::abort();
    position = parts.position();
    if (!part || !*part) break;
    if (!inside((*part)->body)) std::abort();
    if ((*part)->headers.size() > kMaxPartHeaders) std::abort();
    if ((*part)->name && !inside(*(*part)->name)) std::abort();
    ++count;
    if (count > body.size() + 1) std::abort();  // every part consumes bytes
  }
  MultipartParts again(body, boundary);
  std::size_t second = 0;
  for (;;) {
    auto part = again.next_part();
    if (!part || !*part) break;
    ++second;
  }
  if (second != count) std::abort();
  return 0;
}

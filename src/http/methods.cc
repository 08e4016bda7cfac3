/*
 * Converts between HTTP method names and one-byte codes and words the error for an unknown name,
 * with no state kept. parse_method narrows the candidates by text length before comparing them,
 * and method_name maps back through a switch. The name tables, both switches and kMethodList are
 * written out separately, so a new method has to be added to each.
 */
#include "http/methods.h"

namespace varnitel {

namespace {

// `lower` must be lower-case already and at least as long as `text`, whose size alone bounds the
// loop; parse_method ensures this by choosing candidates by length.
bool equals_lower(std::string_view text, std::string_view lower) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

HttpMethod parse_method(std::string_view text) noexcept {
  struct Candidate {
    std::string_view name;
    HttpMethod method;
  };
  static constexpr Candidate k3[] = {{"get", HttpMethod::Get}, {"put", HttpMethod::Put}};
  static constexpr Candidate k4[] = {{"head", HttpMethod::Head}, {"post", HttpMethod::Post}};
  static constexpr Candidate k5[] = {
      {"patch", HttpMethod::Patch}, {"trace", HttpMethod::Trace}, {"query", HttpMethod::Query}};
  static constexpr Candidate k6[] = {{"delete", HttpMethod::Delete}};
  static constexpr Candidate k7[] = {{"options", HttpMethod::Options}};
  std::span<const Candidate> candidates;
  switch (text.size()) {
    case 3: candidates = k3; break;
    case 4: candidates = k4; break;
    case 5: candidates = k5; break;
    case 6: candidates = k6; break;
    case 7: candidates = k7; break;
    default: return HttpMethod::None;
  }
  for (const Candidate& c : candidates)
    if (equals_lower(text, c.name)) return c.method;
  return HttpMethod::None;
}

bool is_valid_method(std::uint8_t code) noexcept {
  switch (code) {
    // Listed one by one because QUERY is 3, which a power-of-two test would refuse. A combination
    // such as 5 is not a method.
    case 1: case 2: case 3: case 4: case 8: case 16: case 32: case 64: case 128:
      return true;
    default:
      return false;
  }
}

std::string_view method_name(HttpMethod method) noexcept {
  switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Query: return "QUERY";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Delete: return "DELETE";
    case HttpMethod::Options: return "OPTIONS";
    case HttpMethod::Head: return "HEAD";
    case HttpMethod::Patch: return "PATCH";
    case HttpMethod::Trace: return "TRACE";
    case HttpMethod::None: break;
  }
  return "";
}

std::string format_invalid_method(std::string_view text) {
  std::string out = "Invalid HTTP method: ";
  out += text;
  out += ". Possible values: ";
  out += kMethodList;
  return out;
}

}  // namespace varnitel

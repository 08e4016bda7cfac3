// The base path a document declares. Tested by
// tests/cpp/openapi/openapi_build_test.cc.

#include <map>  // std::map

#include "http/url.h"
#include "openapi/build.h"

namespace varnitel {
namespace {

// Named-field expansion of a server URL: "{name}" becomes the variable's
// default, "{{" and "}}" single braces. A name without a default, an
// unclosed "{", a lone "}", a "{" inside a placeholder or an empty name
// fails.
std::optional<std::string> expand_server_url(std::string_view url,
                                             const std::map<std::string_view, std::string_view>& defaults) {
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (c == '}') {
      if (i + 1 < url.size() && url[i + 1] == '}') {
        out.push_back('}');
        ++i;
        continue;
      }
      return std::nullopt;
    }
    if (c != '{') {
      out.push_back(c);
      continue;
    }
    if (i + 1 < url.size() && url[i + 1] == '{') {
      out.push_back('{');
      ++i;
      continue;
    }
    // Stopping at either brace catches a "{" inside a placeholder: in "{a{b}" the search ends at
    // the second "{" and the expansion fails.
    std::size_t close = url.find_first_of("{}", i + 1);
    if (close == std::string_view::npos || url[close] == '{') return std::nullopt;
    auto found = defaults.find(url.substr(i + 1, close - i - 1));
    if (found == defaults.end()) return std::nullopt;
    out.append(found->second);
    // The loop's own increment then steps past the closing brace, which would otherwise be read as
    // a lone "}" and fail.
    i = close;
  }
  return out;
}

// Takes "//host/v1" to "/v1" and returns "/v1" unchanged. The "//" form is tested first because it
// also begins with "/", and would otherwise keep its host in the path.
std::optional<std::string> path_of_server_url(std::string_view text) {
  if (text.size() > 1 && text.starts_with("//")) {
    std::size_t slash = text.find('/', 2);
    if (slash == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(slash));
  }
  if (text.empty()) return std::nullopt;
  if (text.front() == '/') return std::string(text);
  // Text that does not parse, or has another scheme, falls through to the first slash: "api/v1"
  // gives "/v1".
  if (auto url = parse_url(text); url && (url->scheme == "http" || url->scheme == "https")) return url->path;
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(slash));
}

}  // namespace

// A "swagger" of "2.0" settles the answer from "basePath" alone, without falling back to
// "servers". Otherwise only the first server counts, and a later one is not tried when its URL is
// unusable.
std::optional<std::string> derive_base_path(const Json& document) {
  if (const Json* swagger = document.find("swagger"); swagger != nullptr && swagger->is_string() &&
                                                      swagger->str() == "2.0") {
    const Json* base = document.find("basePath");
    if (base == nullptr || !base->is_string()) return std::nullopt;
    return std::string(base->str());
  }
  const Json* servers = document.find("servers");
  if (servers == nullptr || servers->empty() || !servers->is_array()) return std::nullopt;
  const Json& server = servers->items().front();
  const Json* url = server.find("url");
  if (url == nullptr || !url->is_string()) return std::nullopt;
  // Holds views, so the strings behind them must outlive the expansion. Variables without a string
  // default stay out, which makes a URL that uses them fail; for a repeated name the first default
  // stays.
  std::map<std::string_view, std::string_view> defaults;
  if (const Json* variables = server.find("variables"))
    for (const JsonMember& variable : variables->members())
      if (const Json* fallback = variable.value.find("default"); fallback != nullptr && fallback->is_string())
        defaults.emplace(variable.name(), fallback->str());
  // Expansion comes before the path is cut out, so a default may itself supply the slash that
  // starts the path.
  auto expanded = expand_server_url(url->str(), defaults);
  if (!expanded) return std::nullopt;
  return path_of_server_url(*expanded);
}

// The version must end the text or be followed by a dot: "3.1" accepts "3.1" and "3.1.0" but not
// "3.10". The size test keeps the index in range.
bool names_openapi_version(std::string_view text, std::string_view version) noexcept {
  return text.starts_with(version) && (text.size() == version.size() || text[version.size()] == '.');
}

// The mere presence of "swagger" decides, whatever its value. A missing, non-string or
// unrecognised "openapi" falls back to 3.0.
SpecVersion detect_spec_version(const Json& document) {
  if (document.contains("swagger")) return SpecVersion::Swagger2;
  const Json* openapi = document.find("openapi");
  if (openapi != nullptr && openapi->is_string() && names_openapi_version(openapi->str(), "3.1"))
    return SpecVersion::OpenApi31;
  return SpecVersion::OpenApi30;
}

}  // namespace varnitel

// Routing one request path. The path is borrowed from the URL unless the
// fragment takes part; the router answers ordinary requests in one lookup,
// and the fallback list is scanned only when it finds nothing.
// Tested by tests/cpp/recorders/url_routing_test.cc.

#include "openapi/routing/url.h"

#include "http/url.h"
#include "openapi/operations/operations_map.h"
#include "openapi/routing/routes.h"

namespace varnitel {

std::string_view lookup_path_with_fragment(const Url& url, std::string& storage) {
  if (url.fragment && !url.fragment->empty()) {
    storage.clear();
    storage.reserve(url.path.size() + 1 + url.fragment->size());
    storage.append(url.path);
    storage.push_back('#');
    storage.append(*url.fragment);
    return storage;
  }
  std::string_view path = url.path;
  if (path.find("%23") == std::string_view::npos) return path;
  storage.clear();
  for (std::size_t at = 0;;) {
    std::size_t hit = path.find("%23", at);
    storage.append(path.substr(at, hit - at));
    if (hit == std::string_view::npos) break;
    storage.push_back('#');
    at = hit + 3;
  }
  return storage;
}

std::string_view routing_path(const OperationsMap& map, const Url& url, std::string& storage) {
  std::string_view path = map.fragment_templates.empty() ? std::string_view(url.path)
                                                         : lookup_path_with_fragment(url, storage);
  return trim_one_trailing_slash(path);
}

std::optional<RoutedRequest> route_request(const OperationsMap& map, std::string_view path) {
  if (auto match = map.router.lookup(path)) {
    RoutedRequest routed;
    routed.template_text = match->value;
    routed.params.kind = RouteParams::Kind::Router;
    routed.params.pairs = std::move(match->params);
    return routed;
  }
  RoutePairs pairs;
  for (const FallbackRoute& route : map.fallback_routes) {
    pairs.clear();
    if (match_template(route.template_, path, pairs)) {
      RoutedRequest routed;
      routed.template_text = &route.text;
      routed.params.kind = RouteParams::Kind::List;
      routed.params.pairs = std::move(pairs);
      return routed;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> route_param(const RouteParams& params, std::string_view name) noexcept {
  for (const auto& [key, value] : params.pairs)
    if (key == name) return value;
  return std::nullopt;
}

}  // namespace varnitel

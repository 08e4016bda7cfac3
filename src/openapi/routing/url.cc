// Routing one request path. The path is borrowed from the URL unless the
// fragment takes part; the router answers ordinary requests in one lookup,
// and the fallback list is scanned only when it finds nothing.
// Tested by tests/cpp/recorders/url_routing_test.cc.

#include "openapi/routing/url.h"

#include "http/url.h"
#include "openapi/operations/operations_map.h"
#include "openapi/routing/routes.h"

namespace varnitel {

// A non-empty fragment is joined on as it stands and any "%23" in the path is then left encoded:
// "/a%23b" with "c" gives "/a%23b#c". The result views either `path` or `storage`, so both must
// outlive it.
std::string_view lookup_path_with_fragment(std::string_view path, std::optional<std::string_view> fragment,
                                           std::string& storage) {
  if (fragment && !fragment->empty()) {
    storage.clear();
    storage.reserve(path.size() + 1 + fragment->size());
    storage.append(path);
    storage.push_back('#');
    storage.append(*fragment);
    return storage;
  }
  if (path.find("%23") == std::string_view::npos) return path;
  storage.clear();
  for (std::size_t at = 0;;) {
    std::size_t hit = path.find("%23", at);
    // On the last round `hit` is npos and `substr` clamps the huge length to what is left, so the
    // tail is copied before the loop ends. "/rpc%23create" appends "/rpc", then "#", then "create"
    // from offset 7.
    storage.append(path.substr(at, hit - at));
    if (hit == std::string_view::npos) break;
    storage.push_back('#');
    at = hit + 3;
  }
  return storage;
}

namespace {

std::optional<std::string_view> fragment_of(const Url& url) noexcept {
  if (url.fragment) return std::string_view(*url.fragment);
  return std::nullopt;
}

}  // namespace

std::string_view lookup_path_with_fragment(const Url& url, std::string& storage) {
  return lookup_path_with_fragment(url.path, fragment_of(url), storage);
}

std::string_view routing_path(const OperationsMap& map, std::string_view path,
                              std::optional<std::string_view> fragment, std::string& storage) {
  if (!map.fragment_templates.empty()) path = lookup_path_with_fragment(path, fragment, storage);
  // Trimming comes last, so it sees the joined text: "/rpc" with "create/" loses its slash, while
  // "/rpc/" with "create" keeps the one before "#".
  return trim_one_trailing_slash(path);
}

std::string_view routing_path(const OperationsMap& map, const Url& url, std::string& storage) {
  return routing_path(map, url.path, fragment_of(url), storage);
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
    // Pairs from an earlier attempt must not reach the result of a later template.
    pairs.clear();
    if (match_template(route.template_, path, pairs)) {
      RoutedRequest routed;
      // Points into the map's own list, so the result is usable only while that route stays in
      // place.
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

#pragma once
// From a request URL to the template it belongs to: the routing path (the
// URL's path, with the fragment where templates carry a "#", less one
// trailing "/"), then the router, then the fallback templates in order.

#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "openapi/routing/path_template.h"

namespace varnitel {

struct OperationsMap;
struct Url;

/// The URL's path with its fragment for routing to templates that contain
/// "#": path "#" fragment when the fragment is not empty, else the path
/// with every "%23" turned into "#", else the path itself (borrowed, with
/// `storage` untouched).
///
///   /rpc + fragment "create" → "/rpc#create";  "/rpc%23create" → "/rpc#create"
std::string_view lookup_path_with_fragment(const Url& url, std::string& storage);
/// The same of a URL's path and fragment.
std::string_view lookup_path_with_fragment(std::string_view path, std::optional<std::string_view> fragment,
                                           std::string& storage);

/// The text routing looks up: `lookup_path_with_fragment` when some
/// template of the map has a "#", else the URL's path; one trailing "/"
/// removed ("/pets/" → "/pets", "/" stays).
std::string_view routing_path(const OperationsMap& map, const Url& url, std::string& storage);
/// The same of a URL's path and fragment.
std::string_view routing_path(const OperationsMap& map, std::string_view path,
                              std::optional<std::string_view> fragment, std::string& storage);

struct RoutedRequest {
  const std::string* template_text = nullptr;  // the key of its path item
  RouteParams params;                          // views into the routing path and the map
};

/// The router's match, else the first fallback template that matches;
/// nothing when neither finds a template.
std::optional<RoutedRequest> route_request(const OperationsMap& map, std::string_view routing_path);

/// The value of the first route parameter named `name`.
std::optional<std::string_view> route_param(const RouteParams& params, std::string_view name) noexcept;

}  // namespace varnitel

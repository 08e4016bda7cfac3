#pragma once
// Entering the path templates of a document into the operations map: the
// router, the fallback list, the conflict and refusal records and the
// templates that route with a URL fragment.

#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "openapi/routing/path_template.h"

namespace varnitel {

struct OperationsMap;
struct PathItem;

/// The path item of the template (the map's base path in front of it),
/// created when new. A template the router refuses, or that has the shape
/// of an earlier one, is recorded as unroutable or conflicting and goes to
/// the fallback list instead; every template gets its path item.
PathItem& add_path(OperationsMap& map, std::string_view template_as_written);

/// The text without its fragment: "/api#v2/items" and "/api/#v2/items" give
/// "/api/items", "/rpc#create" gives "/rpc"; nothing without "#".
std::optional<std::string> strip_template_fragment(std::string_view text);

/// Stores the reason, replacing an earlier one for the same text.
void mark_unroutable(OperationsMap& map, std::string text, UnroutableReason reason);

/// Appends a fallback route when the text (one trailing "/" removed)
/// parses; a template with an unclosed "{" is reachable by no request.
void add_fallback_route(OperationsMap& map, std::string_view text);

/// `text` without one trailing "/", unless it is "/" itself.
std::string_view trim_one_trailing_slash(std::string_view text) noexcept;

}  // namespace varnitel

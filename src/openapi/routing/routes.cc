// Path templates into the router and the fallback list. Tested by
// tests/cpp/openapi/openapi_routes_test.cc.

#include "openapi/routing/routes.h"

#include "openapi/operations/operations_map.h"

namespace varnitel {
namespace {

// Whole-parameter segments at equal positions whose names differ.
std::map<std::string, std::string> parameter_mapping(std::string_view text, std::string_view earlier) {
  // Walks both texts in step and stops when either runs out. Keys are names in `text`, values
  // those in `earlier`: "/a/{id}" against "/a/{key}" gives id to key. A name repeated in `text`
  // keeps its first mapping.
  std::map<std::string, std::string> mapping;
  auto whole_param = [](std::string_view segment) -> std::optional<std::string_view> {
    // The size test guards front() and back(); "{id}.json" is not a whole parameter.
    if (segment.size() < 2 || segment.front() != '{' || segment.back() != '}') return std::nullopt;
    return segment.substr(1, segment.size() - 2);
  };
  std::size_t a = 0, b = 0;
  for (;;) {
    std::size_t a_end = text.find('/', a);
    std::size_t b_end = earlier.find('/', b);
    std::string_view sa = text.substr(a, a_end == std::string_view::npos ? std::string_view::npos : a_end - a);
    std::string_view sb = earlier.substr(b, b_end == std::string_view::npos ? std::string_view::npos : b_end - b);
    auto na = whole_param(sa);
    auto nb = whole_param(sb);
    if (na && nb && *na != *nb) mapping.emplace(std::string(*na), std::string(*nb));
    if (a_end == std::string_view::npos || b_end == std::string_view::npos) return mapping;
    a = a_end + 1;
    b = b_end + 1;
  }
}

// Two "{" in one segment, escaped or not.
bool has_two_braces_in_a_segment(std::string_view text) {
  // Reset at each slash, so "/{a}/{b}" passes while "/{a}-{b}" and "/{{x" are caught.
  bool seen = false;
  for (char c : text) {
    if (c == '/') {
      seen = false;
    } else if (c == '{') {
      if (seen) return true;
      seen = true;
    }
  }
  return false;
}

// Records the reason and also queues the template for fallback matching, since the router does not
// hold it.
void refuse(OperationsMap& map, const std::string& text, UnroutableReason reason) {
  mark_unroutable(map, text, reason);
  add_fallback_route(map, text);
}

}  // namespace

// The root "/" stays whole, and "/a//" loses only its last slash.
std::string_view trim_one_trailing_slash(std::string_view text) noexcept {
  if (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  return text;
}

// Cuts from the first "#" up to the next slash: "/a#x/b" becomes "/a/b" and "/a#x" becomes "/a".
// Without a "#" there is no result, which tells the caller nothing was stripped.
std::optional<std::string> strip_template_fragment(std::string_view text) {
  std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  std::string_view before = text.substr(0, hash);
  std::string_view rest = text.substr(hash + 1);
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::string(before);
  // A slash is added back below, so "/a/#x/b" gives "/a/b" rather than a doubled slash.
  if (!before.empty() && before.back() == '/') before.remove_suffix(1);
  std::string result(before);
  result.push_back('/');
  result.append(rest.substr(slash + 1));
  return result;
}

void mark_unroutable(OperationsMap& map, std::string text, UnroutableReason reason) {
  map.unroutable.insert_or_assign(std::move(text), reason);
}

// Parses the trimmed text but stores the full one, which is the key of the path item. A template
// with an unclosed "{" gets no fallback entry. Appending keeps the order in which templates were
// added.
void add_fallback_route(OperationsMap& map, std::string_view text) {
  auto parsed = parse_path_template(trim_one_trailing_slash(text));
  if (!parsed) return;
  map.fallback_routes.push_back({std::move(*parsed), std::string(text)});
}

// Joins the base path and template as they are, without adjusting slashes. Whatever the router
// answers, the path item is created under the full text.
PathItem& add_path(OperationsMap& map, std::string_view template_as_written) {
  std::string text = map.base_path ? *map.base_path + std::string(template_as_written)
                                   : std::string(template_as_written);
  if (auto stripped = strip_template_fragment(text)) map.fragment_templates[*stripped].push_back(text);

  // Checked before the router sees the text, so a template with an escaped "{{" is refused here
  // although the router could parse it.
  if (has_two_braces_in_a_segment(text)) {
    refuse(map, text, UnroutableReason::MultipleParamsInSegment);
  } else {
    std::string_view route = trim_one_trailing_slash(text);
    // The route is trimmed but its value is the full text, so "/a" and "/a/" conflict and the
    // later one goes to the fallback list.
    RouteInsertResult result = map.router.insert(route, text);
    switch (result.outcome) {
      case RouteInsertOutcome::Inserted:
        break;
      case RouteInsertOutcome::Conflict: {
        // The route is copied because the mapping below still reads it; the value is moved, being
        // needed no more.
        RouteConflict conflict{.route = result.conflicting_route,
                               .earlier = std::move(result.conflicting_value),
                               .mapping = parameter_mapping(text, result.conflicting_route)};
        map.route_conflicts.insert_or_assign(text, std::move(conflict));
        add_fallback_route(map, text);
        break;
      }
      case RouteInsertOutcome::MultipleParams:
        refuse(map, text, UnroutableReason::MultipleParamsInSegment);
        break;
      case RouteInsertOutcome::InvalidParam:
        refuse(map, text, UnroutableReason::InvalidParam);
        break;
      case RouteInsertOutcome::InvalidCatchAll:
        refuse(map, text, UnroutableReason::InvalidCatchAll);
        break;
    }
  }
  return map.paths.upsert(text);
}

}  // namespace varnitel

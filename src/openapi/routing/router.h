#pragma once
// The path router: route texts with "{name}" parameters (one per segment,
// possibly between literal text, as in "{name}.json" or "v{major}"), a
// "{*name}" catch-all as the last segment, and "{{" / "}}" for literal
// braces. Each route carries a value, the template text it stands for.
//
// Routes live in a segment trie. Two routes that differ only in the names of
// their parameters have the same shape and conflict; the first keeps its
// place. At lookup a literal segment is tried before a parameter with a
// literal prefix or suffix, which is tried before a whole-segment
// parameter, which is tried before a catch-all, and a branch that fails
// further on gives way to the next (backtracking). Each trie node is
// visited at most twice per lookup: the branch tried first at every node
// is followed on its own before the walk that backtracks (router.cc).

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t, std::uint32_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

namespace varnitel {

enum class RouteInsertOutcome : std::uint8_t {
  Inserted,
  Conflict,           // `conflicting_route` and `conflicting_value` hold the earlier route's
  MultipleParams,     // a segment holds more than one parameter
  InvalidParam,       // empty name, unbalanced brace, "*" inside a name, too many parameters
  InvalidCatchAll,    // a catch-all that is not the whole last segment
};

struct RouteInsertResult {
  RouteInsertOutcome outcome = RouteInsertOutcome::Inserted;
  std::string conflicting_route;
  std::string conflicting_value;
};

struct RouteMatch {
  const std::string* value = nullptr;
  /// (name, value) per parameter, in route order; values are views into the
  /// looked-up path, names live in the router.
  std::vector<std::pair<std::string_view, std::string_view>> params;
};

class PathRouter {
 public:
  /// More named parameters than this in one route are refused as invalid.
  static constexpr std::size_t kMaxParams = 25;

  struct Segment;  // one parsed piece of a route text

  PathRouter();

  RouteInsertResult insert(std::string_view route, std::string value);
  std::optional<RouteMatch> lookup(std::string_view path) const;
  std::size_t size() const noexcept { return routes_.size(); }

 private:
  struct Route {
    std::string text;
    std::string value;
    std::vector<std::string> param_names;
  };
  struct Affixed {
    std::string prefix;
    std::string suffix;
    std::uint32_t child;
  };
  struct Node {
    std::vector<std::pair<std::string, std::uint32_t>> literals;  // sorted by text
    std::vector<Affixed> affixed;  // longest literal part first
    std::uint32_t param = 0;       // 0: none (node 0 is the root, never a child)
    std::int32_t catch_all = -1;   // route index
    std::int32_t route = -1;       // route index ending here
  };

  std::uint32_t child_for(std::uint32_t node, const Segment& segment);

  std::vector<Node> nodes_;
  std::vector<Route> routes_;
};

}  // namespace varnitel

#pragma once
// Templates the router refused or lost in a conflict are parsed and matched
// here, in order, when the router finds nothing for a request.

#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

namespace varnitel {

/// Why a template could not enter the router; the texts are the reports'.
enum class UnroutableReason : std::uint8_t {
  MultipleParamsInSegment = 0,
  InvalidParam = 1,
  InvalidCatchAll = 2,
};

/// "multiple_params_in_segment", "invalid_param", "invalid_catch_all".
std::string_view unroutable_reason_text(UnroutableReason reason) noexcept;

struct TemplatePart {
  bool is_param = false;
  std::string text;  // literal text or parameter name
};

/// Literal: equal text. Param: a non-empty segment, bound whole. Mixed: at
/// least two parts, matched by `match_mixed_segment`.
struct TemplateSegment {
  enum class Kind : std::uint8_t { Literal = 0, Param = 1, Mixed = 2 } kind = Kind::Literal;
  std::string text;                 // Literal text or Param name
  std::vector<TemplatePart> parts;  // Mixed
};

/// One segment per "/"-separated piece, empty pieces included.
using PathTemplate = std::vector<TemplateSegment>;

struct FallbackRoute {
  PathTemplate template_;  // parsed from the text with one trailing "/" removed
  std::string text;        // the full template text, the key of its path item
};

/// (name, value) pairs of one routed request: names from the template or
/// the router, values as they appear in the routing path (still
/// percent-encoded).
using RoutePairs = std::vector<std::pair<std::string_view, std::string_view>>;

struct RouteParams {
  enum class Kind : std::uint8_t { None = 0, Router = 1, List = 2 } kind = Kind::None;
  RoutePairs pairs;
};

/// Nothing when a "{" is not closed. "{a}{b}" reads as the parameter a.
///
///   parse_path_template("/files/{name}.json") → "", "files", Mixed[{name}, ".json"]
std::optional<PathTemplate> parse_path_template(std::string_view text);

/// Whether `path` has exactly the template's segments; a match appends the
/// bindings in segment order. A failed match leaves the bindings of the
/// segments before the failing one.
bool match_template(const PathTemplate& path_template, std::string_view path, RoutePairs& pairs);

/// Each parameter takes the shortest non-empty value that lets the rest of
/// the segment match: "{name}.{ext}" on "a.b.c" binds a and b.c. Bindings
/// are appended to `pairs` (when given) only on success.
bool match_mixed_segment(const std::vector<TemplatePart>& parts, std::string_view segment, RoutePairs* pairs);

}  // namespace varnitel

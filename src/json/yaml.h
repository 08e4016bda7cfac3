#pragma once
// YAML reader into the JSON value.

#include <cstddef>      // std::size_t
#include <expected>     // std::expected
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

struct YamlError {
  std::string message;
  std::size_t line = 0;    // 1-based; 0 when unknown
  std::size_t column = 0;  // 1-based; 0 when unknown

  /// "did not find expected key at line 3 column 5"
  std::string to_string() const;
};

/// Reads exactly one YAML document. Plain scalars are typed (null, booleans,
/// integers keep their decimal text, other numbers become their shortest
/// double text, non-finite numbers become null); quoted scalars are strings;
/// mapping keys become member names with their text. Aliases share the
/// anchored value; their total expansion and the nesting depth are bounded.
std::expected<Json, YamlError> parse_yaml(std::string_view text);

}  // namespace varnitel

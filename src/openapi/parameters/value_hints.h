#pragma once
// The four bytes that steer how a parameter text or a form property's text
// becomes JSON values, and the per-property table of a form body.

#include <cstddef>        // std::size_t
#include <cstdint>        // std::uint8_t
#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map

#include "openapi/spec_error.h"

namespace varnitel {

/// Path parameters: simple 0, label 1, matrix 2. Query parameters and form
/// encodings: form 0, spaceDelimited 1, pipeDelimited 2, deepObject 3.
enum class ParameterStyle : std::uint8_t {
  Simple = 0,
  Label = 1,
  Matrix = 2,
  Form = 0,
  SpaceDelimited = 1,
  PipeDelimited = 2,
  DeepObject = 3,
};

/// "form", "spaceDelimited", "pipeDelimited", "deepObject"; nothing for any
/// other text (names are case-sensitive).
std::optional<ParameterStyle> query_style_from_text(std::string_view text) noexcept;

struct ValueHints {
  bool numeric_hint = false;
  bool explode = true;
  ParameterStyle style = ParameterStyle::Form;
  JsonTypeBits json_types = kAnyType;
};

struct FormEncodingsHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
/// Property name, exactly as written under "properties", to its hints.
using FormEncodings = std::unordered_map<std::string, ValueHints, FormEncodingsHash, std::equal_to<>>;

}  // namespace varnitel

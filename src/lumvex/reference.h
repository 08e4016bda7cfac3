#pragma once
// The local-reference reading shared by the builder, the analysis and the
// relaxation walkers (private to lumvex).

#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// The JSON pointer of a "$ref" text: every leading "#" removed, then
/// percent-decoded ("%" and two hexadecimal digits become that byte, other
/// bytes stay). Nothing when the decoded bytes are not UTF-8.
///   reference_pointer("#/definitions/Pet%20Food") == "/definitions/Pet Food"
std::optional<std::string> reference_pointer(std::string_view reference);

}  // namespace varnitel

// Reading a "$ref" text as a pointer into the schema root, as the map
// builder and the reference-following analysis both do.

#include "lumvex/reference.h"

#include "http/url.h"
#include "support/utf8.h"

namespace varnitel {

std::optional<std::string> reference_pointer(std::string_view reference) {
  std::size_t start = reference.find_first_not_of('#');
  std::string_view rest = start == std::string_view::npos ? std::string_view{} : reference.substr(start);
  std::string pointer = rest.find('%') == std::string_view::npos ? std::string(rest) : percent_decode(rest);
  if (!is_valid_utf8(pointer)) return std::nullopt;
  return pointer;
}

}  // namespace varnitel

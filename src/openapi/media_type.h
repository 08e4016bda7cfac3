#pragma once
// Media types (RFC 9110 section 8.3.1): content keys of an API description
// and Content-Type headers of recorded bodies. They are compared by their
// essence, "type/subtype" in lower case with any "+suffix", parameters left
// out.

#include <cstddef>      // std::size_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

namespace varnitel {

struct MediaType {
  std::string essence;  // "application/problem+json"
  std::size_t slash = 0;
  /// Parameters in order: names in lower case, values unquoted.
  std::vector<std::pair<std::string, std::string>> parameters;

  std::string_view type() const noexcept { return std::string_view(essence).substr(0, slash); }
  std::string_view subtype() const noexcept { return std::string_view(essence).substr(slash + 1); }
  /// The text after the last "+" of the subtype ("json"), or empty.
  std::string_view suffix() const noexcept;
  /// The value of the first parameter with this name (ASCII case-insensitive).
  const std::string* parameter(std::string_view name) const noexcept;
};

/// `type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] )`
/// with optional white space at the end; nothing for any other text.
///
///   parse_media_type("Application/Problem+JSON; charset=utf-8")->essence
///   → "application/problem+json"
std::optional<MediaType> parse_media_type(std::string_view text);

/// (type, subtype) of the essence.
std::pair<std::string_view, std::string_view> media_type_parts(const MediaType& media_type) noexcept;

/// text/json, application/json, jwt, x-json, jose+jwe, and application
/// subtypes ending in "+json". Takes the lower-cased parts.
bool is_json_media_type(std::string_view type, std::string_view subtype) noexcept;

/// application/xml and text/xml: the bodies read with XML hints.
bool is_xml_media_type(std::string_view type, std::string_view subtype) noexcept;

/// Whether bodies of this media type are traced: JSON types, application/xml
/// and text/xml. Forms, multipart, plain text, binary types, wildcards and
/// "+xml" types are not.
bool is_traceable_media_type(std::string_view type, std::string_view subtype) noexcept;

/// How many of type and subtype are not "*": 2, 1 or 0.
int media_type_specificity(const MediaType& media_type) noexcept;

}  // namespace varnitel

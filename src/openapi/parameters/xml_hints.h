#pragma once
// What a body schema says about each place an XML element or attribute can
// take: the JSON types it admits and its OpenAPI "xml" settings. The XML
// body reader turns a document into JSON with these, so it never walks the
// schema itself.
//
// Keys are paths of property names: "" for the schema itself, "tags" for a
// root property, "tags/[]" for its items, "meta/*" for additionalProperties,
// "allOf/0" for combinator members. Names are used as written, unescaped.

#include <cstddef>        // std::size_t
#include <optional>       // std::optional
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map

#include "json/value.h"
#include "openapi/spec_error.h"
#include "support/limits.h"

namespace varnitel {

struct XmlHint {
  std::optional<std::string> name;
  std::optional<std::string> prefix;
  std::optional<std::string> namespace_;
  bool attribute = false;
  bool wrapped = false;
  JsonTypeBits types = 0;
};

struct XmlHintsHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using XmlHints = std::unordered_map<std::string, XmlHint, XmlHintsHash, std::equal_to<>>;

/// Walks `schema` (hydrated: its local references resolve inside it) once.
/// A "$ref" cycle ends at its first repetition on a chain; a walk that grows
/// beyond kMaxXmlHintVisits schema visits, kMaxXmlHintKeyBytes bytes of
/// path keys or kMaxXmlHintDepth nested places stops there, keeping the
/// hints found so far.
XmlHints build_xml_hints(const Json& schema);

inline constexpr std::size_t kMaxXmlHintVisits = 50000;
inline constexpr std::size_t kMaxXmlHintKeyBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxXmlHintDepth = kMaxSchemaWalkDepth;

}  // namespace varnitel

#pragma once
// URIs of schema resources (RFC 3986), our own implementation: parsing,
// syntax-based normalisation (section 6.2.2), resolution of a reference
// against a base (section 5.2), and percent-encoding of JSON Pointers for
// URI fragments. Every URI a registry holds is absolute and normalised.

#include <expected>     // std::expected
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "referencing/error.h"
#include "referencing/uri/parsed_uri.h"

namespace varnitel {

/// The base of schemas that declare no identifier.
inline constexpr std::string_view kDefaultBaseUri = "json-schema:///";

/// `kDefaultBaseUri` parsed, made once per process on first use.
const ParsedUri& default_base_uri();

/// An identifier text as an absolute, normalised URI. A text without a
/// scheme is resolved against the default base.
///   parse_uri("item.json") → "json-schema:///item.json"
///   parse_uri("JSON-SCHEMA://Host/a/./b/../c") → "json-schema://host/a/c"
///   parse_uri("abcd efg") → InvalidUri, "unexpected character at index 4"
std::expected<ParsedUri, ReferenceError> parse_uri(std::string_view text);

/// `reference` resolved against `base`, then normalised. A fragment-only
/// reference equal to the end of the base's text gives the base unchanged.
///   resolve_uri("json-schema:///dir/root.json", "item.json") → "json-schema:///dir/item.json"
///   resolve_uri("json-schema:///a#frag", "#other") → Unresolvable, "base should not have fragment"
std::expected<ParsedUri, ReferenceError> resolve_uri(const ParsedUri& base, std::string_view reference);

/// Appends `text` to `out` with every character outside the ASCII letters
/// and digits and "!$&'()*+,-./:;=@_~" written as "%XX" per UTF-8 byte.
///   "/a b/é~%" → "/a%20b/%C3%A9~%25"
void percent_encode_into(std::string_view text, std::string& out);

}  // namespace varnitel

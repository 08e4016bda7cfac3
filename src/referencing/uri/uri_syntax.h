#pragma once
// The grammar work under referencing/uri/uri.h: parsing a text into a layout,
// normalising, merging a reference with a base, and writing components back
// into a text. Private to the referencing library.

#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "referencing/error.h"
#include "referencing/uri/parsed_uri.h"

namespace varnitel::uri_syntax {

/// A URI reference (scheme optional) or, with `require_scheme`, a URI.
std::expected<ParsedUri, UriParseError> parse(std::string_view text, bool require_scheme);

/// Syntax-based normalisation: scheme and host in lower case, hexadecimal
/// digits of percent-encoded octets in upper case, encoded unreserved
/// characters decoded, and dot segments removed from a path that starts with
/// "/" when there is a scheme.
ParsedUri normalise(const ParsedUri& uri);

/// RFC 3986 section 5.2.2 without normalising the result.
std::expected<ParsedUri, UriResolveError> resolve(const ParsedUri& base, const ParsedUri& reference);

/// RFC 3986 section 5.2.4; segments above the root are dropped.
std::string remove_dot_segments(std::string_view path);

/// Components to be written as one URI text.
struct UriPieces {
  std::optional<std::string_view> scheme;
  bool has_authority = false;
  std::optional<std::string_view> userinfo;
  std::string_view host;
  std::optional<std::string_view> port;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

/// The pieces of a parsed URI, as views into it.
UriPieces pieces_of(const ParsedUri& uri);

/// Writes the pieces as one text with its layout. A path starting with "//"
/// without an authority gets "/." in front, so it cannot read as one.
ParsedUri write(const UriPieces& pieces);

}  // namespace varnitel::uri_syntax

#pragma once
// URL parsing after the WHATWG URL Standard: the recorder takes the path,
// query and fragment of every request URL from here, and the document loader
// resolves references against document URLs.

#include <cstdint>      // std::uint16_t
#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

namespace varnitel {

/// A parsed URL; every text is in its serialised (percent-encoded) form.
struct Url {
  std::string scheme;                 // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // domain (after IDNA), "[v6]" or IPv4 text
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  std::string path;                   // "/a/b", or the opaque path ("mailto:x" gives "x")
  bool opaque_path = false;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  bool is_special() const noexcept;
  /// The href: scheme ":" ["//" credentials host port] path ["?" query] ["#" fragment].
  std::string serialize() const;
};

/// Why a text is not a URL. The messages are fixed:
/// "relative URL without a base", "empty host", "invalid international domain name",
/// "invalid port number", "invalid IPv4 address", "invalid IPv6 address",
/// "invalid domain character", "relative URL with a cannot-be-a-base base".
struct UrlError {
  std::string message;
};

/// Parses `input` (against `base` when given). Leading and trailing C0
/// controls and spaces are removed, tabs and newlines inside are ignored.
std::expected<Url, UrlError> parse_url(std::string_view input, const Url* base = nullptr);

/// The host parser behind `parse_url`: for a special scheme a domain (after
/// UTS #46 ToASCII) or the dotted IPv4 form, "[...]" for IPv6 in its
/// compressed form, and for other schemes (`opaque`) the percent-encoded text.
std::expected<std::string, UrlError> parse_url_host(std::string_view input, bool opaque);

/// Whether the URL parser keeps `path` as it is in an http URL: it begins
/// with "/", holds no byte the parser encodes or reads specially ("%", "\\",
/// "?", "#", spaces, controls, non-ASCII) and no "." or ".." segment. A
/// reader may then route such a path before it parses its URL.
bool is_plain_url_path(std::string_view path) noexcept;

/// Percent-decodes bytes ("%2F" gives "/"; a "%" without two hex digits stays).
std::string percent_decode(std::string_view text);

/// The application/x-www-form-urlencoded parser: splits at "&", drops empty
/// sequences, splits each at the first "=", turns "+" into a space,
/// percent-decodes, and decodes the bytes as UTF-8 with U+FFFD for invalid
/// sequences. Name/value pairs in order; repeated names are kept.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view text);

}  // namespace varnitel

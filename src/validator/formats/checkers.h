#pragma once
// The checkers of the "format" keyword's built-in names: each takes the text
// of a string instance (UTF-8 bytes) and answers whether it is in the format.
// None reports why a text was rejected and none fails; a text that is not
// valid UTF-8 is simply rejected where the format reads characters.
//
// The format validators pick a checker by name and draft (format_table.h);
// the OpenAPI custom formats call some of them directly.
//
/// check_date("2024-02-29") == true, check_time("23:59:60Z") == true
/// check_hostname("ab--cd") == false, check_hostname_draft4("ab--cd") == true
/// check_email("joe@[IPv6:2001:db8::1]", {}) == true

#include <cstdint>      // std::uint64_t
#include <string_view>  // std::string_view

namespace varnitel {

// ---- dates and times (RFC 3339) --------------------------------------------

/// full-date: "YYYY-MM-DD", the day within its month (year 0000 is a leap year).
bool check_date(std::string_view text) noexcept;
/// full-time with a required offset ("Z", "z" or "+HH:MM"/"-HH:MM") and an
/// optional fraction of any length; second 60 only when the time is 23:59 UTC.
bool check_time(std::string_view text) noexcept;
/// A date, "T" or "t", a time.
bool check_date_time(std::string_view text) noexcept;
/// "P" and the components of the duration grammar, upper case only:
/// P1Y2M3DT4H5M6S, P1W, PT36H; P1WT1H, P1Y1D and PT1H1S are not.
bool check_duration(std::string_view text) noexcept;

// ---- host names and e-mail addresses ---------------------------------------

/// Letters, digits and hyphens in dot-separated labels of 1 to 63 bytes, no
/// label starting or ending with "-", at most 253 bytes, no trailing dot.
bool check_hostname_draft4(std::string_view text) noexcept;
/// `check_hostname_draft4`, and a label with "--" at bytes 2 and 3 must be an
/// A-label ("xn--", lower case) whose Punycode decodes to a label that passes
/// `check_label_context`; the name with its A-labels decoded must pass
/// `check_bidi_rule`.
bool check_hostname(std::string_view text);
/// The code point and contextual rules for one Unicode label (UTF-8).
bool check_label_context(std::string_view label);
/// The Bidi rule for the dot-separated labels of a Unicode name (UTF-8):
/// when any character is right-to-left (Bidi class R, AL or AN), every label
/// must start with L, R or AL and keep to that direction's classes and end.
///   check_bidi_rule("0a.b") == true, check_bidi_rule("0a.\u05D0") == false
bool check_bidi_rule(std::string_view name);
/// UTS #46 to ASCII (STD3 rules, hyphen checks, DNS lengths), which must pass
/// `check_hostname` (so the Unicode labels meet the context and Bidi rules).
bool check_idn_hostname(std::string_view text);

/// The settings of the e-mail address parser.
struct EmailOptions {
  /// The least number of dot-separated parts of a domain name (not of a
  /// domain literal); 0 and 1 ask nothing.
  std::uint64_t minimum_subdomain_count = 0;
  /// "joe@[10.0.0.1]" and "joe@[IPv6:::1]".
  bool domain_literals_allowed = true;
  /// "Joe Bloggs <joe@example.com>".
  bool display_text_allowed = true;
};

/// An RFC 5322 address (ASCII) whose domain is a host name (`check_hostname`)
/// or a literal holding an IPv4 address or "IPv6:" and an IPv6 address.
bool check_email(std::string_view text, const EmailOptions& options = {});
/// `check_email` with non-ASCII characters allowed; the domain is checked
/// by `check_idn_hostname`.
bool check_idn_email(std::string_view text, const EmailOptions& options = {});

// ---- IP addresses and UUIDs ------------------------------------------------

/// Dotted decimal: four numbers 0 to 255, no leading zeros, at most 15 bytes.
bool check_ipv4(std::string_view text) noexcept;
/// The text forms of an IPv6 address: eight groups of 1 to 4 hex digits, or
/// fewer with one "::", optionally ending in a dotted IPv4 address. No zone
/// index, no brackets.
bool check_ipv6(std::string_view text) noexcept;
/// 36 bytes: hex digits of either case in the 8-4-4-4-12 groups.
bool check_uuid(std::string_view text) noexcept;

// ---- URIs, templates, pointers, patterns -----------------------------------

/// RFC 3986 URI (`ascii_only`, `absolute`) or URI-reference (`ascii_only`,
/// not `absolute`); RFC 3987 IRI or IRI-reference without `ascii_only`.
bool check_uri(std::string_view text, bool ascii_only, bool absolute);
/// RFC 6570 level 4 syntax: literals and {op varspec,...} expressions.
bool check_uri_template(std::string_view text) noexcept;
/// RFC 6901: empty, or "/" first, and every "~" followed by "0" or "1".
bool check_json_pointer(std::string_view text) noexcept;
/// A non-negative integer without leading zeros, then nothing, "#", or a
/// JSON pointer starting with "/".
bool check_relative_json_pointer(std::string_view text) noexcept;
/// Whether the text is an ECMA-262 pattern the validator can use. Uncached:
/// the format validator keeps its answers per evaluation run.
bool check_regex(std::string_view text);

}  // namespace varnitel

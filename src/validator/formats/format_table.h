#pragma once
// The built-in format names by draft: which checker of checkers.h serves a
// "format" value in a schema of a given draft.
//
/// builtin_format("hostname", Draft::Draft6) == BuiltinFormat::HostnameDraft4
/// builtin_format("uuid", Draft::Draft7) == std::nullopt  (2019-09 and later)

#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "referencing/draft.h"
#include "validator/formats/checkers.h"

namespace varnitel {

/// One checker of checkers.h (two for the draft-dependent "hostname").
enum class BuiltinFormat : std::uint8_t {
  Date,                 // check_date
  DateTime,             // check_date_time
  Time,                 // check_time
  Duration,             // check_duration
  Email,                // check_email
  IdnEmail,             // check_idn_email
  HostnameDraft4,       // check_hostname_draft4
  Hostname,             // check_hostname
  IdnHostname,          // check_idn_hostname
  Ipv4,                 // check_ipv4
  Ipv6,                 // check_ipv6
  Uri,                  // check_uri(text, true, true)
  UriReference,         // check_uri(text, true, false)
  Iri,                  // check_uri(text, false, true)
  IriReference,         // check_uri(text, false, false)
  UriTemplate,          // check_uri_template
  JsonPointer,          // check_json_pointer
  RelativeJsonPointer,  // check_relative_json_pointer
  Regex,                // check_regex
  Uuid,                 // check_uuid
};

/// The format that `name` (compared byte for byte) names in `draft`, or none
/// for a name the draft does not offer. The unknown draft offers what 2020-12
/// offers.
std::optional<BuiltinFormat> builtin_format(std::string_view name, Draft draft) noexcept;

/// The name as the table spells it ("hostname" for both generations).
std::string_view builtin_format_name(BuiltinFormat format) noexcept;

/// Whether the format's checker accepts `text`; `email` serves the two
/// e-mail formats. "regex" is answered uncached.
bool check_builtin_format(BuiltinFormat format, std::string_view text, const EmailOptions& email = {});

/// Whether the format concerns every instance rather than only strings
/// ("email", "idn-email" and "regex": a non-string passes, and traces as
/// passed rather than not applicable).
bool builtin_format_applies_to_every_instance(BuiltinFormat format) noexcept;

}  // namespace varnitel

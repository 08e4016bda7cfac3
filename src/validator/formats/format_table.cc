// The name-by-draft table of the built-in formats and the dispatch to their
// checkers.
#include "validator/formats/format_table.h"

#include <array>  // std::array

namespace varnitel {

namespace {

// One span of drafts, both ends included, over which a name maps to a format. Spans of the same
// name must not overlap, because the lookup stops at the first match; the two for "hostname" meet
// between Draft6 and Draft7.
struct Row {
  std::string_view name;
  Draft first;  // the earliest draft that offers the name
  Draft last;   // the latest; Unknown (which sorts last) for "and later"
  BuiltinFormat format;
};

// "hostname" has two rows; every other name one.
constexpr std::array kRows{
    Row{"date", Draft::Draft4, Draft::Unknown, BuiltinFormat::Date},
    Row{"date-time", Draft::Draft4, Draft::Unknown, BuiltinFormat::DateTime},
    Row{"time", Draft::Draft4, Draft::Unknown, BuiltinFormat::Time},
    Row{"duration", Draft::Draft201909, Draft::Unknown, BuiltinFormat::Duration},
    Row{"email", Draft::Draft4, Draft::Unknown, BuiltinFormat::Email},
    Row{"idn-email", Draft::Draft4, Draft::Unknown, BuiltinFormat::IdnEmail},
    Row{"hostname", Draft::Draft4, Draft::Draft6, BuiltinFormat::HostnameDraft4},
    Row{"hostname", Draft::Draft7, Draft::Unknown, BuiltinFormat::Hostname},
    Row{"idn-hostname", Draft::Draft7, Draft::Unknown, BuiltinFormat::IdnHostname},
    Row{"ipv4", Draft::Draft4, Draft::Unknown, BuiltinFormat::Ipv4},
    Row{"ipv6", Draft::Draft4, Draft::Unknown, BuiltinFormat::Ipv6},
    Row{"uri", Draft::Draft4, Draft::Unknown, BuiltinFormat::Uri},
    Row{"uri-reference", Draft::Draft6, Draft::Unknown, BuiltinFormat::UriReference},
    Row{"iri", Draft::Draft7, Draft::Unknown, BuiltinFormat::Iri},
    Row{"iri-reference", Draft::Draft7, Draft::Unknown, BuiltinFormat::IriReference},
    Row{"uri-template", Draft::Draft6, Draft::Unknown, BuiltinFormat::UriTemplate},
    Row{"json-pointer", Draft::Draft6, Draft::Unknown, BuiltinFormat::JsonPointer},
    Row{"relative-json-pointer", Draft::Draft7, Draft::Unknown, BuiltinFormat::RelativeJsonPointer},
    Row{"regex", Draft::Draft4, Draft::Unknown, BuiltinFormat::Regex},
    Row{"uuid", Draft::Draft201909, Draft::Unknown, BuiltinFormat::Uuid},
};

}  // namespace

// Compares drafts by enumerator order, so Draft must run from oldest to newest with Unknown at the
// end. For "hostname" in Draft7 the first row fails on its upper bound, Draft6, and the next one
// matches.
std::optional<BuiltinFormat> builtin_format(std::string_view name, Draft draft) noexcept {
  for (const Row& row : kRows)
    if (row.name == name && draft >= row.first && draft <= row.last) return row.format;
  // Covers both an unknown name and a known name asked for too early, such as "duration" in
  // Draft7, whose row starts at Draft201909.
  return std::nullopt;
}

// Searches by format alone, which is unambiguous because each enumerator has exactly one row. The
// view refers to a string literal, so it never dangles.
std::string_view builtin_format_name(BuiltinFormat format) noexcept {
  for (const Row& row : kRows)
    if (row.format == format) return row.name;
  // Reached only by a value without a row, as a new enumerator would be until it is added to the
  // table.
  return {};
}

bool check_builtin_format(BuiltinFormat format, std::string_view text, const EmailOptions& email) {
  // There is no default label, so compilers that warn about unhandled enumerators can point out a
  // missing case.
  switch (format) {
    case BuiltinFormat::Date: return check_date(text);
    case BuiltinFormat::DateTime: return check_date_time(text);
    case BuiltinFormat::Time: return check_time(text);
    case BuiltinFormat::Duration: return check_duration(text);
    case BuiltinFormat::Email: return check_email(text, email);
    case BuiltinFormat::IdnEmail: return check_idn_email(text, email);
    case BuiltinFormat::HostnameDraft4: return check_hostname_draft4(text);
    case BuiltinFormat::Hostname: return check_hostname(text);
    case BuiltinFormat::IdnHostname: return check_idn_hostname(text);
    case BuiltinFormat::Ipv4: return check_ipv4(text);
    case BuiltinFormat::Ipv6: return check_ipv6(text);
    // Four formats share check_uri; the flags are ascii_only, then absolute.
    case BuiltinFormat::Uri: return check_uri(text, true, true);
    case BuiltinFormat::UriReference: return check_uri(text, true, false);
    case BuiltinFormat::Iri: return check_uri(text, false, true);
    case BuiltinFormat::IriReference: return check_uri(text, false, false);
    case BuiltinFormat::UriTemplate: return check_uri_template(text);
    case BuiltinFormat::JsonPointer: return check_json_pointer(text);
    case BuiltinFormat::RelativeJsonPointer: return check_relative_json_pointer(text);
    case BuiltinFormat::Regex: return check_regex(text);
    case BuiltinFormat::Uuid: return check_uuid(text);
  }
  // A value outside the enumerators matches no case and counts as a rejection.
  return false;
}

// The checkers take only text, so a caller holding a non-string has to settle the result without
// them.
bool builtin_format_applies_to_every_instance(BuiltinFormat format) noexcept {
  return format == BuiltinFormat::Email || format == BuiltinFormat::IdnEmail || format == BuiltinFormat::Regex;
}

}  // namespace varnitel

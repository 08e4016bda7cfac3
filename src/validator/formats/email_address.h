#pragma once
// The e-mail address parser of the "email" and "idn-email" formats; private
// to the format checkers.

#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "validator/formats/checkers.h"

namespace varnitel {

/// The parts of an accepted address, as views into the parsed text.
struct EmailAddressParts {
  std::string_view local_part;  // as written: a dot-atom or a quoted string
  std::string_view domain;      // a dot-atom or a literal with its brackets
};

/// Parses an RFC 5322 address in ASCII: `local@domain`, or, when display
/// text is allowed, a display name (words and quoted strings) followed by
/// the address in angle brackets, with nothing after them. No comments and no
/// folding; the local part is at most 64 bytes.
std::optional<EmailAddressParts> parse_email_address(std::string_view text, const EmailOptions& options) noexcept;

}  // namespace varnitel

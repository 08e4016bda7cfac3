#pragma once
// "format": the validators of the built-in names and of the caller's custom
// formats. compile_format (format.cc) picks one; when formats are not
// asserted the keyword is an annotation (annotation.h).

#include <memory>    // std::shared_ptr, std::unique_ptr
#include <optional>  // std::optional
#include <string>    // std::string

#include "validator/formats/format_table.h"
#include "validator/options.h"
#include "validator/validate.h"

namespace varnitel {

/// A built-in format at `location` (the keyword location). `email` is the
/// options' e-mail settings, read only by "email" and "idn-email" (none:
/// the checker's defaults).
std::unique_ptr<Validate> new_format_validator(BuiltinFormat format, Location location,
                                               std::optional<EmailOptions> email);

/// A format registered by the caller under `name`.
std::unique_ptr<Validate> new_custom_format_validator(std::string name, Location location,
                                                      std::shared_ptr<const CustomFormat> format);

/// What apply gives for a string: the check's error described, if any, and
/// the format's name as annotation either way.
ApplyResult annotated_format_result(ErrorPtr error, const Json& annotation);

/// The "regex" format of one instance: true for a non-string; a string's
/// answer is kept in the run's context, so a pattern met again in the same
/// run is not translated again.
bool check_regex_format(const Json& instance, ValidationContext& context);

}  // namespace varnitel

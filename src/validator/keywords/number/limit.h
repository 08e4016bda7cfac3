#pragma once
// The numeric limits "minimum", "maximum", "exclusiveMinimum" and
// "exclusiveMaximum": one validator type per keyword, each generic over the
// form its limit is held in (unsigned or signed 64-bit, decimal). The form
// is chosen once from the limit's text, so a plain integer instance meets a
// plain integer limit as two native integers.

#include <memory>       // std::unique_ptr
#include <string_view>  // std::string_view

#include "validator/keywords/keywords.h"

namespace varnitel {

enum class LimitKeyword : std::uint8_t { Minimum, Maximum, ExclusiveMinimum, ExclusiveMaximum };

/// The compile step of the four keywords: a Type error expecting number for
/// a limit that is not one, else the validator in the cheapest exact form:
///   5 -> unsigned, -5 and -0 -> signed, 1.0, 1e2, 2^64, 0.5 and
///   1e1000001 -> the decimal form.
CompileResult compile_limit(const CompileContext& context, const Json& value, LimitKeyword keyword);

/// The Type error of a limit that is not a number, at <location>/<keyword>.
ErrorPtr expected_number_error(const Location& context_location, std::string_view keyword, const Json& value);

}  // namespace varnitel

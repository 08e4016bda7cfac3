#pragma once
// The six size keywords (minLength, maxLength, minItems, maxItems,
// minProperties, maxProperties) share one reading of the limit and one
// validator shape: a measure of one instance kind compared with the limit.
// "additionalItems": false beside an items array is a maximum on the array
// length with its own error kind, and uses the same validator.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint64_t
#include <expected>     // std::expected
#include <memory>       // std::unique_ptr
#include <string_view>  // std::string_view

#include "referencing/draft.h"
#include "validator/keywords/keywords.h"

namespace varnitel {

/// The limit of a size keyword: a digit text within 64 bits; from Draft 6
/// on also an integral double, saturated into 0 .. 2^64 - 1 ("5.0", "1e2",
/// "-1" gives 0). Otherwise a schema error at `location`: a negative integer
/// (Draft 4) is a Minimum error with the limit 0, anything else a Type error
/// expecting integer.
std::expected<std::uint64_t, ErrorPtr> parse_size_limit(const Json& value, const Location& location, Draft draft);

/// The validator of `kind` (MinLength, MaxLength, MinItems, MaxItems,
/// MinProperties, MaxProperties, or AdditionalItems: at most `limit`
/// items) at `location`.
std::unique_ptr<Validate> new_size_limit_validator(ValidationErrorKind kind, Location location, std::uint64_t limit);

/// The compile step of the six keywords: the limit read at <location>/`keyword`.
CompileResult compile_size_limit(const CompileContext& context, const Json& value, std::string_view keyword,
                                 ValidationErrorKind kind);

/// The number of code points of UTF-8 text: the bytes that are not
/// continuation bytes (0x80 to 0xBF), counted without decoding.
std::size_t count_code_points(std::string_view text) noexcept;

}  // namespace varnitel

#pragma once
// "type": one name or a list of names.

#include <expected>     // std::expected
#include <memory>       // std::unique_ptr
#include <string_view>  // std::string_view

#include "validator/type_check.h"
#include "validator/validate.h"

namespace varnitel {

/// The validator of one type name ("integer" tested by value, or by Draft
/// 4's text rule with `draft4`); an unknown name gives the error of
/// `unexpected_type_error`.
std::expected<std::unique_ptr<Validate>, ErrorPtr> new_single_type_validator(std::string_view name,
                                                                             const Location& location,
                                                                             const Json& value);
std::expected<std::unique_ptr<Validate>, ErrorPtr> new_single_type_validator_draft4(std::string_view name,
                                                                                    const Location& location,
                                                                                    const Json& value);

/// The check of a "type" validator as data; none for other validators.
std::optional<TypeCheck> type_check_of(const Validate& validator);

/// Custom error with an empty keyword and the message "Unexpected type".
ErrorPtr unexpected_type_error(const Location& location, const Json& value);
/// Enum error listing the seven type names in alphabetical order.
ErrorPtr unknown_type_error(const Location& location, const Json& element);

}  // namespace varnitel

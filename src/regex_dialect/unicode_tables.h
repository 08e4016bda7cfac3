#pragma once
// Unicode data for the pattern parser (private to regex_dialect): the sets of
// \p{...} property escapes and the identifier classes of group names. Backed
// by ICU, which stays out of every public header.

#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "regex_dialect/code_point_set.h"

namespace varnitel {

/// The set named by the body of \p{...}: `name` empty for the lone form
/// (a General_Category value or a binary property), otherwise one of
/// General_Category, gc, Script, sc, Script_Extensions, scx with `value`.
/// Names and values match exactly (no loose matching), as ECMA-262 requires.
std::optional<CodePointSet> unicode_property_set(std::string_view name, std::string_view value);

/// RegExpIdentifierStart: ID_Start, "$" or "_".
bool is_group_name_start(char32_t c) noexcept;
/// RegExpIdentifierPart: ID_Continue, "$", U+200C or U+200D.
bool is_group_name_part(char32_t c) noexcept;

}  // namespace varnitel

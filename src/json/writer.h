#pragma once
// JSON text from the JSON value.

#include <string>       // std::string
#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

/// Compact form: `{"a":[1,2],"b":"x"}`; numbers as their text, non-ASCII
/// characters as they are, control characters escaped.
void write_json(std::string& out, const Json& value);
std::string to_json(const Json& value);

/// Two-space indented form: members on their own lines, `"a": 1`; empty
/// arrays and objects stay `[]` and `{}`.
void write_json_pretty(std::string& out, const Json& value, std::size_t indent = 0);
std::string to_json_pretty(const Json& value);

/// Appends `text` as a quoted JSON string.
void write_json_string(std::string& out, std::string_view text);

}  // namespace varnitel

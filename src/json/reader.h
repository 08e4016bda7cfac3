#pragma once
// RFC 8259 reader into the JSON value.

#include <cstddef>      // std::size_t
#include <expected>     // std::expected
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

/// Arrays and objects nest at most this deep in anything the readers accept;
/// deeper input is an error, never a stack overflow.
inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonError {
  std::string message;  // "expected value", "EOF while parsing a string", ...
  std::size_t line = 0;    // 1-based
  std::size_t column = 0;  // 1-based; 0 when the error is at the start of a line's end

  /// "expected value at line 1 column 1"
  std::string to_string() const;
};

/// Reads exactly one JSON value; only whitespace may surround it. Numbers
/// keep their text; a repeated member name keeps the later value. Arrays
/// and objects nest at most `max_depth` deep (at most kMaxJsonDepth).
std::expected<Json, JsonError> parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

/// Whether `parse_json` reads the text, and its error where it does not,
/// without building the value.
std::expected<void, JsonError> check_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace varnitel

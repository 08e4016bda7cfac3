#pragma once
// HTTP method codes, shared by recorded requests, path items, buffered
// errors and report keys.

#include <cstdint>      // std::uint8_t
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// One byte per method; QUERY is 3, the only code that is not a power of two.
/// 0 means "no method".
enum class HttpMethod : std::uint8_t {
  None = 0,
  Get = 1,
  Put = 2,
  Query = 3,
  Post = 4,
  Delete = 8,
  Options = 16,
  Head = 32,
  Patch = 64,
  Trace = 128,
};

/// ASCII-case-insensitive: "get", "GET" and "gEt" give Get; anything else
/// (including "CONNECT" and names with spaces) gives None.
HttpMethod parse_method(std::string_view text) noexcept;

/// Whether the byte is one of the nine codes.
bool is_valid_method(std::uint8_t code) noexcept;

/// Upper-case name: "GET", "QUERY"; "" for a code that is not a method.
std::string_view method_name(HttpMethod method) noexcept;

/// The methods the map counts, as every message lists them.
inline constexpr std::string_view kMethodList = "GET, PUT, POST, DELETE, OPTIONS, HEAD, PATCH, TRACE, QUERY";

/// "Invalid HTTP method: FETCH. Possible values: GET, PUT, POST, DELETE,
/// OPTIONS, HEAD, PATCH, TRACE, QUERY"
std::string format_invalid_method(std::string_view text);

}  // namespace varnitel

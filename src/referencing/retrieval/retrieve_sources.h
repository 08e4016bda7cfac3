#pragma once
// The two sources of the default retriever: an http or https GET and a
// local file. Private to the referencing library.

#include <chrono>       // std::chrono::milliseconds
#include <cstddef>      // std::size_t
#include <expected>     // std::expected
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "referencing/error.h"
#include "referencing/uri/parsed_uri.h"

namespace varnitel {

/// The largest document accepted, as for API descriptions.
inline constexpr std::size_t kMaxRetrievedDocument = std::size_t{256} << 20;

/// The body of a 2xx answer to a GET of `uri` (http or https, no fragment).
std::expected<std::string, RetrievalError> fetch_http(const ParsedUri& uri, std::chrono::milliseconds time_limit);

/// The bytes of the file at `path`.
std::expected<std::string, RetrievalError> read_file(std::string_view path);

/// The URI as shown in messages: without user information.
std::string display_uri(const ParsedUri& uri);

}  // namespace varnitel

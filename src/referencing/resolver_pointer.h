#pragma once
// The JSON Pointer walk of a resolver lookup. Private to the referencing
// library.

#include <expected>     // std::expected
#include <string_view>  // std::string_view

#include "referencing/resolver.h"

namespace varnitel {

/// Follows `fragment` (starting with "/", still percent-encoded) from
/// `root`, the resource `resolver` stands at, entering the identifier of
/// every subresource it steps into.
std::expected<Resolved, ReferenceError> walk_pointer(Resolver resolver, const Json& root, Draft draft,
                                                     std::string_view fragment);

}  // namespace varnitel

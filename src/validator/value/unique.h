#pragma once
// Whether the items of an array are pairwise distinct under `json_equal`
// ("uniqueItems", and the name lists of "dependentRequired").

#include <span>  // std::span

#include "json/value.h"

namespace varnitel {

/// Up to 15 items every pair is compared (no allocation); from 16 on each
/// item is looked up among the earlier ones in a table keyed by
/// `hash_json_value` under a fresh random key, so the cost grows linearly.
///   is_unique([1, 1.0]) == false, is_unique([0, "0"]) == true
bool is_unique(std::span<const Json> items);

}  // namespace varnitel

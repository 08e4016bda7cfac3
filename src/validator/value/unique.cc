// The uniqueness test of an array. Small arrays (the usual case) compare
// every pair; larger ones enter their items into a `ValueTable`
// (value/index.h) and stop at the first that finds an equal one.
// Tested by tests/cpp/validator/validator_value_equal_test.cc.

#include "validator/value/unique.h"

#include "validator/value/equal.h"
#include "validator/value/index.h"

namespace varnitel {

namespace {

constexpr std::size_t kPairwiseLimit = 15;

}  // namespace

bool is_unique(std::span<const Json> items) {
  if (items.size() < 2) return true;
  if (items.size() <= kPairwiseLimit) {
    for (std::size_t i = 0; i < items.size(); ++i)
      for (std::size_t j = i + 1; j < items.size(); ++j)
        if (json_equal(items[i], items[j])) return false;
    return true;
  }
  ValueTable table(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    if (table.insert(items, i)) return false;
  return true;
}

}  // namespace varnitel

#pragma once
// The validators that apply one subschema to the elements of an array from
// some index on: "items" (every element), "items" after a "prefixItems"
// array, and "additionalItems" after an "items" array; and those that apply
// a list of subschemas to the leading elements: "items" as an array and
// "prefixItems". Their evaluation is one (items.cc); they differ in the
// keyword they stand for and in apply.

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t
#include <memory>   // std::unique_ptr
#include <vector>   // std::vector

#include "validator/node.h"

namespace varnitel {

enum class ItemsTail : std::uint8_t {
  Items,              // apply: a unit per element; annotation: the array has elements
  ItemsAfterPrefix,   // apply: a unit per element from `start`; annotation: there are such
  AdditionalItems,    // apply: the errors described, no units, no annotation
};

/// The elements from index `start` on against `node`; the validator's
/// location is the node's.
std::unique_ptr<Validate> new_items_tail_validator(ItemsTail kind, const SchemaNode* node, std::size_t start);

enum class ItemsTuple : std::uint8_t {
  Items,        // "items" as an array (Drafts 4 to 2019-09)
  PrefixItems,  // apply also annotates how far it went
};

/// Element i against node i, for the positions both the array and the list
/// have, at `location` (the keyword's).
std::unique_ptr<Validate> new_tuple_items_validator(ItemsTuple kind, std::vector<const SchemaNode*> nodes,
                                                    Location location);

/// An "items" value that is an object with the single member "type" naming
/// "number", "string", "boolean" or "integer": the elements' kinds checked
/// directly, reported as the item schema's "type" would report them
/// (typed_items.cc). `draft4` tests "integer" by Draft 4's text rule.
std::unique_ptr<Validate> new_typed_items_validator(JsonType type, bool draft4, Location type_location,
                                                    Location items_location);

}  // namespace varnitel

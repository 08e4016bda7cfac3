#pragma once
// Resolves every reference of a schema through the resolver, at the schema
// positions where a validator compiles them: "$ref" (alone up to draft 7,
// where its siblings are not looked at), "$dynamicRef" (2020-12),
// "$recursiveRef" (2019-09) and "$anchor" (2019-09 on, looked up as
// "#name"), each from the resolver standing at its schema object.

#include <string>  // std::string
#include <vector>  // std::vector

#include "json/value.h"
#include "referencing/registry.h"

namespace varnitel::testing {

/// One text per reference that did not resolve: "<keyword> <text> at
/// <pointer>: <message>". `base` is the URI the schema is registered under.
std::vector<std::string> unresolved_references(const Registry& registry, const Json& schema, const SharedUri& base,
                                               Draft draft);

/// How many references `unresolved_references` looked up in the last call
/// on this thread (to see that a check checked something).
std::size_t references_checked();

}  // namespace varnitel::testing

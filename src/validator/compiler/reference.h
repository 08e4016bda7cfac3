#pragma once
// References ("$ref", "$dynamicRef", "$recursiveRef"): resolved once, at
// compile time, into a validator that evaluates the target node in place
// of the keyword. A target still being compiled (a recursive schema) is
// reached through its pending cell; evaluation then stops cycles with the
// run's reference stack.

#include <expected>     // std::expected
#include <memory>       // std::unique_ptr
#include <string_view>  // std::string_view

#include "validator/compiler/context.h"
#include "validator/compiler/state.h"
#include "validator/validate.h"

namespace varnitel {

/// Resolves `reference` (the value of the keyword `keyword`) and gives:
/// nullptr when it points at the schema itself (the keyword constrains
/// nothing), a reference validator, or the error of resolving or compiling
/// the target.
std::expected<std::unique_ptr<Validate>, ErrorPtr> compile_reference(const CompileContext& context,
                                                                     std::string_view reference,
                                                                     std::string_view keyword);

/// The context's location without its resource base in front.
Location relative_location(const CompileContext& context);

/// The pointer in a target URI's fragment, percent-decoded (invalid UTF-8
/// becomes U+FFFD); the empty location for no fragment or an anchor.
Location target_location_of(std::string_view target_uri);

/// A validator over a finished node or a pending cell (exactly one given),
/// with the reference's three locations.
std::unique_ptr<Validate> new_reference_validator(const SchemaNode* node, PendingCell* cell,
                                                  Location evaluation_location, Location keyword_location,
                                                  Location target_location);

/// The finished node or the pending cell of a target already compiled (or
/// being compiled) in this build under the context's scope chain; both
/// null when there is none.
struct KnownTarget {
  const SchemaNode* node = nullptr;
  PendingCell* cell = nullptr;
  TargetRecord* record = nullptr;  // the node's, with a memo
  explicit operator bool() const noexcept { return node != nullptr || cell != nullptr; }
};
/// With a memo, the current frame notes the link (at `depth`, where the
/// target would be compiled) or, for a pending cell, the cycle.
KnownTarget find_known_target(const CompileContext& context, const std::string& target_uri, std::size_t depth);

}  // namespace varnitel

// "$ref" and "$dynamicRef" (from Draft 2019-09; earlier drafts go through
// the "$ref" rule of compile_node) and "$recursiveRef" (Draft 2019-09).

#include "validator/compiler/compile.h"
#include "validator/compiler/memo.h"
#include "validator/compiler/reference.h"
#include "validator/compiler/scope.h"
#include "validator/keywords/keywords.h"

namespace varnitel {

namespace {

// The type check comes first because value.str() below needs a string; any other type is reported
// at the keyword's own location, not the enclosing schema's.
CompileResult reference(const CompileContext& context, const Json& value, std::string_view keyword) {
  if (!value.is_string())
    return std::unexpected(expected_type_error(JsonType::String, value, context.location().join(keyword)));
  return compile_reference(context, value.str(), keyword);
}

}  // namespace

CompileResult compile_ref(const CompileContext& context, const Json&, const Json& value) {
  return reference(context, value, "$ref");
}

CompileResult compile_dynamic_ref(const CompileContext& context, const Json&, const Json& value) {
  return reference(context, value, "$dynamicRef");
}

// Resolves the reference twice: scope_resolve gives the target that serves as key and location,
// while scope_lookup_recursive gives the contents, scope and draft that are compiled.
CompileResult compile_recursive_ref(const CompileContext& context, const Json&, const Json& value) {
  Location keyword_location = context.location().join("$recursiveRef");
  if (!value.is_string()) return std::unexpected(expected_type_error(JsonType::String, value, keyword_location));
  Location evaluation_location = relative_location(context).join("$recursiveRef");
  auto target = scope_resolve(context.scope(), value.str());
  if (!target) return std::unexpected(std::move(target.error()));
  Location target_location = target_location_of(*target);
  CompileState& state = context.state();
  note_unshareable(state);  // the target depends on the dynamic scope
  // A target already known is referred to by its node or cell and not compiled again. The depth
  // passed is one deeper, the same as the target's context gets below.
  if (KnownTarget known = find_known_target(context, *target, context.depth() + 1))
    return new_reference_validator(known.node, known.cell, std::move(evaluation_location),
                                   std::move(keyword_location), std::move(target_location));
  // Recorded before compile_node runs, so a reference met while the target itself is being
  // compiled already finds it in the set.
  state.seen_targets.insert(*target);
  auto resolved = scope_lookup_recursive(context.scope());
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The scope is moved out of resolved, but its contents are still needed for compile_node.
  // target_location is passed unmoved here because the validator takes it over at the end.
  CompileContext target_context(context.config(), std::move(resolved->scope), target_location, target_location,
                                state, resolved->draft, context.depth() + 1);
  auto node = compile_node(target_context, resolved->contents, &*target);
  if (!node) return std::unexpected(to_owned_error(std::move(node.error())));
  return new_reference_validator(*node, nullptr, std::move(evaluation_location), std::move(keyword_location),
                                 std::move(target_location));
}

}  // namespace varnitel

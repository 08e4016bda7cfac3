// Contexts and reference targets of the evaluation records.

#include "validator/keywords/evaluation_model.h"

#include "referencing/draft.h"
#include "support/limits.h"
#include "support/stack_guard.h"
#include "validator/compiler/compile.h"
#include "validator/compiler/reference.h"
#include "validator/compiler/scope.h"

namespace varnitel {

// The schema's address leads the key, so a key means something only while that schema object
// lives. Draft, scope, base and location follow because one object reached through two contexts
// may resolve its references differently and then needs two records.
std::string record_key(const CompileContext& context, const Json& schema) {
  const void* identity = schema.identity();
  // An empty key turns sharing off: reusable() finds nothing for it and build_shared_record stores
  // nothing under it.
  if (identity == nullptr) return {};
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(identity));
  key += '\n';
  key += std::to_string(static_cast<int>(context.draft()));
  key += '\n';
  key += scope_key(context.scope());
  key += '\n';
  key += context.resource_base().text();
  key += '\n';
  key += context.location().text();
  return key;
}

bool model_applicator_flag(const CompileContext& context) {
  // The comparison relies on the Draft enumerators standing in order of age; up to Draft7 the
  // vocabularies are not consulted.
  return context.draft() <= Draft::Draft7 || scope_has_vocabulary(context.scope(), KeywordVocabulary::Applicator);
}

ErrorPtr model_depth_error(const CompileContext& context, const Json& schema) {
  // A depth equal to the bound still passes, in step with RecordArena::reusable, which refuses
  // only a sum above it.
  if (context.depth() > kMaxSchemaWalkDepth) return nesting_error(context, schema);
  return stack_space_left() ? nullptr : stack_nesting_error(context, schema);
}

std::expected<CompileContext, ErrorPtr> record_context(const CompileContext& child, const Json& value) {
  std::shared_ptr<const ResourceScope> scope = child.shared_scope();
  // The subschema's node resolves its references against its own id; its
  // record must resolve them alike.
  if (auto id = id_of(detect_draft(child.draft(), value), value)) {
    // Trailing '#' signs are cut before the id becomes a base: "item#" gives "item", and a lone
    // "#" gives an empty text.
    std::string_view text = *id;
    while (text.ends_with('#')) text.remove_suffix(1);
    auto with_id = scope_with_id(scope, text);
    if (!with_id) return std::unexpected(std::move(with_id.error()));
    scope = std::move(*with_id);
  }
  // Only the scope can differ from the child's; the added level counts towards the bound in
  // model_depth_error.
  return CompileContext(child.config(), std::move(scope), child.location(), child.resource_base(), child.state(),
                        child.draft(), child.depth() + 1);
}

std::expected<ModelTarget, ErrorPtr> resolve_model_reference(const CompileContext& context, ModelReference kind,
                                                             const Json& value) {
  // Stays default-constructed for a "$recursiveRef" whose value is no string, since that lookup
  // needs only the scope. The other two kinds read value.str() below, so their callers must pass a
  // string.
  Location target_location;
  if (value.is_string()) {
    auto uri = scope_resolve(context.scope(), value.str());
    if (!uri) return std::unexpected(std::move(uri.error()));
    target_location = target_location_of(*uri);
  }
  auto resolved = kind == ModelReference::RecursiveRef ? scope_lookup_recursive(context.scope())
                                                        : scope_lookup(context.scope(), value.str());
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // Unlike record_context, this takes the draft found at the target, and the target's location
  // serves as resource base too.
  return ModelTarget{resolved->contents,
                     CompileContext(context.config(), std::move(resolved->scope), target_location, target_location,
                                    context.state(), resolved->draft, context.depth() + 1)};
}

}  // namespace varnitel

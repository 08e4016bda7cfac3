// Compiling one schema value into a node: the build caches, boolean
// schemas, the keyword dispatch with its draft and vocabulary gates, custom
// keywords, annotations, and the priority order of the node's keywords.

#include <algorithm>  // std::stable_sort
#include <string>     // std::string

#include "referencing/draft.h"
#include "support/limits.h"
#include "support/stack_guard.h"
#include "validator/compiler/compile.h"
#include "validator/compiler/keyword_table.h"
#include "validator/compiler/memo.h"
#include "validator/compiler/reference.h"
#include "validator/compiler/scope.h"
#include "validator/compiler/state.h"
#include "validator/custom_keyword.h"
#include "validator/keywords/object/member_folding.h"
#include "validator/keywords/type.h"

namespace varnitel {

namespace {

// A compiled member: a built-in id, or a custom name.
struct CompiledKeyword {
  // Read only when custom_name is empty; entries with a custom name put 0 here.
  std::uint8_t id = 0;
  std::string custom_name;  // empty for built-in keywords
  std::unique_ptr<Validate> validator;
  std::uint8_t priority() const noexcept {
    return custom_name.empty() ? KEYWORD_PRIORITY[id] : kCustomKeywordPriority;
  }
};

// The newline keeps the two parts apart, so "ab" with "c" and "a" with "bc" give different keys.
std::string node_key(const CompileContext& context) {
  std::string key(scope_key(context.scope()));
  key += '\n';
  key += context.location().text();
  return key;
}

// Built from the scope chain and not just the current scope, so one target can have several nodes,
// one for each chain it is reached through.
std::string resource_key(const std::string& target, const CompileContext& context) {
  std::string key(target);
  key += '\n';
  key += scope_chain_key(context.scope());
  return key;
}

// Turns the compiled members into a node that the build state keeps. The sort is stable, so
// keywords of equal priority stay in the order the schema wrote them. Each entry gets its three
// locations here, each made from the one before: the keyword's own, the absolute one, and the
// output text of both.
const SchemaNode* assemble_node(const CompileContext& context, std::vector<CompiledKeyword> keywords,
                                std::optional<Json> annotations) {
  std::stable_sort(keywords.begin(), keywords.end(), [](const CompiledKeyword& a, const CompiledKeyword& b) {
    return a.priority() < b.priority();
  });
  std::vector<ValidatorEntry> entries;
  entries.reserve(keywords.size());
  for (CompiledKeyword& keyword : keywords) {
    ValidatorEntry entry;
    entry.keyword_location =
        context.location().join(keyword.custom_name.empty() ? keyword_name(keyword.id) : keyword.custom_name);
    entry.absolute_keyword_location = context.absolute_keyword_location(entry.keyword_location);
    entry.output_location = format_absolute_location(entry.keyword_location, entry.absolute_keyword_location);
    entry.validator = std::move(keyword.validator);
    entries.push_back(std::move(entry));
  }
  auto node = SchemaNode::make_entries(SchemaNode::Kind::Keyword, std::move(entries), std::move(annotations),
                                       context.location(), context.real_base_uri());
  // Looks only at the first entry, so it relies on the sort above. It has to happen before keep,
  // which takes the node away.
  if (!node->entries().empty())
    if (auto check = type_check_of(*node->entries().front().validator)) node->set_leading_type_check(*check);
  return context.state().keep(std::move(node));
}

// Depends on Draft listing older drafts before newer ones.
bool legacy_ref_rule(Draft draft) noexcept { return draft <= Draft::Draft7; }

// Drafts 4, 6 and 7: a "$ref" hides every sibling (kept as annotations).
std::expected<const SchemaNode*, ErrorPtr> compile_ref_only(const CompileContext& context, const Json& schema,
                                                            const Json& reference) {
  std::vector<JsonMember> others;
  for (const JsonMember& member : schema.members())
    if (member.name() != "$ref") others.push_back(member);
  if (!reference.is_string())
    return std::unexpected(expected_type_error(JsonType::String, reference, context.location().join("$ref")));
  auto validator = compile_reference(context, reference.str(), "$ref");
  if (!validator) return std::unexpected(std::move(validator.error()));
  // A reference can compile to no validator at all. There is then nothing to check, and the node
  // accepts every instance.
  if (!*validator) return context.state().keep(SchemaNode::make_true(context.location(), context.real_base_uri()));
  std::vector<CompiledKeyword> keywords;
  // Id 0 without a custom name takes its location name and its priority from entry 0 of the
  // keyword tables, so that entry has to fit "$ref".
  keywords.push_back(CompiledKeyword{0, {}, std::move(*validator)});
  std::optional<Json> annotations;
  if (!others.empty()) annotations = Json::object(std::move(others));
  return assemble_node(context, std::move(keywords), std::move(annotations));
}

std::expected<const SchemaNode*, ErrorPtr> compile_object(const CompileContext& context, const Json& schema) {
  // Decided before the loop, so under these drafts the siblings of "$ref" reach neither the custom
  // factories nor the built-in keywords.
  if (legacy_ref_rule(context.draft()))
    if (const Json* reference = schema.find("$ref")) return compile_ref_only(context, schema, *reference);
  std::vector<CompiledKeyword> keywords;
  std::vector<JsonMember> annotations;
  const CompilerConfig& config = context.config();
  // Each member goes to the first taker: the two refused-pattern names, then a custom factory,
  // then the built-in keywords, and last the annotations. The order of these tests is part of the
  // behaviour.
  for (const JsonMember& member : schema.members()) {
    std::string_view name = member.name();
    if (name == kRefusedPatternMember || name == kRefusedPatternsMember) [[unlikely]] {
      auto validator = name == kRefusedPatternMember ? compile_refused_pattern(context, schema, member.value)
                                                     : compile_refused_pattern_names(context, schema, member.value);
      if (!validator) return std::unexpected(to_owned_error(std::move(validator.error())));
      // Stored under its name like a custom keyword, so it gets the custom priority and the 0 is
      // not used.
      keywords.push_back(CompiledKeyword{0, std::string(name), std::move(*validator)});
      continue;
    }
    // Asked before the built-in table, so a factory registered under a built-in name replaces that
    // keyword.
    if (auto factory = config.keyword_factory(name)) {
      Location location = context.location().join(name);
      // Has to use location before it is moved into the validator below.
      auto keyword = factory->create(schema, member.value, location, name);
      if (!keyword) return std::unexpected(std::move(keyword.error()));
      keywords.push_back(CompiledKeyword{
          0, std::string(name),
          std::make_unique<CustomKeywordValidator>(std::string(name), std::move(*keyword), std::move(location))});
      continue;
    }
    SelectedKeyword selected = select_keyword(name, context.draft(), context.scope());
    if (selected.compile != nullptr) {
      auto validator = selected.compile(context, schema, member.value);
      if (!validator) return std::unexpected(to_owned_error(std::move(validator.error())));
      // Null means that the keyword has nothing to check in this schema. It adds no entry and
      // falls through to the annotation test.
      if (*validator) {
        keywords.push_back(CompiledKeyword{selected.id, {}, std::move(*validator)});
        continue;
      }
    }
    // This test knows the draft but not the scope. A keyword of the draft that select_keyword
    // turned down, or that compiled to nothing, is therefore left out and does not become an
    // annotation.
    if (!is_known_keyword(context.draft(), name)) annotations.push_back(member);
  }
  std::optional<Json> kept;
  // Without annotations the node gets nullopt, not an empty object.
  if (!annotations.empty()) kept = Json::object(std::move(annotations));
  return assemble_node(context, std::move(keywords), std::move(kept));
}

}  // namespace

ErrorPtr nesting_error(const CompileContext& context, const Json& value) {
  return schema_error(ValidationErrorKind::Custom,
                      CustomData{"", "Schema nested deeper than the limit of 256 schemas"}, value,
                      context.location());
}

ErrorPtr stack_nesting_error(const CompileContext& context, const Json& value) {
  return schema_error(ValidationErrorKind::Custom, CustomData{"", std::string("Schema ") + kStackExhaustedMessage},
                      value, context.location());
}

namespace {

std::expected<const SchemaNode*, ErrorPtr> compile_node_once(const CompileContext& context, const Json& value,
                                                             const std::string* target);

}  // namespace

// Wraps the inner function so that hand_out sees every node given out, whether newly compiled,
// cached or taken from the memo, at whichever return it left.
std::expected<const SchemaNode*, ErrorPtr> compile_node(const CompileContext& context, const Json& value,
                                                        const std::string* target) {
  auto node = compile_node_once(context, value, target);
  if (node) context.state().hand_out(*node);
  return node;
}

namespace {

// Tries the cheapest answer first: the cache by target, the cache by place, then the memo for
// targets, and only then a compile. A new node is entered in the caches once it is complete. Until
// then a target is known only by its pending cell.
std::expected<const SchemaNode*, ErrorPtr> compile_node_once(const CompileContext& context, const Json& value,
                                                             const std::string* target) {
  CompileState& state = context.state();
  bool memo = state.memo != nullptr;
  if (target != nullptr) {
    auto found = state.nodes_by_resource.find(resource_key(*target, context));
    if (found != state.nodes_by_resource.end()) {
      if (memo) memo_note_link(state, found->second.record, context.depth());
      return found->second.node;
    }
  }
  std::string key = node_key(context);
  if (auto found = state.nodes_by_location.find(key); found != state.nodes_by_location.end()) {
    if (memo) memo_note_link(state, found->second.record, context.depth());
    return found->second.node;
  }
  // Both limits come after the caches, since linking a finished node nests no further. The depth
  // bound is fixed, while the stack test depends on the running thread, so either can be the first
  // to stop a deep schema.
  if (context.depth() > kMaxSchemaWalkDepth) return std::unexpected(nesting_error(context, value));
  if (!stack_space_left()) return std::unexpected(stack_nesting_error(context, value));

  TargetRecord* record = nullptr;  // the frame that owns the node
  if (memo && target != nullptr) {
    if (TargetRecord* shared = memo_find(context, *target, value)) {
      memo_note_link(state, shared, context.depth());
      // Entered under both keys, so the next use in this build is answered by the caches above
      // without asking the memo.
      state.nodes_by_location[key] = {shared->node, shared};
      state.nodes_by_resource[resource_key(*target, context)] = {shared->node, shared};
      return shared->node;
    }
    // Opens a record for this target, which memo_close below has to match.
    record = memo_open(context, *target, value);
  } else if (memo) {
    // A node that is no reference target belongs to the frame already open, and its depth is
    // counted there.
    memo_note_depth(state, context.depth());
    record = memo_frame(state);
  }
  // Only a reference target can be reached again while it is compiled.
  PendingCell* cell = nullptr;
  if (target != nullptr) {
    // If target A has a property that refers back to A, the inner reference finds this cell
    // instead of compiling A again without end. The cell gets its node further down.
    cell = state.new_cell();
    state.pending_by_resource[*target] = cell;
  }

  std::expected<const SchemaNode*, ErrorPtr> node;
  if (value.is_bool()) {
    node = state.keep(value.as_bool() ? SchemaNode::make_true(context.location(), context.real_base_uri())
                                      : SchemaNode::make_false(context.location(), context.real_base_uri()));
  } else if (value.is_object()) {
    node = compile_object(context, value);
  } else {
    node = std::unexpected(expected_types_error(
        JsonTypeSet(static_cast<std::uint8_t>(JsonType::Boolean) | static_cast<std::uint8_t>(JsonType::Object)),
        value, context.location()));
  }
  // Runs before the error return, with null for a failed compile, so an opened record is closed
  // either way.
  if (memo && target != nullptr) memo_close(context, *target, record, node ? *node : nullptr);
  if (!node) return node;

  state.nodes_by_location[key] = {*node, record};
  if (target != nullptr) {
    // References met during the compile hold the cell, not the node, and can reach the node from
    // here on.
    cell->node = *node;
    // Something took the cell meanwhile, so the node is reached by a back reference as well as by
    // the one that started this compile.
    if (cell->taken) (*node)->mark_shared();
    // The target is no longer pending; later references find it in nodes_by_resource.
    state.pending_by_resource.erase(*target);
    state.nodes_by_resource[resource_key(*target, context)] = {*node, record};
  }
  return node;
}

}  // namespace

// Adds one level of depth and keeps the location of context, so a caller must pass a context that
// already points at value. An identifier in value opens a new scope, after its trailing "#"
// characters are cut: "x:item#" becomes "x:item".
std::expected<const SchemaNode*, ErrorPtr> compile_subschema(const CompileContext& context, const Json& value,
                                                             Draft draft) {
  std::shared_ptr<const ResourceScope> scope = context.shared_scope();
  if (auto id = id_of(draft, value)) {
    // An identifier leaves the root resource, and targets that do so are not shared through the
    // memo.
    note_unshareable(context.state());
    std::string_view text = *id;
    while (text.ends_with('#')) text.remove_suffix(1);
    auto with_id = scope_with_id(scope, text);
    if (!with_id) return std::unexpected(std::move(with_id.error()));
    scope = std::move(*with_id);
  }
  CompileContext child(context.config(), std::move(scope), context.location(), context.resource_base(),
                       context.state(), draft, context.depth() + 1);
  return compile_node(child, value, nullptr);
}

// The draft is worked out from the value and the parent's draft, so a child need not be compiled
// under the draft of its parent.
std::expected<const SchemaNode*, ErrorPtr> compile_child(const CompileContext& child, const Json& value) {
  return compile_subschema(child, value, detect_draft(child.draft(), value));
}

// Unlike assemble_node, this keeps the validators in the order given and takes each location from
// the validator itself.
const SchemaNode* node_from_validators(const CompileContext& context, std::vector<std::unique_ptr<Validate>> validators) {
  std::vector<ValidatorEntry> entries;
  entries.reserve(validators.size());
  for (auto& validator : validators) {
    ValidatorEntry entry;
    // Read before the validator is moved into the entry below.
    entry.keyword_location = validator->location();
    entry.absolute_keyword_location = context.absolute_keyword_location(entry.keyword_location);
    entry.output_location = format_absolute_location(entry.keyword_location, entry.absolute_keyword_location);
    entry.validator = std::move(validator);
    entries.push_back(std::move(entry));
  }
  return context.state().keep(SchemaNode::make_entries(SchemaNode::Kind::Array, std::move(entries), std::nullopt,
                                                       context.location(), context.real_base_uri()));
}

// Uses a buffer that the whole build shares, so one build state must not be used by two threads at
// once, though the method is const.
std::optional<AbsoluteUri> CompileContext::absolute_keyword_location(const Location& keyword_location) const {
  return scope_absolute_location(*scope_, keyword_location, state_->fragment_buffer);
}

const std::optional<AbsoluteUri>& CompileContext::real_base_uri() const noexcept { return scope_real_base(*scope_); }

}  // namespace varnitel

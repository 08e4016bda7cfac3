// The property evaluation model: building a schema's record, and flagging
// the members a record evaluates.
//
// The patterns of "patternProperties" are compiled here on their own, with
// the backtracking setting and its default limits, whatever engine the
// options choose for the keyword itself: the record only asks whether a
// name matches, and a pattern that needs no engine is matched as a literal.

#include "validator/keywords/property_evaluation.h"

#include "support/panic.h"
#include "validator/compiler/state.h"
#include "validator/pattern_analysis.h"
#include "validator/pattern_engine.h"

namespace varnitel {

namespace {

using BuildResult = std::expected<const PropertyValidators*, ErrorPtr>;

// The record of an in-place subschema at `child`.
BuildResult build_nested(const CompileContext& child, const Json& value, PropertyArena& arena) {
  // record_context supplies the context the nested record is built in, and its failure ends the
  // build before a cell is made for the child.
  auto context = record_context(child, value);
  if (!context) return std::unexpected(std::move(context.error()));
  return build_property_validators(*context, value, arena);
}

// The cell of a "$dynamicRef" or "$recursiveRef" target: the one of a
// record of that object still being built, else a new one.
std::expected<const PropertyValidatorsCell*, ErrorPtr> target_cell(const ModelTarget& target,
                                                                   PropertyArena& arena) {
  // A cell found here may still have a null record, since its build fills it only at the end.
  // Handing out its address instead of building again is what lets a reference cycle terminate. A
  // target without an identity cannot be looked up and is built afresh.
  CompileState& state = target.context.state();
  if (const void* identity = target.contents.identity())
    if (auto found = state.property_cells.find(identity); found != state.property_cells.end())
      return found->second;
  auto record = build_property_validators(target.context, target.contents, arena);
  if (!record) return std::unexpected(std::move(record.error()));
  // The finished record is wrapped in a cell of its own, so callers hold a cell whether the target
  // was complete or still pending.
  PropertyValidatorsCell* cell = arena.new_cell();
  cell->record = *record;
  return cell;
}

// Every element of an "allOf", "anyOf" or "oneOf" array compiled; the
// objects among them with their records.
std::expected<std::vector<PropertyBranch>, ErrorPtr> build_branches(const CompileContext& context, const Json& value,
                                                                    std::string_view keyword, PropertyArena& arena) {
  std::vector<PropertyBranch> branches;
  CompileContext list = context.at_segment(keyword);
  std::size_t index = 0;
  for (const Json& element : value.items()) {
    // The index advances for every element, including those skipped below, so a child's location
    // matches its position in the array: in [true, {...}] the object is compiled at index 1.
    CompileContext child = list.at_index(index++);
    auto node = compile_child(child, element);
    if (!node) return std::unexpected(std::move(node.error()));
    // An element that is not an object is compiled, so that its errors surface, but it can
    // evaluate no member and therefore gets no branch.
    if (!element.is_object()) continue;
    auto record = build_nested(child, element, arena);
    if (!record) return std::unexpected(std::move(record.error()));
    // The node later decides whether the branch is valid for the object, and the record says which
    // members it then evaluates.
    branches.push_back({*node, *record});
  }
  return branches;
}

// A "patternProperties" name as a matcher; an invalid pattern is a Format
// "regex" error about the member's subschema.
std::expected<PatternMatcher, ErrorPtr> pattern_matcher(std::string_view pattern, const Json& subschema,
                                                        const Location& location) {
  if (auto literal = analyse_pattern(pattern)) return PatternMatcher(std::move(*literal));
  if (SharedPattern compiled = compile_ecma_pattern(pattern)) return PatternMatcher(std::move(compiled));
  return std::unexpected(format_error(location, EvaluationPath(), empty_location(), subschema, "regex"));
}

// Steps that need a resolved target: the record of a "$ref" target, or the
// pending cell of one being built further up.
std::expected<void, ErrorPtr> build_ref(const CompileContext& context, const Json& value, PropertyValidators& record,
                                        PropertyArena& arena) {
  auto target = resolve_model_reference(context, ModelReference::Ref, value);
  if (!target) return std::unexpected(std::move(target.error()));
  // A target that is not an object names no members, so both ref and ref_cell stay null and the
  // reference contributes nothing. Otherwise exactly one of the two is set.
  if (!target->contents.is_object()) return {};
  CompileState& state = context.state();
  if (const void* identity = target->contents.identity())
    if (auto found = state.property_cells.find(identity); found != state.property_cells.end()) {
      // The cell is stored rather than its record because the record pointer is still null at this
      // point; it is read only when an object is walked.
      record.ref_cell = found->second;
      return {};
    }
  auto nested = build_property_validators(target->context, target->contents, arena);
  if (!nested) return std::unexpected(std::move(nested.error()));
  record.ref = *nested;
  return {};
}

// Success with a null cell means the target is not an object; walk_cell skips such a cell, so
// callers store it without a check.
std::expected<const PropertyValidatorsCell*, ErrorPtr> build_shared(const CompileContext& context,
                                                                    ModelReference kind, const Json& value,
                                                                    PropertyArena& arena) {
  auto target = resolve_model_reference(context, kind, value);
  if (!target) return std::unexpected(std::move(target.error()));
  if (!target->contents.is_object()) return nullptr;
  return target_cell(*target, arena);
}

// Nested walks add to the caller's flags and pass true for include_unevaluated, so a nested
// record's own "unevaluatedProperties" counts. Only the outermost caller of
// collect_evaluated_properties chooses that setting for itself.
void walk_nested(const PropertyValidators& record, const void* identity, const Json& object,
                 EvaluatedFlags& evaluated, ValidationContext& context) {
  guarded_walk(context, identity, object,
               [&] { collect_evaluated_properties(record, object, evaluated, context, true); });
}

// A null cell stands for an absent keyword or a target that is not an object. The identity handed
// to the guard is the cell's address, where a directly held record is identified by its own.
void walk_cell(const PropertyValidatorsCell* cell, const Json& object, EvaluatedFlags& evaluated,
               ValidationContext& context) {
  if (cell != nullptr && cell->record != nullptr) walk_nested(*cell->record, cell, object, evaluated, context);
}

// Flags the members that `names` (sorted) declares: one merge over both.
void flag_declared(const std::vector<std::string>& names, std::span<const JsonMember> members,
                   EvaluatedFlags& evaluated) {
  // Both lists must be in the order of compare_names, or a declared member could be passed over.
  // For names a, c and members a, b, c: a matches and sets flag 0, b sorts before c so only m
  // moves, then c matches and sets flag 2.
  std::size_t n = 0;
  for (std::size_t m = 0; m < members.size() && n < names.size();) {
    int order = json_detail::compare_names(members[m].name(), names[n]);
    if (order == 0) evaluated.set(m);
    if (order <= 0) ++m;
    if (order >= 0) ++n;
  }
}

}  // namespace

// Builds the record of one schema object and, through the helpers above, those of its in-place
// subschemas and reference targets. An empty cell is entered in the state's table first, the
// keywords are read next, and the cell is filled and its entry removed last. The first error met
// is returned at once.
std::expected<const PropertyValidators*, ErrorPtr> build_property_validators(const CompileContext& context,
                                                                             const Json& schema,
                                                                             PropertyArena& arena) {
  if (ErrorPtr error = model_depth_error(context, schema)) return std::unexpected(std::move(error));
  CompileState& state = context.state();
  PropertyValidatorsCell* own_cell = arena.new_cell();
  const void* identity = schema.identity();
  // The entry has to exist before any keyword is read: a "$ref" leading back to this schema finds
  // the cell here instead of starting the same build again. An entry already present for this
  // identity is replaced.
  if (identity != nullptr) state.property_cells[identity] = own_cell;
  PropertyValidators* record = arena.new_record();
  // When this flag is false the applicator keywords are passed over, while "unevaluatedProperties"
  // and the reference keywords are still read.
  bool applicator = model_applicator_flag(context);

  auto compile_at = [&](std::string_view keyword, const Json& value) {
    return compile_child(context.at_segment(keyword), value);
  };
  if (applicator) {
    // Only the names are kept: a declared member counts as evaluated by its name alone, whatever
    // its value. They stay in members() order, which the merge in flag_declared depends on.
    if (const Json* properties = schema.find("properties"); properties != nullptr && properties->is_object())
      for (const JsonMember& member : properties->members()) record->properties.emplace_back(member.name());
    // Any value, a boolean included, is compiled and sets the node; the walk tests only that it is
    // set and never runs it.
    if (const Json* additional = schema.find("additionalProperties")) {
      auto node = compile_at("additionalProperties", *additional);
      if (!node) return std::unexpected(std::move(node.error()));
      record->additional = *node;
    }
    if (const Json* patterns = schema.find("patternProperties"); patterns != nullptr && patterns->is_object()) {
      CompileContext keyword = context.at_segment("patternProperties");
      for (const JsonMember& member : patterns->members()) {
        CompileContext child = keyword.at_segment(member.name());
        auto matcher = pattern_matcher(member.name(), member.value, child.location());
        if (!matcher) return std::unexpected(std::move(matcher.error()));
        auto node = compile_child(child, member.value);
        if (!node) return std::unexpected(std::move(node.error()));
        record->pattern_properties.emplace_back(std::move(*matcher), *node);
      }
    }
  }
  if (const Json* value = schema.find("unevaluatedProperties")) {
    auto node = compile_at("unevaluatedProperties", *value);
    if (!node) return std::unexpected(std::move(node.error()));
    record->unevaluated = *node;
  }
  if (applicator) {
    // Each keyword is paired with the address of its list in the record, so the three share one
    // loop; a keyword that is absent or not an array leaves its list empty.
    for (auto [keyword, list] : {std::pair{"allOf", &record->all_of}, std::pair{"anyOf", &record->any_of},
                                 std::pair{"oneOf", &record->one_of}}) {
      const Json* value = schema.find(keyword);
      if (value == nullptr || !value->is_array()) continue;
      auto branches = build_branches(context, *value, keyword, arena);
      if (!branches) return std::unexpected(std::move(branches.error()));
      *list = std::move(*branches);
    }
    // Without an object under "if" no conditional is stored, and "then" and "else" are not looked
    // at.
    if (const Json* condition = schema.find("if"); condition != nullptr && condition->is_object()) {
      ConditionalValidators conditional{};
      CompileContext at_if = context.at_segment("if");
      auto node = compile_child(at_if, *condition);
      if (!node) return std::unexpected(std::move(node.error()));
      // The compiled node picks the side to take at run time, while the record built next lists
      // what "if" itself evaluates when it holds.
      conditional.condition = *node;
      auto nested = build_nested(at_if, *condition, arena);
      if (!nested) return std::unexpected(std::move(nested.error()));
      conditional.if_ = *nested;
      for (auto [keyword, slot] : {std::pair{"then", &conditional.then_}, std::pair{"else", &conditional.else_}}) {
        const Json* branch = schema.find(keyword);
        // A missing or non-object branch keeps its slot null, which the walk reads as nothing to
        // add.
        if (branch == nullptr || !branch->is_object()) continue;
        auto built = build_nested(context.at_segment(keyword), *branch, arena);
        if (!built) return std::unexpected(std::move(built.error()));
        *slot = *built;
      }
      record->conditional = conditional;
    }
  }
  if (const Json* value = schema.find("$ref"); value != nullptr && value->is_string())
    if (auto built = build_ref(context, *value, *record, arena); !built) return std::unexpected(std::move(built.error()));
  if (const Json* value = schema.find("$dynamicRef"); value != nullptr && value->is_string()) {
    auto cell = build_shared(context, ModelReference::DynamicRef, *value, arena);
    if (!cell) return std::unexpected(std::move(cell.error()));
    record->dynamic_ref = *cell;
  }
  if (const Json* value = schema.find("$recursiveRef")) {
    auto cell = build_shared(context, ModelReference::RecursiveRef, *value, arena);
    if (!cell) return std::unexpected(std::move(cell.error()));
    record->recursive_ref = *cell;
  }
  // Each object member becomes a name and record pair, walked only when the instance has a member
  // of that name. Subschemas that are not objects are skipped, as they evaluate nothing.
  if (const Json* dependent = schema.find("dependentSchemas");
      applicator && dependent != nullptr && dependent->is_object()) {
    CompileContext keyword = context.at_segment("dependentSchemas");
    for (const JsonMember& member : dependent->members()) {
      if (!member.value.is_object()) continue;
      auto nested = build_nested(keyword.at_segment(member.name()), member.value, arena);
      if (!nested) return std::unexpected(std::move(nested.error()));
      record->dependent.push_back({std::string(member.name()), *nested});
    }
  }
  if (own_cell->record != nullptr) panic("pending node should not be initialized yet");
  // Filling the cell completes every cycle that took its address during the build. Until now those
  // holders saw a null record, so no object may be walked before the outermost build has returned.
  own_cell->record = record;
  // Only builds in progress are found through the table: a later reference
  // to this schema builds its own record.
  if (identity != nullptr)
    if (auto found = state.property_cells.find(identity); found != state.property_cells.end() && found->second == own_cell)
      state.property_cells.erase(found);
  return record;
}

// Flags accumulate over all the sources and are not cleared here. References go first, then the
// record's own keywords, then the conditional and the branches, which need whole validity tests of
// the object; the early returns avoid those once every member is flagged.
void collect_evaluated_properties(const PropertyValidators& record, const Json& object, EvaluatedFlags& evaluated,
                                  ValidationContext& context, bool include_unevaluated) {
  if (record.ref != nullptr) walk_nested(*record.ref, record.ref, object, evaluated, context);
  walk_cell(record.ref_cell, object, evaluated, context);
  walk_cell(record.recursive_ref, object, evaluated, context);
  walk_cell(record.dynamic_ref, object, evaluated, context);
  if (evaluated.all()) return;

  auto members = object.members();
  flag_declared(record.properties, members, evaluated);
  if (!record.pattern_properties.empty())
    for (std::size_t m = 0; m < members.size(); ++m) {
      // A member that is already flagged needs no matching, and for the rest the first pattern
      // that matches settles it.
      if (evaluated.test(m)) continue;
      for (const auto& [matcher, node] : record.pattern_properties)
        if (matcher.is_match(members[m].name())) {
          evaluated.set(m);
          break;
        }
    }
  // "additionalProperties" takes each member that no declared name or pattern took, so together
  // they cover the whole object.
  if (record.additional != nullptr) evaluated.set_all();
  // Only members still unflagged at this point are tried, and each must have a value the subschema
  // accepts. A caller passing false leaves this keyword's effect out of the result.
  if (include_unevaluated && record.unevaluated != nullptr)
    for (std::size_t m = 0; m < members.size(); ++m)
      if (!evaluated.test(m) && record.unevaluated->is_valid(members[m].value, context)) evaluated.set(m);
  for (const DependentRecord& dependent : record.dependent)
    if (object.contains(dependent.name)) walk_nested(*dependent.record, dependent.record, object, evaluated, context);
  // Nothing below can flag more.
  if (evaluated.all()) return;

  if (const auto& conditional = record.conditional) {
    // The record of "if" is walked only when the condition holds; when it fails, just the "else"
    // record can contribute.
    if (conditional->condition->is_valid(object, context)) {
      walk_nested(*conditional->if_, conditional->if_, object, evaluated, context);
      if (conditional->then_ != nullptr)
        walk_nested(*conditional->then_, conditional->then_, object, evaluated, context);
    } else if (conditional->else_ != nullptr) {
      walk_nested(*conditional->else_, conditional->else_, object, evaluated, context);
    }
  }
  // Both lists follow one rule: each branch valid for the object adds its members, and a failing
  // branch adds none, even under "allOf".
  for (const auto* list : {&record.all_of, &record.any_of})
    for (const PropertyBranch& branch : *list)
      if (branch.node->is_valid(object, context))
        walk_nested(*branch.record, branch.record, object, evaluated, context);
  // Nothing is walked until the whole list has been tested. If branches 0 and 2 are valid, only
  // points at 0, branch 1 is skipped, and branch 2 triggers the return with neither walked.
  const PropertyBranch* only = nullptr;
  for (const PropertyBranch& branch : record.one_of) {
    if (!branch.node->is_valid(object, context)) continue;
    if (only != nullptr) return;  // a second valid branch: oneOf contributes nothing
    only = &branch;
  }
  if (only != nullptr) walk_nested(*only->record, only->record, object, evaluated, context);
}

}  // namespace varnitel

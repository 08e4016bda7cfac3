// The property evaluation model: building a schema's record, and flagging
// the members a record evaluates.
//
// The patterns of "patternProperties" are compiled here on their own, with
// the backtracking setting and its default limits, whatever engine the
// options choose for the keyword itself: the record only asks whether a
// name matches, and a pattern that needs no engine is matched as a literal.

#include "validator/keywords/object/property_evaluation.h"

#include <set>  // std::set

#include "support/panic.h"
#include "validator/compiler/memo.h"
#include "validator/compiler/state.h"
#include "validator/keywords/object/member_folding.h"
#include "validator/keywords/pattern_list.h"
#include "validator/pattern/analysis.h"
#include "validator/pattern/engine.h"

namespace varnitel {

namespace {

// A "patternProperties" name as a matcher; an invalid pattern is the
// keyword's own Format "regex" error.
std::expected<PatternMatcher, ErrorPtr> pattern_matcher(std::string_view pattern, const Location& location) {
  // The literal form is tried first, so the engine compiles only what analysis cannot reduce. A
  // null result from the engine is what becomes the error, placed at the location passed in.
  if (auto literal = analyse_pattern(pattern)) return PatternMatcher(std::move(*literal));
  if (SharedPattern compiled = compile_ecma_pattern(pattern)) return PatternMatcher(std::move(compiled));
  return std::unexpected(refused_pattern_error(location, pattern));
}

// Flags the members that `names` (sorted) declares: one merge over both.
void flag_declared(const std::vector<std::string>& names, std::span<const JsonMember> members,
                   EvaluatedFlags& evaluated) {
  // Both lists must be in the order compare_names uses. With names a, c and members b, c: b sorts
  // after a, so n moves to 1; b sorts before c, so m moves to 1; then c equals c and flag 1 is
  // set. Whatever is left when either list ends cannot match.
  std::size_t n = 0;
  for (std::size_t m = 0; m < members.size() && n < names.size();) {
    int order = json_detail::compare_names(members[m].name(), names[n]);
    if (order == 0) evaluated.set(m);
    if (order <= 0) ++m;
    if (order >= 0) ++n;
  }
}

}  // namespace

namespace {

// Registers an empty cell for the schema, compiles the keywords into a fresh arena record,
// recursing for subschemas applied in place, then fills the cell. The first error ends the build.
// References and "unevaluatedProperties" are read whatever the applicator flag says; the other
// keywords only when it is set.
std::expected<const PropertyValidators*, ErrorPtr> build_record(const CompileContext& context,
                                                                             const Json& schema,
                                                                             PropertyArena& arena) {
  if (ErrorPtr error = model_depth_error(context, schema)) return std::unexpected(std::move(error));
  CompileState& state = context.state();
  // Records resolve references on their own, outside the memo's frames.
  note_unshareable(state);
  // The cell goes into the table before any subschema is built, so a reference leading back here
  // can be given the cell instead of recursing without end.
  PropertyValidatorsCell* own_cell = arena.new_cell();
  const void* identity = schema.identity();
  // Assignment replaces an entry left by an outer build of the same schema, which is why the
  // removal at the end compares the cell first.
  if (identity != nullptr) state.property_cells[identity] = own_cell;
  PropertyValidators* record = arena.new_record();
  bool applicator = model_applicator_flag(context);

  auto compile_at = [&](std::string_view keyword, const Json& value) {
    return compile_child(context.at_segment(keyword), value);
  };
  if (applicator) {
    if (const Json* properties = schema.find("properties"); properties != nullptr && properties->is_object())
      for (const JsonMember& member : properties->members()) record->properties.emplace_back(member.name());
    // The walk never runs this node, but compiling it still lets an error in the subschema
    // surface.
    if (const Json* additional = schema.find("additionalProperties")) {
      auto node = compile_at("additionalProperties", *additional);
      if (!node) return std::unexpected(std::move(node.error()));
      record->additional = *node;
    }
    auto refused = compile_refused_subschemas(context, schema);
    if (!refused) return std::unexpected(std::move(refused.error()));
    // The result is an optional inside an expected: a present but empty list still sets the flag,
    // and the walk without refused names later reads that emptiness as "subschemas unknown".
    record->refused_patterns = refused->has_value();
    if (*refused) record->refused_subschemas = std::move(**refused);
    if (const Json* patterns = schema.find("patternProperties"); patterns != nullptr && patterns->is_object()) {
      CompileContext keyword = context.at_segment("patternProperties");
      for (const JsonMember& member : patterns->members()) {
        CompileContext child = keyword.at_segment(member.name());
        // The name is checked before its subschema is compiled, so when both are bad the pattern's
        // error is the one returned. Its location is the member's own, under "patternProperties".
        auto matcher = pattern_matcher(member.name(), child.location());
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
    // Each keyword is paired with the record list it fills. A keyword that is absent or not an
    // array leaves its list empty.
    for (auto [keyword, list] : {std::pair{"allOf", &record->all_of}, std::pair{"anyOf", &record->any_of},
                                 std::pair{"oneOf", &record->one_of}}) {
      const Json* value = schema.find(keyword);
      if (value == nullptr || !value->is_array()) continue;
      auto branches = build_branches<PropertyModel>(context, *value, keyword, arena);
      if (!branches) return std::unexpected(std::move(branches.error()));
      *list = std::move(*branches);
    }
    // A boolean "if" creates no conditional at all, so "then" and "else" beside it add nothing to
    // the record.
    if (const Json* condition = schema.find("if"); condition != nullptr && condition->is_object()) {
      // The empty braces null every pointer, so a skipped "then" or "else" reads as null in the
      // walk.
      ConditionalValidators conditional{};
      CompileContext at_if = context.at_segment("if");
      auto node = compile_child(at_if, *condition);
      if (!node) return std::unexpected(std::move(node.error()));
      conditional.condition = *node;
      auto nested = build_nested_record<PropertyModel>(at_if, *condition, arena);
      if (!nested) return std::unexpected(std::move(nested.error()));
      conditional.if_ = *nested;
      // Only records are built for these two; the "if" node alone is kept, since its validity
      // picks the branch.
      for (auto [keyword, slot] : {std::pair{"then", &conditional.then_}, std::pair{"else", &conditional.else_}}) {
        const Json* branch = schema.find(keyword);
        if (branch == nullptr || !branch->is_object()) continue;
        auto built = build_nested_record<PropertyModel>(context.at_segment(keyword), *branch, arena);
        if (!built) return std::unexpected(std::move(built.error()));
        *slot = *built;
      }
      record->conditional = conditional;
    }
  }
  // This runs while the schema's own cell is still registered and empty, so a "$ref" to the schema
  // itself can resolve to that cell.
  if (auto built = build_reference_records<PropertyModel>(context, schema, *record, arena); !built)
    return std::unexpected(std::move(built.error()));
  if (const Json* dependent = schema.find("dependentSchemas");
      applicator && dependent != nullptr && dependent->is_object()) {
    CompileContext keyword = context.at_segment("dependentSchemas");
    for (const JsonMember& member : dependent->members()) {
      // A boolean subschema has no keywords that could evaluate a member, so it gets no record.
      if (!member.value.is_object()) continue;
      auto nested = build_nested_record<PropertyModel>(keyword.at_segment(member.name()), member.value, arena);
      if (!nested) return std::unexpected(std::move(nested.error()));
      record->dependent.push_back({std::string(member.name()), *nested});
    }
  }
  if (own_cell->record != nullptr) panic("pending node should not be initialized yet");
  // Nested records that kept this cell see the finished record from here on, without being touched
  // themselves.
  own_cell->record = record;
  // Only builds in progress are found through the table: a later reference
  // to this schema builds its own record.
  if (identity != nullptr)
    if (auto found = state.property_cells.find(identity);
        found != state.property_cells.end() && found->second == own_cell)
      state.property_cells.erase(found);
  return record;
}

}  // namespace

std::expected<const PropertyValidators*, ErrorPtr> build_property_validators(const CompileContext& context, const Json& schema,
                                                                             PropertyArena& arena) {
  return build_shared_record(context, schema, arena, build_record);
}

namespace {

// The walk of one record: `conjoined(decision, record, identity)` walks a
// schema that must hold with it ("$ref" targets, which hold as far as the
// walk can tell, and "allOf" branches by their validity), and
// `refused(record)` stands for its refused "patternProperties" names.
template <class Conjoined, class Refused>
void collect(const PropertyValidators& record, const Json& object, EvaluatedFlags& evaluated,
             ValidationContext& context, bool include_unevaluated, Conjoined&& conjoined, Refused&& refused) {
  // References come first because they may flag every member, which ends the walk early. The
  // identity handed on is the record for a direct target and the cell for a looping one.
  if (record.ref != nullptr) conjoined(Decision::Holds, *record.ref, record.ref);
  for (const PropertyValidatorsCell* cell : {record.ref_cell, record.recursive_ref, record.dynamic_ref})
    if (cell != nullptr && cell->record != nullptr) conjoined(Decision::Holds, *cell->record, cell);
  if (evaluated.all()) return;

  auto members = object.members();
  flag_declared(record.properties, members, evaluated);
  // Members flagged only as perhaps are tried again, since a match makes them certain. One
  // matching pattern is enough, and its subschema is not consulted: a member that fails it is
  // still evaluated.
  if (!record.pattern_properties.empty())
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (evaluated.certain(m)) continue;
      for (const auto& [matcher, node] : record.pattern_properties)
        if (matcher.is_match(members[m].name(), context.backtrack_budget())) {
          evaluated.set(m);
          break;
        }
    }
  // "additionalProperties" covers whatever the names and patterns above did not, so together they
  // account for every member.
  if (record.additional != nullptr) evaluated.set_all();
  // The subschema runs only on members not yet certain, and its outcome, which may be undecided,
  // sets the flag.
  if (include_unevaluated && record.unevaluated != nullptr)
    for (std::size_t m = 0; m < members.size(); ++m)
      if (!evaluated.certain(m))
        evaluated.set_by(m, decide(context, [&] { return record.unevaluated->is_valid(members[m].value, context); }));
  // The subschema applies only when the object has the named member; its record is then walked
  // without a validity test.
  for (const DependentRecord& dependent : record.dependent)
    if (object.contains(dependent.name))
      walk_nested<PropertyModel>(*dependent.record, dependent.record, object, evaluated, context);
  if (evaluated.all()) return;  // every member counts already

  // Reached only while some member is still open, which spares the branches' validity tests
  // otherwise.
  walk_in_place_branches<PropertyModel>(record, object, evaluated, context,
                                        [&](Decision decision, const PropertyValidators& branch) {
                                          conjoined(decision, branch, &branch);
                                        });
  if (record.refused_patterns) refused(record);
}

// The walk without the refused names of the record and of the schemas that
// must hold with it, transitively; each record once (twice when first met
// undecided), so no memo is needed.
class UnnamedWalk {
 public:
  UnnamedWalk(const Json& object, ValidationContext& context) : object_(object), context_(context) {}

  void walk(const PropertyValidators& record, EvaluatedFlags& evaluated, bool include_unevaluated) {
    collect(
        record, object_, evaluated, context_, include_unevaluated,
        [&](Decision decision, const PropertyValidators& nested, const void* identity) {
          // A failed schema evaluates nothing. The visit key includes whether the schema holds, so
          // a record first met undecided is walked again once it is known to hold, as its flags
          // then count in full.
          if (decision == Decision::Fails || !first_visit(nested, decision)) return;
          if (decision == Decision::Holds) {
            guarded_walk(context_, identity, object_, [&] { walk(nested, evaluated, true); });
            return;
          }
          // An undecided schema is walked into flags of its own, so that what it marks as certain
          // reaches the shared flags only as perhaps.
          EvaluatedFlags perhaps(evaluated.size());
          guarded_walk(context_, identity, object_, [&] { walk(nested, perhaps, true); });
          evaluated.merge_perhaps(perhaps);
        },
        [&](const PropertyValidators& named) {
          // One record without listed subschemas spoils the whole answer, because nothing can then
          // show that its refused names would fail.
          if (named.refused_subschemas.empty()) unknown_ = true;
          named_.push_back(&named);
        });
  }
  // Moves the collected records out, so it is meant to be called once, after the walk. An empty
  // list makes refused_names_fail answer false.
  PropertyModel::Unnamed result(EvaluatedFlags flags) {
    return {std::move(flags), unknown_ ? std::vector<const PropertyValidators*>{} : std::move(named_)};
  }
  bool first_visit(const PropertyValidators& record, Decision decision) {
    return visited_.insert({&record, decision == Decision::Holds}).second;
  }

 private:
  const Json& object_;
  ValidationContext& context_;
  std::set<std::pair<const PropertyValidators*, bool>> visited_;
  std::vector<const PropertyValidators*> named_;  // the records whose refused names were left out
  bool unknown_ = false;                          // one of them lists no subschemas
};

}  // namespace

void collect_evaluated_properties(const PropertyValidators& record, const Json& object, EvaluatedFlags& evaluated,
                                  ValidationContext& context, bool include_unevaluated) {
  collect(
      record, object, evaluated, context, include_unevaluated,
      [&](Decision decision, const PropertyValidators& nested, const void* identity) {
        if (decision == Decision::Holds)
          walk_nested<PropertyModel>(nested, identity, object, evaluated, context);
        else
          walk_decided<PropertyModel>(decision, nested, object, evaluated, context);
      },
      [&](const PropertyValidators&) {
        // A refused name might match any member, so each one becomes at least perhaps evaluated.
        for (std::size_t m = 0; m < evaluated.size(); ++m) evaluated.set_perhaps(m);
      });
}

PropertyModel::Unnamed PropertyModel::walk_unnamed(const Record& record, const Json& instance,
                                                   ValidationContext& context, bool include_unevaluated) {
  UnnamedWalk walk(instance, context);
  EvaluatedFlags flags(instance.size());
  // Marks the starting record as visited, so a reference leading back to it as holding is not
  // walked a second time.
  walk.first_visit(record, Decision::Holds);
  walk.walk(record, flags, include_unevaluated);
  return walk.result(std::move(flags));
}

// True only when every listed subschema definitely fails the value. A single pass or undecided
// result gives false, as does an empty list, where nothing was proved.
bool PropertyModel::refused_names_fail(const Unnamed& unnamed, const Json& value, ValidationContext& context) {
  if (unnamed.named.empty()) return false;
  for (const PropertyValidators* record : unnamed.named)
    for (const SchemaNode* node : record->refused_subschemas)
      if (decide(context, [&] { return node->is_valid(value, context); }) != Decision::Fails) return false;
  return true;
}

// The same table build_record registers its cells in, opened to the templates shared between
// evaluation models.
std::unordered_map<const void*, PropertyValidatorsCell*>& PropertyModel::cells(CompileState& state) {
  return state.property_cells;
}

std::string PropertyModel::listed(const Json& instance, std::size_t i) {
  return std::string(instance.members()[i].name());
}

}  // namespace varnitel

#pragma once
// The one member walk of the additionalProperties validators that stand for
// their siblings. Each member of an object, in name order, is
//   declared    named in "properties": its property subschema applies, then
//               the subschema of every pattern that matches the name;
//   matched     not declared, and some pattern matches: each such pattern's
//               subschema applies, in pattern order;
//   additional  neither: the additionalProperties subschema applies, or,
//               for false, the member is unexpected (all unexpected names of
//               an object are reported in one error, after every other).
// A pattern that cannot decide a name (an engine limit or fault) is a
// failure of its own, reported at the pattern's location; the member is
// then not additional, since nobody can tell.
//
// Declared names never run a matcher in validation: the patterns that match
// them were found at compile time. Trace matches them again, so that the
// coverage events do not depend on the index. Trace events of a member
// (a declared property, a pattern) carry the member's instance location;
// the keywords' own events follow all members, in the order properties,
// patternProperties, additionalProperties, required.
//
// The forms differ only in the property table (none, a list of at most 14
// names, a hash map), in whether patterns take part, and in what the
// additional members meet (a subschema, false, false with one required
// name); the engine behind a pattern is the matcher's business.

#include <cstdint>      // std::uint8_t, std::uint32_t
#include <optional>     // std::optional
#include <type_traits>  // std::is_same_v

#include "validator/keywords/object/additional_properties.h"
#include "validator/keywords/object/property_table.h"
#include "validator/undecided.h"

namespace varnitel {

/// No "properties" beside the keyword: no member is declared.
struct NoPropertyTable {
  explicit NoPropertyTable(std::vector<PropertyEntry>) noexcept {}
  const SchemaNode* find(std::string_view) const noexcept { return nullptr; }
};

enum class AdditionalMode : std::uint8_t { Schema, False, FalseRequired };

template <class Table, bool Patterns, AdditionalMode Mode>
class AdditionalPropertiesWalk final : public Validate {
  static constexpr bool kTable = !std::is_same_v<Table, NoPropertyTable>;
  static constexpr bool kSchema = Mode == AdditionalMode::Schema;
  static constexpr bool kRequired = Mode == AdditionalMode::FalseRequired;
  // The schema forms annotate their output with the additional names: the
  // form alone and the form with both siblings always (an empty array
  // included), the others only when there are some.
  static constexpr bool kAnnotateEmpty = kTable == Patterns;
  // The forms with patterns and no properties add a unit for
  // "patternProperties" that lists the names the patterns matched.
  static constexpr bool kPatternUnit = Patterns && !kTable;

 public:
  explicit AdditionalPropertiesWalk(AdditionalPropertiesParts parts)
      : patterns_(parts.patterns ? std::move(*parts.patterns) : std::vector<PatternEntry>{}),
        declared_patterns_(kTable && Patterns ? *parts.properties : std::vector<PropertyEntry>{}, patterns_),
        properties_(parts.properties ? std::move(*parts.properties) : std::vector<PropertyEntry>{}),
        node_(parts.node),
        location_(std::move(parts.location)),
        properties_location_(std::move(parts.properties_location)),
        pattern_properties_location_(std::move(parts.pattern_properties_location)),
        required_location_(std::move(parts.required_location)),
        required_(parts.required ? std::move(*parts.required) : std::string()),
        pattern_base_uri_(std::move(parts.pattern_base_uri)),
        pattern_output_location_(format_absolute_location(pattern_properties_location_, pattern_base_uri_)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    bool found = false;
    bool valid = walk<false>(
        instance, context.backtrack_budget(), found, [&](const JsonMember& member, const SchemaNode& node) {
          return node.is_valid(member.value, context);
        },
        [&](const JsonMember& member, const PatternEntry& entry) { return entry.node->is_valid(member.value, context); },
        [](const JsonMember&, const PatternEntry&, PatternMatchError) { return false; },
        [&](const JsonMember& member) {
          if constexpr (kSchema) return node_->is_valid(member.value, context);
          return false;
        });
    if constexpr (kRequired) return valid && found;
    return valid;
  }

  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return nullptr;
    ErrorPtr error;
    bool found = false;
    auto apply_node = [&](const SchemaNode& node, const JsonMember& member) {
      error = node.validate(member.value, instance_path.push(member.name()), evaluation_path, context);
      return error == nullptr;
    };
    walk<false>(
        instance, context.backtrack_budget(), found, [&](const JsonMember& member, const SchemaNode& node) { return apply_node(node, member); },
        [&](const JsonMember& member, const PatternEntry& entry) { return apply_node(*entry.node, member); },
        [&](const JsonMember& member, const PatternEntry& entry, PatternMatchError reason) {
          error = unanswered_member_error(entry, reason, member.name(), instance_path, evaluation_path);
          return false;
        },
        [&](const JsonMember& member) {
          if constexpr (kSchema) {
            return apply_node(*node_, member);
          } else {
            error = unexpected_error({std::string(member.name())}, instance, instance_path, evaluation_path);
            return false;
          }
        });
    if (error) return error;
    if constexpr (kRequired)
      if (!found) return missing_error(instance, instance_path, evaluation_path);
    return nullptr;
  }

  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    if (!instance.is_object()) return {};
    ErrorList errors;
    std::vector<std::string> unexpected;
    bool found = false;
    auto apply_node = [&](const SchemaNode& node, const JsonMember& member) {
      collect_errors(errors, node.iter_errors(member.value, instance_path.push(member.name()), evaluation_path, context));
      return true;
    };
    walk<false>(
        instance, context.backtrack_budget(), found, [&](const JsonMember& member, const SchemaNode& node) { return apply_node(node, member); },
        [&](const JsonMember& member, const PatternEntry& entry) { return apply_node(*entry.node, member); },
        [&](const JsonMember& member, const PatternEntry& entry, PatternMatchError reason) {
          errors.push_back(unanswered_member_error(entry, reason, member.name(), instance_path, evaluation_path));
          return true;
        },
        [&](const JsonMember& member) {
          if constexpr (kSchema) return apply_node(*node_, member);
          unexpected.emplace_back(member.name());
          return true;
        });
    if (!unexpected.empty())
      errors.push_back(unexpected_error(std::move(unexpected), instance, instance_path, evaluation_path));
    if constexpr (kRequired)
      if (!found) errors.push_back(missing_error(instance, instance_path, evaluation_path));
    return ErrorIterator(std::move(errors));
  }

  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return ApplyResult::valid_result();
    ApplyResult result;
    result.children.reserve(instance.size());
    std::vector<Json> additional;      // schema forms: the annotation
    std::vector<Json> matched;         // the patternProperties unit
    std::vector<std::string> unexpected;  // false forms
    std::vector<ErrorDescription> undecided;
    bool found = false;
    auto apply_node = [&](const SchemaNode& node, const JsonMember& member) {
      OutputUnit unit = node.apply_unit(member.value, instance_path.push(member.name()), evaluation_path, context);
      if (!unit.valid) result.valid = false;
      result.children.push_back(std::move(unit));
      return true;
    };
    walk<false>(
        instance, context.backtrack_budget(), found, [&](const JsonMember& member, const SchemaNode& node) { return apply_node(node, member); },
        [&](const JsonMember& member, const PatternEntry& entry) {
          if constexpr (kPatternUnit) matched.push_back(Json::string(member.name()));
          return apply_node(*entry.node, member);
        },
        [&](const JsonMember& member, const PatternEntry& entry, PatternMatchError reason) {
          undecided.push_back(
              describe_error(*unanswered_member_error(entry, reason, member.name(), instance_path, evaluation_path)));
          return true;
        },
        [&](const JsonMember& member) {
          if constexpr (kSchema) {
            additional.push_back(Json::string(member.name()));
            return apply_node(*node_, member);
          }
          unexpected.emplace_back(member.name());
          return true;
        });
    if (kPatternUnit && !matched.empty()) {
      OutputUnit unit;
      unit.annotations = Json::array(std::move(matched));
      unit.keyword_location = pattern_properties_location_;
      unit.absolute_keyword_location = pattern_output_location_;
      unit.instance_location = instance_path.to_location();
      unit.absolute_uri = pattern_base_uri_;
      result.children.push_back(std::move(unit));
    }
    if (kSchema && (kAnnotateEmpty || !additional.empty())) result.annotations = Json::array(std::move(additional));
    for (ErrorDescription& description : undecided) push_error(result, std::move(description));
    if (!unexpected.empty())
      push_error(result,
                 describe_error(*unexpected_error(std::move(unexpected), instance, instance_path, evaluation_path)));
    if constexpr (kRequired)
      if (!found) push_error(result, describe_error(*missing_error(instance, instance_path, evaluation_path)));
    return result;
  }

  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }

  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!instance.is_object()) {
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
      return true;
    }
    UndecidedParts parts(context);
    RunningOutcome properties, patterns, additional;
    bool unexpected = false, found = false;
    // A member's subschema, then its event at the subschema's location.
    auto trace_node = [&](const SchemaNode& node, const JsonMember& member, RunningOutcome& outcome) {
      LazyLocation member_path = instance_path.push(member.name());
      Decision holds = parts.part(node.trace(member.value, member_path, callback, context));
      report_decision(callback, member_path, node.location(), holds);
      outcome.fold(holds);
      return true;
    };
    walk<true>(
        instance, context.backtrack_budget(), found,
        [&](const JsonMember& member, const SchemaNode& node) { return trace_node(node, member, properties); },
        [&](const JsonMember& member, const PatternEntry& entry) { return trace_node(*entry.node, member, patterns); },
        [&](const JsonMember& member, const PatternEntry& entry, PatternMatchError) {
          report_event(callback, instance_path.push(member.name()), entry.node->location(), TraceOutcome::Failed);
          patterns.fold(Decision::Fails);
          return true;
        },
        [&](const JsonMember& member) {
          // The subschema's keywords report; the keyword's own event comes last.
          if constexpr (kSchema)
            additional.fold(parts.part(node_->trace(member.value, instance_path.push(member.name()), callback, context)));
          else unexpected = true;
          return true;
        });
    AllHold all;
    if constexpr (kTable) report_event(callback, instance_path, properties_location_, properties.outcome());
    if constexpr (Patterns) report_event(callback, instance_path, pattern_properties_location_, patterns.outcome());
    all.fold(properties.all.result());
    all.fold(patterns.all.result());
    if constexpr (kSchema) {
      report_event(callback, instance_path, location_, additional.outcome());
      all.fold(additional.all.result());
    } else {
      report_outcome(callback, instance_path, location_, !unexpected);
      if (unexpected) all.fold(Decision::Fails);
    }
    if constexpr (kRequired) {
      report_outcome(callback, instance_path, required_location_, found);
      if (!found) all.fold(Decision::Fails);
    }
    return parts.settle(all.result());
  }

 private:
  // NotApplicable until a result is folded in; then what all results
  // folded decide.
  struct RunningOutcome {
    bool any = false;
    AllHold all;
    void fold(Decision decision) noexcept {
      any = true;
      all.fold(decision);
    }
    TraceOutcome outcome() const noexcept { return any ? trace_outcome(all.result()) : TraceOutcome::NotApplicable; }
  };

  // Calls per member, in name order: `declared(member, node)`, then
  // `pattern(member, entry)` for every pattern that matches (or
  // `undecided(member, entry, reason)`), or else `additional(member)`. A
  // false answer ends the walk with false. `Live` matches declared names
  // against the patterns instead of reading the compile-time index.
  // `found` is set when the required name is met, declared or not.
  // Backtracking matches are charged to `budget` when there is one.
  template <bool Live, class Declared, class Pattern, class Undecided, class Additional>
  bool walk(const Json& object, BacktrackBudget* budget, bool& found, Declared&& declared, Pattern&& pattern,
            Undecided&& undecided, Additional&& additional) const {
    for (const JsonMember& member : object.members()) {
      std::string_view name = member.name();
      if constexpr (kRequired)
        if (name.size() == required_.size() && name == required_) found = true;
      if constexpr (kTable) {
        if (const SchemaNode* node = properties_.find(name)) {
          if (!declared(member, *node)) return false;
          if constexpr (Patterns) {
            if (Live) {
              if (!match_patterns(member, budget, pattern, undecided)) return false;
            } else if (!declared_patterns_.empty()) {
              if (const auto* matches = declared_patterns_.find(name)) {
                if (matches->undecided) {
                  if (!match_patterns(member, budget, pattern, undecided)) return false;
                } else {
                  for (std::uint32_t i : matches->positions)
                    if (!pattern(member, patterns_[i])) return false;
                }
              }
            }
          }
          continue;
        }
      }
      if constexpr (Patterns) {
        std::optional<bool> any = match_patterns(member, budget, pattern, undecided);
        if (!any) return false;
        if (*any) continue;
      }
      if (!additional(member)) return false;
    }
    return true;
  }

  // Every pattern on the member's name: whether any matched or could not
  // decide; nothing when a callback ended the walk.
  template <class Pattern, class Undecided>
  std::optional<bool> match_patterns(const JsonMember& member, BacktrackBudget* budget, Pattern& pattern,
                                     Undecided& undecided) const {
    bool any = false;
    for (const PatternEntry& entry : patterns_) {
      PatternMatch found = entry.matcher.search(member.name(), budget);
      if (found && !*found) continue;
      any = true;
      if (!(found ? pattern(member, entry) : undecided(member, entry, found.error()))) return std::nullopt;
    }
    return any;
  }

  ErrorPtr unexpected_error(std::vector<std::string> names, const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path) const {
    return keyword_error(ValidationErrorKind::AdditionalProperties, std::move(names), instance, instance_path,
                         evaluation_path, location_);
  }
  ErrorPtr missing_error(const Json& instance, const LazyLocation& instance_path,
                         const LazyEvaluationPath* evaluation_path) const {
    return keyword_error(ValidationErrorKind::Required, Json::string(required_), instance, instance_path,
                         evaluation_path, required_location_);
  }
  // A description of the keyword's own: a valid result becomes invalid and
  // keeps its units and annotations.
  static void push_error(ApplyResult& result, ErrorDescription description) {
    result.valid = false;
    result.errors.push_back(std::move(description));
  }

  std::vector<PatternEntry> patterns_;
  DeclaredPatternMatches declared_patterns_;  // empty unless both siblings take part
  Table properties_;
  const SchemaNode* node_;  // schema forms
  Location location_;
  Location properties_location_;
  Location pattern_properties_location_;
  Location required_location_;
  std::string required_;
  std::optional<AbsoluteUri> pattern_base_uri_;
  Location pattern_output_location_;  // the unit's absolute keyword location
};

}  // namespace varnitel

// What stands where a caller took out patterns that no engine runs
// (member_folding.h): the checks they would have made are undecided
// (undecided.h), not passed.
//
// In place of "pattern" a string is undecided: the pattern might match it
// or not. In place of refused "patternProperties" names, each member might
// be matched by any of them or by none: a refused name's subschema applies
// when it matches, and "additionalProperties" (which builds nothing beside
// refused names) when nothing else does. So a member holds for sure when
// every subschema that might apply to it holds, fails for sure only when it
// is additional unless a refused name matches and every one of those
// subschemas fails it as well as "additionalProperties", and is undecided
// otherwise. A run that answers whether a name matches a member
// (undecided.h) decides the member as that answer says. These validators
// answer with validity tests alone: their subschemas sit at places the
// caller made, which no coverage counts.
// Tested by tests/cpp/lumvex/lumvex_undecided_test.cc.

#include <algorithm>   // std::binary_search
#include <functional>  // std::less
#include <optional>    // std::optional
#include <string>      // std::string
#include <vector>      // std::vector

#include "validator/keywords/keywords.h"
#include "validator/keywords/object/member_folding.h"
#include "validator/keywords/pattern_list.h"
#include "validator/node.h"
#include "validator/undecided.h"

namespace varnitel {

namespace {

class RefusedPatternValidator final : public Validate {
 public:
  RefusedPatternValidator(std::string pattern, Location location)
      : pattern_(std::move(pattern)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_string()) return true;
    if (RefusedAnswers* answers = context.refused_answers(); answers != nullptr && !pattern_.empty()) [[unlikely]]
      if (std::optional<bool> matches = answers->answer(pattern_, instance.str())) return *matches;
    context.mark_undecided();
    return true;
  }
  ErrorPtr validate(const Json&, const LazyLocation&, const LazyEvaluationPath*, ValidationContext&) const override {
    return nullptr;
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_string(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
    return is_valid(instance, context);
  }

 private:
  // Its text (the same text elsewhere is the same unknown); empty when
  // unknown, as no refused pattern is: never answered then.
  std::string pattern_;
  Location location_;
};

class RefusedNamesValidator final : public Validate {
 public:
  RefusedNamesValidator(std::vector<const SchemaNode*> refused, std::vector<std::string> texts,
                        std::vector<std::string> declared, std::vector<PatternEntry> patterns,
                        const SchemaNode* additional, Location location)
      : refused_(std::move(refused)),
        texts_(std::move(texts)),
        declared_(std::move(declared)),
        patterns_(std::move(patterns)),
        additional_(additional),
        location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    return settle(context, decision(instance, context));
  }
  ErrorPtr validate(const Json&, const LazyLocation&, const LazyEvaluationPath*, ValidationContext&) const override {
    return nullptr;
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    Decision result = decision(instance, context);
    report_event(callback, instance_path, location_,
                 instance.is_object() ? trace_outcome(result) : TraceOutcome::NotApplicable);
    return settle(context, result);
  }

 private:
  Decision decision(const Json& instance, ValidationContext& context) const {
    if (!instance.is_object()) return Decision::Holds;
    AllHold all;
    for (const JsonMember& member : instance.members()) {
      all.fold(member_decision(member, context));
      if (all.failed) break;
    }
    return all.result();
  }
  // A run that answers whether names match is asked only where the member
  // turns on them: an unknown asked for nothing would take the place of one
  // that decides.
  Decision member_decision(const JsonMember& member, ValidationContext& context) const {
    Decision plain = member_decision(member, context, nullptr);
    RefusedAnswers* answers = context.refused_answers();
    if (plain != Decision::Undecided || answers == nullptr) [[likely]]
      return plain;
    return member_decision(member, context, answers);
  }
  Decision member_decision(const JsonMember& member, ValidationContext& context, RefusedAnswers* answers) const {
    // The subschemas of the names that match it for sure, where `answers`
    // say they do, and of those that might. A mark that lists no subschema
    // stands for names whose subschemas nobody knows: they might match, and
    // might hold.
    AllHold matched, perhaps;
    bool any_matched = false, any_perhaps = refused_.empty(), every_perhaps_fails = !refused_.empty();
    for (std::size_t i = 0; i < refused_.size(); ++i) {
      std::optional<bool> matches;
      if (answers != nullptr && !texts_[i].empty()) matches = answers->answer(texts_[i], member.name());
      if (matches == false) continue;
      Decision holds = decide(context, [&] { return refused_[i]->is_valid(member.value, context); });
      if (matches) {
        any_matched = true;
        matched.fold(holds);
      } else {
        any_perhaps = true;
        perhaps.fold(holds);
        every_perhaps_fails = every_perhaps_fails && holds == Decision::Fails;
      }
    }
    if (matched.result() == Decision::Fails) return Decision::Fails;
    AllHold all = matched;
    all.fold(perhaps.result() == Decision::Holds ? Decision::Holds : Decision::Undecided);
    // "additionalProperties" takes the member when no name does.
    if (any_matched || additional_ == nullptr || !additional(member.name(), context)) return all.result();
    Decision alone = decide(context, [&] { return additional_->is_valid(member.value, context); });
    if (!any_perhaps) return alone;
    if (alone == Decision::Holds && perhaps.result() == Decision::Holds) return Decision::Holds;
    if (alone == Decision::Fails && every_perhaps_fails) return Decision::Fails;
    return Decision::Undecided;
  }
  // Whether no declared property and no pattern that runs takes the name
  // (a pattern that cannot decide it takes it: its own keyword fails then).
  bool additional(std::string_view name, ValidationContext& context) const {
    if (std::binary_search(declared_.begin(), declared_.end(), name, std::less<>())) return false;
    for (const PatternEntry& entry : patterns_) {
      PatternMatch found = entry.matcher.search(name, context.backtrack_budget());
      if (!found || *found) return false;
    }
    return true;
  }

  std::vector<const SchemaNode*> refused_;  // the subschemas of the refused names
  std::vector<std::string> texts_;          // their names, each an unknown at a member's name
  std::vector<std::string> declared_;       // "properties", in order
  std::vector<PatternEntry> patterns_;      // the "patternProperties" left
  const SchemaNode* additional_;            // null when absent or true
  Location location_;
};

}  // namespace

CompileResult compile_refused_pattern(const CompileContext& context, const Json&, const Json& pattern) {
  std::string text = pattern.is_string() ? std::string(pattern.str()) : std::string();
  return std::make_unique<RefusedPatternValidator>(std::move(text), context.location().join(kRefusedPatternMember));
}

CompileResult compile_refused_pattern_names(const CompileContext& context, const Json& schema, const Json&) {
  auto refused = compile_refused_subschemas(context, schema);
  if (!refused) return std::unexpected(std::move(refused.error()));
  std::vector<std::string> declared;
  if (const Json* properties = schema.find("properties"); properties != nullptr && properties->is_object())
    for (const JsonMember& member : properties->members()) declared.emplace_back(member.name());
  std::vector<PatternEntry> patterns;
  if (const Json* others = schema.find("patternProperties"); others != nullptr && others->is_object()) {
    auto list = compile_pattern_list(context, *others, PatternListRule::AllLiteralOrEngine);
    if (!list) return std::unexpected(std::move(list.error()));
    patterns = std::move(*list);
  }
  const SchemaNode* additional = nullptr;
  if (const Json* value = schema.find("additionalProperties"); value != nullptr && !value->is_true()) {
    auto node = compile_child(context.at_segment("additionalProperties"), *value);
    if (!node) return std::unexpected(std::move(node.error()));
    additional = *node;
  }
  std::vector<const SchemaNode*> nodes = refused->value_or(std::vector<const SchemaNode*>{});
  std::vector<std::string> texts = refused_pattern_texts(schema);
  texts.resize(nodes.size());
  return std::make_unique<RefusedNamesValidator>(std::move(nodes), std::move(texts), std::move(declared),
                                                 std::move(patterns), additional,
                                                 context.location().join(kRefusedPatternsMember));
}

}  // namespace varnitel

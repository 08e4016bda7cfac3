// "patternProperties" (when no "additionalProperties" stands in for it): each
// member of an object is validated against the subschema of every pattern
// that matches its name.
//
// The (pattern, member) pairs are visited pattern by pattern in iter_errors,
// is_valid, apply and trace, and member by member in validate, so validate's
// error may not be iter_errors' first. The keyword's own outcome is at K
// however many patterns it has: a single pattern reporting it at K/p would
// leave K a gap no suite could close. A name on which an engine gives no
// answer fails the keyword with that error (and a Failed event at the
// pattern) rather than leave the subschema unchecked. Beside names taken
// out as refused (member_folding.h), which might match any member, the
// keyword's own outcome holds only where their subschemas hold for every
// member; its result is its own names' alone, the mark answering for the
// rest.

#include <optional>  // std::optional
#include <vector>    // std::vector

#include "validator/keywords/keywords.h"
#include "validator/keywords/object/member_folding.h"
#include "validator/keywords/pattern_list.h"

namespace varnitel {

namespace {

class PatternPropertiesValidator final : public Validate {
 public:
  PatternPropertiesValidator(std::vector<PatternEntry> entries, std::optional<std::vector<const SchemaNode*>> refused,
                             Location keyword_location)
      : entries_(std::move(entries)), refused_(std::move(refused)), location_(std::move(keyword_location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    for (const PatternEntry& entry : entries_)
      for (const JsonMember& member : instance.members()) {
        PatternMatch found = entry.matcher.search(member.name(), context.backtrack_budget());
        if (!found) return false;
        if (*found && !entry.node->is_valid(member.value, context)) return false;
      }
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return nullptr;
    for (const JsonMember& member : instance.members())
      for (const PatternEntry& entry : entries_) {
        PatternMatch found = entry.matcher.search(member.name(), context.backtrack_budget());
        if (!found) return unanswered_member_error(entry, found.error(), member.name(), instance_path, evaluation_path);
        if (!*found) continue;
        if (ErrorPtr error = entry.node->validate(member.value, instance_path.push(member.name()), evaluation_path,
                                                  context))
          return error;
      }
    return nullptr;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    if (!instance.is_object()) return {};
    ErrorList errors;
    for (const PatternEntry& entry : entries_)
      for (const JsonMember& member : instance.members()) {
        PatternMatch found = entry.matcher.search(member.name(), context.backtrack_budget());
        if (!found)
          errors.push_back(unanswered_member_error(entry, found.error(), member.name(), instance_path, evaluation_path));
        else if (*found)
          collect_errors(errors, entry.node->iter_errors(member.value, instance_path.push(member.name()),
                                                         evaluation_path, context));
      }
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return ApplyResult::valid_result();
    ApplyResult result;
    std::vector<Json> names;
    names.reserve(instance.size());
    for (const PatternEntry& entry : entries_)
      for (const JsonMember& member : instance.members()) {
        PatternMatch found = entry.matcher.search(member.name(), context.backtrack_budget());
        if (!found) {
          result.valid = false;
          result.errors.push_back(describe_error(
              *unanswered_member_error(entry, found.error(), member.name(), instance_path, evaluation_path)));
          continue;
        }
        if (!*found) continue;
        names.push_back(Json::string(member.name()));
        OutputUnit unit =
            entry.node->apply_unit(member.value, instance_path.push(member.name()), evaluation_path, context);
        if (!unit.valid) result.valid = false;
        result.children.push_back(std::move(unit));
      }
    result.annotations = Json::array(std::move(names));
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
    bool valid = true, matched = false;
    for (const PatternEntry& entry : entries_)
      for (const JsonMember& member : instance.members()) {
        PatternMatch found = entry.matcher.search(member.name(), context.backtrack_budget());
        if (found && !*found) continue;
        bool holds = found && entry.node->trace(member.value, instance_path.push(member.name()), callback, context);
        // Per pattern and member, at the object's own instance location.
        report_decision(callback, instance_path, entry.node->location(), parts.part(holds));
        matched = true;
        valid = valid && holds;
      }
    Decision own = parts.all(valid);
    if (!matched || (own != Decision::Fails && refused_ && !refused_hold(instance, context)))
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
    else
      report_decision(callback, instance_path, location_, own);
    return parts.settle(own);
  }

 private:
  // Whether the refused names' subschemas hold for every member (an empty
  // list stands for subschemas nobody knows).
  bool refused_hold(const Json& instance, ValidationContext& context) const {
    if (refused_->empty()) return false;
    for (const JsonMember& member : instance.members())
      for (const SchemaNode* node : *refused_)
        if (decide(context, [&] { return node->is_valid(member.value, context); }) != Decision::Holds) return false;
    return true;
  }

  std::vector<PatternEntry> entries_;                      // in pattern name order
  std::optional<std::vector<const SchemaNode*>> refused_;  // beside refused names: their subschemas
  Location location_;                                      // K
};

}  // namespace

CompileResult compile_pattern_properties(const CompileContext& context, const Json& schema, const Json& value) {
  if (additional_properties_stands_in(context, schema)) return no_validator();
  Location location = context.location().join("patternProperties");
  if (!value.is_object()) return std::unexpected(expected_type_error(JsonType::Object, value, location));
  auto entries = compile_pattern_list(context, value, PatternListRule::AllLiteralOrEngine);
  if (!entries) return std::unexpected(std::move(entries.error()));
  auto refused = compile_refused_subschemas(context, schema);
  if (!refused) return std::unexpected(std::move(refused.error()));
  return std::make_unique<PatternPropertiesValidator>(std::move(*entries), std::move(*refused), std::move(location));
}

}  // namespace varnitel

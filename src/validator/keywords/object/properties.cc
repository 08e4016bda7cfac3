// "properties" in its list form, and folded with two "required" names.
// Under trace every declared member is reported at its node's location (for
// the object's instance location), present or not, before the keyword.

#include "validator/keywords/object/properties.h"

#include "validator/keywords/keywords.h"
#include "validator/keywords/object/member_folding.h"
#include "validator/keywords/object/member_walk.h"

namespace varnitel {

namespace {

// Checks the declared members of an object and ignores the undeclared ones. The public methods
// settle the case of an instance that is not an object and pass the rest to the protected helpers,
// which PropertiesRequiredValidator reuses around its own checks for two names. is_valid and trace
// go through the merge walk, while the error and unit helpers look each name up with find. Both
// ways follow the order of properties_, so results come in name order.
class PropertiesValidator : public Validate {
 public:
  PropertiesValidator(std::vector<PropertyEntry> properties, Location location)
      : properties_(std::move(properties)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    return entries_valid(instance, context);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return nullptr;
    return first_entry_error(instance, instance_path, evaluation_path, context);
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    ErrorList errors;
    if (instance.is_object()) collect_entry_errors(errors, instance, instance_path, evaluation_path, context);
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return ApplyResult::valid_result();
    return apply_entries(instance, instance_path, evaluation_path, context);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }
  // An instance that is not an object gets a single event at the keyword, with none for the
  // declared members; an object gets one for each of them, even if it has none of the members.
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!instance.is_object()) {
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
      return true;
    }
    return trace_entries(instance, instance_path, callback, context);
  }

 protected:
  // Walks the declared names and the object's members together (both are in
  // byte order): `visit(entry, member or nullptr)`.
  template <class Visit>
  bool walk(const Json& instance, Visit&& visit) const {
    // Returns false only when `visit` stopped the walk, so a caller whose callback answers true
    // throughout can ignore the result.
    return walk_sorted_names(
        instance, properties_.size(), [this](std::size_t i) -> std::string_view { return properties_[i].name; },
        [&](std::size_t i, const Json* member) { return visit(properties_[i], member); });
  }
  bool entries_valid(const Json& instance, ValidationContext& context) const {
    return walk(instance, [&](const PropertyEntry& entry, const Json* member) {
      // An absent member counts as valid, since "properties" does not demand presence. The first
      // invalid member ends the walk.
      return member == nullptr || entry.node->is_valid(*member, context);
    });
  }
  ErrorPtr first_entry_error(const Json& instance, const LazyLocation& instance_path,
                             const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
    // The error returned is that of the first failing name in entry order: if both a and b are
    // invalid, only a's is seen and b's node is not run.
    for (const PropertyEntry& entry : properties_) {
      const Json* member = instance.find(entry.name);
      if (member == nullptr) continue;
      if (ErrorPtr error = entry.node->validate(*member, instance_path.push(entry.name), evaluation_path, context))
        return error;
    }
    return nullptr;
  }
  // Appends to the caller's list instead of returning its own, so PropertiesRequiredValidator can
  // put its errors for missing names in front.
  void collect_entry_errors(ErrorList& errors, const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
    for (const PropertyEntry& entry : properties_) {
      const Json* member = instance.find(entry.name);
      if (member == nullptr) continue;
      collect_errors(errors, entry.node->iter_errors(*member, instance_path.push(entry.name), evaluation_path, context));
    }
  }
  // Units of the present members, and their names as the annotation.
  ApplyResult apply_entries(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
    ApplyResult result;
    std::vector<Json> evaluated;
    for (const PropertyEntry& entry : properties_) {
      const Json* member = instance.find(entry.name);
      if (member == nullptr) continue;
      // The name is recorded before its node runs and whatever the outcome, so an invalid member
      // is still listed. With a and b declared, {"a":1,"z":2} gives the annotation ["a"]; with no
      // declared member present it is an empty array.
      evaluated.push_back(Json::string(entry.name));
      OutputUnit unit = entry.node->apply_unit(*member, instance_path.push(entry.name), evaluation_path, context);
      if (!unit.valid) result.valid = false;
      result.children.push_back(std::move(unit));
    }
    result.annotations = Json::array(std::move(evaluated));
    return result;
  }
  bool trace_entries(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                     ValidationContext& context) const {
    UndecidedParts parts(context);
    bool valid = true, any_present = false;
    // The walk's result is dropped because both branches answer true: a failing member must not
    // keep the later ones from being reported.
    walk(instance, [&](const PropertyEntry& entry, const Json* member) {
      if (member == nullptr) {
        // An absent member gets its event but does not go through parts.part, so it has no share
        // in the keyword's outcome.
        report_event(callback, instance_path, entry.node->location(), TraceOutcome::NotApplicable);
        return true;
      }
      any_present = true;
      // The member's node is traced at the member's own path, while the event that follows is
      // reported at the object's path. The node's inner events therefore come before its outcome.
      bool member_valid = entry.node->trace(*member, instance_path.push(entry.name), callback, context);
      report_decision(callback, instance_path, entry.node->location(), parts.part(member_valid));
      valid = valid && member_valid;
      return true;
    });
    // An object with undeclared members only, or with none, makes the keyword NotApplicable.
    // `valid` is then still true, so the result below is built from no failure.
    if (any_present)
      report_decision(callback, instance_path, location_, parts.all(valid));
    else
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
    return parts.settle(parts.all(valid));
  }

  // Must be sorted by name in byte order with no duplicates, or the merge walk would take present
  // members for absent.
  std::vector<PropertyEntry> properties_;
  Location location_;
};

// "properties" with a sibling "required" of exactly two names: one walk of
// the object checks both. Its required events follow those of "properties".
class PropertiesRequiredValidator final : public PropertiesValidator {
 public:
  // The two index locations are built from the member required_location_, not from the parameter,
  // which has been moved from by then. Members are initialised in the order of their declaration,
  // so required_location_ has to stay declared ahead of both.
  PropertiesRequiredValidator(std::vector<PropertyEntry> properties, std::string first, std::string second,
                              Location required_location, std::optional<AbsoluteUri> required_absolute_location,
                              Location location)
      : PropertiesValidator(std::move(properties), std::move(location)),
        first_(std::move(first)),
        second_(std::move(second)),
        required_location_(std::move(required_location)),
        required_absolute_location_(std::move(required_absolute_location)),
        first_location_(required_location_.join_index(0)),
        second_location_(required_location_.join_index(1)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    // Two equal names need only one member.
    if (instance.size() < (first_ == second_ ? 1u : 2u)) return false;
    // The size test above only rejects objects that are too small: {"x":1,"y":2} passes it for the
    // names a and b, so both still have to be looked up. Doing this before entries_valid saves
    // running the subschemas on an object that fails anyway.
    if (!instance.contains(first_) || !instance.contains(second_)) return false;
    return entries_valid(instance, context);
  }
  // Missing names come before the declared members, so an object that lacks a name reports that
  // even if one of its present members is invalid too.
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return nullptr;
    if (!instance.contains(first_)) return missing(first_, instance, instance_path, evaluation_path);
    if (!instance.contains(second_)) return missing(second_, instance, instance_path, evaluation_path);
    return first_entry_error(instance, instance_path, evaluation_path, context);
  }
  // Keeps the order of validate: first name, second name, then the members' errors. If the two
  // names are equal and absent, the same error appears twice.
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    ErrorList errors;
    if (!instance.is_object()) return {};
    if (!instance.contains(first_)) errors.push_back(missing(first_, instance, instance_path, evaluation_path));
    if (!instance.contains(second_)) errors.push_back(missing(second_, instance, instance_path, evaluation_path));
    collect_entry_errors(errors, instance, instance_path, evaluation_path, context);
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return ApplyResult::valid_result();
    // The members' units are built first and keep their annotation; the required check can only
    // add one more child after them.
    ApplyResult result = apply_entries(instance, instance_path, evaluation_path, context);
    std::vector<ErrorDescription> missing_names;
    for (const std::string* name : {&first_, &second_})
      if (!instance.contains(*name))
        missing_names.push_back(describe_error(*missing(*name, instance, instance_path, evaluation_path)));
    if (!missing_names.empty()) {
      // One unit holds the errors for both names and stands in for the output of a separate
      // "required". It is added only on failure, so when both names are present no child tells of
      // the check.
      OutputUnit unit;
      unit.errors = std::move(missing_names);
      // With an evaluation path, the location is worked out through that path; without one, the
      // schema location is used as it is.
      unit.keyword_location = evaluation_path ? keyword_location_through(*evaluation_path, required_location_)
                                              : required_location_;
      unit.absolute_keyword_location = format_absolute_location(required_location_, required_absolute_location_);
      unit.instance_location = instance_path.to_location();
      unit.absolute_uri = required_absolute_location_;
      unit.valid = false;
      // apply_entries has judged only the declared members and may have left the result valid, so
      // it has to be cleared here.
      result.valid = false;
      result.children.push_back(std::move(unit));
    }
    return result;
  }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!instance.is_object()) {
      // Four events in the same order as for an object: the keyword, required/0, required/1, then
      // required. The base class would report only the first.
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
      report_event(callback, instance_path, first_location_, TraceOutcome::NotApplicable);
      report_event(callback, instance_path, second_location_, TraceOutcome::NotApplicable);
      report_event(callback, instance_path, required_location_, TraceOutcome::NotApplicable);
      return true;
    }
    // Runs before the names are looked at and whatever they show, so the members are traced even
    // when a required name is missing.
    bool valid = trace_entries(instance, instance_path, callback, context);
    bool has_first = instance.contains(first_), has_second = instance.contains(second_);
    // Each name reports at its own index, then both together at required. With the first present
    // and the second absent, the three values are true, false and false.
    report_outcome(callback, instance_path, first_location_, has_first);
    report_outcome(callback, instance_path, second_location_, has_second);
    report_outcome(callback, instance_path, required_location_, has_first && has_second);
    return valid && has_first && has_second;
  }

 private:
  // Builds the error at the location of "required", not of "properties", and with the whole object
  // as the instance, so the fold does not show in the message's place.
  ErrorPtr missing(const std::string& name, const Json& instance, const LazyLocation& instance_path,
                   const LazyEvaluationPath* evaluation_path) const {
    return keyword_error(ValidationErrorKind::Required, Json::string(name), instance, instance_path, evaluation_path,
                         required_location_);
  }

  // May equal second_, because the test for folding does not compare the names; is_valid then asks
  // for one member instead of two.
  std::string first_;
  std::string second_;
  Location required_location_;
  std::optional<AbsoluteUri> required_absolute_location_;
  Location first_location_;   // required/0
  Location second_location_;  // required/1
};

}  // namespace

// Builds the plain form without looking at the number of entries or at a sibling "required"; those
// choices are made in compile_properties.
std::unique_ptr<Validate> new_properties_validator(std::vector<PropertyEntry> properties, Location location) {
  return std::make_unique<PropertiesValidator>(std::move(properties), std::move(location));
}

CompileResult compile_properties(const CompileContext& context, const Json& schema, const Json& value) {
  // Comes before the type check, so when "additionalProperties" takes over, a value that is not an
  // object is not reported from here.
  if (additional_properties_stands_in(context, schema)) return no_validator();
  Location location = context.location().join("properties");
  if (!value.is_object()) return std::unexpected(expected_type_error(JsonType::Object, value, location));
  CompileContext keyword = context.at_segment("properties");
  std::vector<PropertyEntry> properties;
  properties.reserve(value.size());
  for (const JsonMember& member : value.members()) {
    // The first member whose subschema does not compile ends the whole keyword with that error.
    // The entries take the order of value.members(), which the merge walk relies on.
    auto node = compile_child(keyword.at_segment(member.name()), member.value);
    if (!node) return std::unexpected(std::move(node.error()));
    properties.push_back(PropertyEntry{std::string(member.name()), *node});
  }
  // 14 entries still use the list form and 15 go to the map form. This comes before the folding
  // test, which refuses more than 14 members as well.
  if (properties.size() > 14) return new_properties_map_validator(std::move(properties), std::move(location));
  if (properties_folds_required(context, schema)) {
    // Needs no null or size check: properties_folds_required has just established that "required"
    // is an array of exactly two strings. The names are copied into strings that the validator
    // owns.
    const Json* required = schema.find("required");
    Location required_location = context.location().join("required");
    // Worked out in a statement of its own because required_location is moved in the call below,
    // where the order in which arguments are evaluated is not fixed.
    auto required_absolute = context.absolute_keyword_location(required_location);
    return std::make_unique<PropertiesRequiredValidator>(
        std::move(properties), std::string(required->items()[0].str()), std::string(required->items()[1].str()),
        std::move(required_location), std::move(required_absolute), std::move(location));
  }
  return new_properties_validator(std::move(properties), std::move(location));
}

}  // namespace varnitel

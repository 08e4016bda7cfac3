// "dependencies": per member name, what an object that has that member must
// also satisfy: a list of further names (a required check, located at
// dependencies/<name>) or a schema (located there too), applied to the whole
// object.
//
// Trace, with P the object's instance location: for each dependency whose
// member is present, in name order, its schema's events, then, for a schema
// dependency, (P, dependencies/<name>) (a list's required check reports
// that location itself); finally (P, dependencies): NotApplicable when no
// dependency applied.

#include "validator/keywords/keywords.h"
#include "validator/keywords/required.h"
#include "validator/node.h"

namespace varnitel {

namespace {

// Applies extra conditions to an object according to which members it has. Compiling turns each
// member of the keyword's value into a Dependency holding the trigger name and a node, so a name
// list and a schema are run in the same way afterwards. The validator's methods walk these entries
// in order, skip those whose trigger is absent and pass the whole instance, not the member's
// value, to the node. The nodes are held by raw pointer and not owned here.
struct Dependency {
  std::string property;
  const SchemaNode* node;
  Location location;  // dependencies/<property>
  bool is_array;      // a list of names
};

// With {"a": ["b"], "c": {...}} and the instance {"a": 1}, only the entry for "a" runs, and it
// fails because "b" is missing. An instance that is not an object, or has none of the trigger
// names, passes.
class DependenciesValidator final : public Validate {
 public:
  DependenciesValidator(std::vector<Dependency> entries, Location location)
      : entries_(std::move(entries)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    // The presence test must come before the node: an absent trigger means the dependency does not
    // apply, whatever its node would say.
    for (const Dependency& entry : entries_)
      if (instance.contains(entry.property) && !entry.node->is_valid(instance, context)) return false;
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return nullptr;
    // Stops at the first failing dependency in entry order; iter_errors is the one that gathers
    // the errors of all that apply.
    for (const Dependency& entry : entries_)
      if (instance.contains(entry.property))
        if (ErrorPtr error = entry.node->validate(instance, instance_path, evaluation_path, context)) return error;
    return nullptr;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    if (!instance.is_object()) return {};
    ErrorList errors;
    for (const Dependency& entry : entries_)
      if (instance.contains(entry.property))
        collect_errors(errors, entry.node->iter_errors(instance, instance_path, evaluation_path, context));
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    if (!instance.is_object()) return result;
    for (const Dependency& entry : entries_) {
      if (!instance.contains(entry.property)) continue;
      OutputUnit unit = entry.node->apply_unit(instance, instance_path, evaluation_path, context);
      // A failing unit only ever clears the flag, so a later passing dependency cannot undo an
      // earlier failure. Passing units are kept as children too.
      if (!unit.valid) result.valid = false;
      result.children.push_back(std::move(unit));
    }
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
    // The two flags are separate because "nothing applied" and "all that applied passed" both
    // return true but are reported differently at the keyword.
    bool valid = true, any_applied = false;
    for (const Dependency& entry : entries_) {
      if (!instance.contains(entry.property)) continue;
      any_applied = true;
      // The node is traced before its result is combined with `valid`. Folding the call into the
      // && below would skip the events of dependencies that follow a failure.
      bool holds = entry.node->trace(instance, instance_path, callback, context);
      // For a name list the required check already reports this location, so reporting here too
      // would count it twice.
      if (!entry.is_array) report_outcome(callback, instance_path, entry.location, holds);
      valid = valid && holds;
    }
    if (any_applied)
      report_outcome(callback, instance_path, location_, valid);
    else
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
    return valid;
  }

 private:
  std::vector<Dependency> entries_;  // in member-name order
  Location location_;
};

}  // namespace

CompileResult compile_dependencies(const CompileContext& context, const Json&, const Json& value) {
  Location location = context.location().join("dependencies");
  if (!value.is_object()) return std::unexpected(expected_type_error(JsonType::Object, value, location));
  CompileContext keyword = context.at_segment("dependencies");
  std::vector<Dependency> entries;
  entries.reserve(value.size());
  for (const JsonMember& member : value.members()) {
    // The member name becomes a path segment, so errors and trace events point at the dependency
    // they come from.
    CompileContext child = keyword.at_segment(member.name());
    const SchemaNode* node;
    // A list becomes a required check wrapped in a node of its own, which gives it the same
    // interface as a compiled schema. The check carries the child's location itself, while the
    // node is made from the keyword's context.
    if (member.value.is_array()) {
      auto required = new_required_validator(member.value, child.location());
      if (!required) return std::unexpected(std::move(required.error()));
      std::vector<std::unique_ptr<Validate>> validators;
      validators.push_back(std::move(*required));
      node = node_from_validators(keyword, std::move(validators));
    } else {
      auto compiled = compile_child(child, member.value);
      // The first dependency that does not compile ends the whole keyword with its error; entries
      // built so far are dropped.
      if (!compiled) return std::unexpected(std::move(compiled.error()));
      node = *compiled;
    }
    entries.push_back(Dependency{std::string(member.name()), node, child.location(), member.value.is_array()});
  }
  return std::make_unique<DependenciesValidator>(std::move(entries), std::move(location));
}

}  // namespace varnitel

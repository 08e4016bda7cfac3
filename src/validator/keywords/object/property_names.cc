// "propertyNames": every member name of an object, taken as a JSON string,
// against a subschema; false admits only objects without members. Names are
// evaluated at the object's own instance location, and a failing name's
// error is wrapped in a PropertyNames error about the object.

#include "validator/keywords/keywords.h"
#include "validator/node.h"

namespace varnitel {

namespace {

// Compiles "propertyNames" into one of two validators and runs them. A false value gets one that
// only tests for emptiness; an object value gets one that holds a compiled subschema node and
// hands it member names as temporary JSON strings. In the latter, is_valid and validate stop at
// the first failing name, while iter_errors, apply and trace go through all members. validate and
// iter_errors pass their findings through property_names_error, so callers see errors about the
// object.
class PropertyNamesFalseValidator final : public Validate {
 public:
  explicit PropertyNamesFalseValidator(Location location) : location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext&) const override {
    return !instance.is_object() || instance.empty();
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (is_valid(instance, context)) return nullptr;
    // The error's kind is FalseSchema, not PropertyNames, and it concerns the whole object: no
    // single name is singled out.
    return keyword_error(ValidationErrorKind::FalseSchema, {}, instance, instance_path, evaluation_path, location_);
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }

 private:
  Location location_;
};

// The error of a name, about the object: the name's error (made
// self-contained, its instance the name) is the payload, and its schema path
// is the outer error's.
ErrorPtr property_names_error(ErrorPtr inner, const Json& object, const LazyLocation& instance_path,
                              const LazyEvaluationPath* evaluation_path) {
  // Copied out before the call below, because function arguments are evaluated in no fixed order
  // and inner may already be moved from when the path is read.
  Location schema_path = inner->schema_path;
  return keyword_error(ValidationErrorKind::PropertyNames, to_owned_error(std::move(inner)), object, instance_path,
                       evaluation_path, schema_path);
}

class PropertyNamesValidator final : public Validate {
 public:
  explicit PropertyNamesValidator(const SchemaNode* names) : names_(names) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    for (const JsonMember& member : instance.members())
      if (!names_->is_valid(Json::string(member.name()), context)) return false;
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return nullptr;
    // Stops at the first failure in member order: with a maxLength of 1, {"a": 1, "bb": 2, "cc":
    // 3} reports "bb" and never evaluates "cc".
    for (const JsonMember& member : instance.members())
      if (ErrorPtr inner = names_->validate(Json::string(member.name()), instance_path, evaluation_path, context))
        return property_names_error(std::move(inner), instance, instance_path, evaluation_path);
    return nullptr;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    if (!instance.is_object()) return {};
    ErrorList errors;
    for (const JsonMember& member : instance.members()) {
      ErrorIterator inner = names_->iter_errors(Json::string(member.name()), instance_path, evaluation_path, context);
      // One name can break several keywords of the subschema, and each such error is wrapped
      // separately. All are gathered before returning, so the full cost is paid even if the caller
      // reads only the first.
      while (ErrorPtr error = inner.next())
        errors.push_back(property_names_error(std::move(error), instance, instance_path, evaluation_path));
    }
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    if (!instance.is_object()) return result;
    for (const JsonMember& member : instance.members()) {
      OutputUnit unit = names_->apply_unit(Json::string(member.name()), instance_path, evaluation_path, context);
      // The flag is only ever lowered, so a later passing name cannot hide an earlier failure.
      // Units of passing names are kept as children too.
      if (!unit.valid) result.valid = false;
      result.children.push_back(std::move(unit));
    }
    return result;
  }
  const Location& location() const noexcept override { return names_->location(); }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!instance.is_object()) {
      report_event(callback, instance_path, names_->location(), TraceOutcome::NotApplicable);
      return true;
    }
    UndecidedParts parts(context);
    bool all = true;
    // The trace call stands left of && so that names after a failing one are still traced;
    // swapping the operands would drop their events.
    for (const JsonMember& member : instance.members())
      all = names_->trace(Json::string(member.name()), instance_path, callback, context) && all;
    Decision valid = parts.part(all);
    // Reported after the events of the names. An object without members counts as NotApplicable
    // here, although applies_to accepts it.
    report_event(callback, instance_path, names_->location(),
                 instance.empty() ? TraceOutcome::NotApplicable : trace_outcome(valid));
    return parts.settle(valid);
  }

 private:
  // Not owned: the node must outlive this validator.
  const SchemaNode* names_;  // at propertyNames
};

}  // namespace

CompileResult compile_property_names(const CompileContext& context, const Json&, const Json& value) {
  // Must come before the object test, which would otherwise turn false into "no validator" and
  // accept everything.
  if (value.is_false()) return std::make_unique<PropertyNamesFalseValidator>(context.location().join("propertyNames"));
  // A value of true, or of any other type that is not an object, adds no check and raises no
  // compile error.
  if (!value.is_object()) return no_validator();
  auto names = compile_child(context.at_segment("propertyNames"), value);
  if (!names) return std::unexpected(std::move(names.error()));
  return std::make_unique<PropertyNamesValidator>(*names);
}

}  // namespace varnitel

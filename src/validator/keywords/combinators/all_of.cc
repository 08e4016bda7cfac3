// "allOf": every subschema holds. One subschema is its node alone, with no
// error of the keyword itself; its trace still reports the keyword after the
// subschema, as the list form does, or the keyword could never be covered.

#include "validator/keywords/keywords.h"
#include "validator/keywords/subschemas.h"
#include "validator/undecided.h"

namespace varnitel {

namespace {

// Runs a list of subschemas on the same instance at the same path and requires all of them to
// hold. is_valid and validate stop at the first failure, while iter_errors, apply and trace visit
// every subschema so that nothing is missing from their output. A list of exactly one goes to
// SingleAllOfValidator instead, which hands the calls to its node and adds only the output wrapper
// and the trace events. The choice is made once, in compile_all_of.
class AllOfValidator final : public Validate {
 public:
  AllOfValidator(std::vector<const SchemaNode*> schemas, Location location)
      : schemas_(std::move(schemas)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    // Stops at the first subschema that fails, so list order affects cost but not the answer. With
    // an empty list the loop does not run and the instance is valid.
    for (const SchemaNode* schema : schemas_)
      if (!schema->is_valid(instance, context)) return false;
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    // Returns the subschema's own error unchanged: the first failing one in list order, with no
    // allOf error wrapped around it.
    for (const SchemaNode* schema : schemas_)
      if (ErrorPtr error = schema->validate(instance, instance_path, evaluation_path, context)) return error;
    return nullptr;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    ErrorList errors;
    // Errors are appended in list order. If the first subschema gives two errors and the third
    // gives one, the caller gets three, the first subschema's ahead.
    for (const SchemaNode* schema : schemas_)
      collect_errors(errors, schema->iter_errors(instance, instance_path, evaluation_path, context));
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    for (const SchemaNode* schema : schemas_) {
      OutputUnit unit = schema->apply_unit(instance, instance_path, evaluation_path, context);
      // The flag is only ever lowered, so a later valid unit cannot hide an earlier failure. Valid
      // units are kept as children too.
      if (!unit.valid) result.valid = false;
      result.children.push_back(std::move(unit));
    }
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    UndecidedParts parts(context);
    bool valid = true;
    for (const SchemaNode* schema : schemas_) {
      // Traced before valid is updated, and not inside the && expression: folding the call in
      // there would skip the subschemas after a failure and lose their events.
      bool holds = schema->trace(instance, instance_path, callback, context);
      // The outcome passes through parts.part, because the plain bool cannot say that a subschema
      // was undecided.
      report_decision(callback, instance_path, schema->location(), parts.part(holds));
      valid = valid && holds;
    }
    report_decision(callback, instance_path, location_, parts.all(valid));
    // The caller receives a bool, so the combined decision is settled through parts; returning
    // valid directly would bypass that step.
    return parts.settle(parts.all(valid));
  }

 private:
  std::vector<const SchemaNode*> schemas_;
  Location location_;
};

class SingleAllOfValidator final : public Validate {
 public:
  SingleAllOfValidator(const SchemaNode* schema, Location location) : schema_(schema), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    return schema_->is_valid(instance, context);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    return schema_->validate(instance, instance_path, evaluation_path, context);
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    return schema_->iter_errors(instance, instance_path, evaluation_path, context);
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    OutputUnit unit = schema_->apply_unit(instance, instance_path, evaluation_path, context);
    // Read before the unit is moved into children on the next line; the order of the two matters.
    result.valid = unit.valid;
    result.children.push_back(std::move(unit));
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    UndecidedParts parts(context);
    // One decision serves both events below: with a single subschema the keyword's outcome cannot
    // differ from the subschema's.
    Decision valid = parts.part(schema_->trace(instance, instance_path, callback, context));
    report_decision(callback, instance_path, schema_->location(), valid);
    report_decision(callback, instance_path, location_, valid);
    return parts.settle(valid);
  }

 private:
  // A plain pointer that this class never frees; the node has to outlive the validator.
  const SchemaNode* schema_;
  Location location_;
};

}  // namespace

CompileResult compile_all_of(const CompileContext& context, const Json&, const Json& value) {
  auto schemas = compile_subschema_list(context, "allOf", value);
  if (!schemas) return std::unexpected(std::move(schemas.error()));
  Location location = context.location().join("allOf");
  // The list size is tested before the list is moved. An empty list, if one gets this far, takes
  // the general form, since front() needs an element.
  if (schemas->size() == 1) return std::make_unique<SingleAllOfValidator>(schemas->front(), std::move(location));
  return std::make_unique<AllOfValidator>(std::move(*schemas), std::move(location));
}

}  // namespace varnitel

// "anyOf": some subschema holds. Under trace every subschema is traced and
// reported at its own location, then the keyword; the one-subschema form
// too, or its subschema's node could never be covered. An undecided branch
// leaves the keyword undecided unless another one holds (undecided.h).

#include "validator/keywords/combinators/combinators.h"
#include "validator/keywords/keywords.h"
#include "validator/keywords/subschemas.h"
#include "validator/undecided.h"

namespace varnitel {

namespace {

// Accepts an instance as soon as one subschema accepts it, and otherwise builds one error that
// carries the errors of every branch. Each branch result goes through UndecidedParts into an
// AnyHolds fold, which lets a branch that holds win over failed and undecided ones. is_valid stops
// at the first branch that holds, whereas trace runs them all. SingleAnyOfValidator needs no fold
// for its one node but still raises the keyword's own error, unlike the single form of "allOf".
class AnyOfValidator final : public Validate {
 public:
  AnyOfValidator(std::vector<const SchemaNode*> schemas, Location location)
      : schemas_(std::move(schemas)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    UndecidedParts parts(context);
    AnyHolds any;
    for (const SchemaNode* schema : schemas_) {
      any.fold(parts.part(schema->is_valid(instance, context)));
      // Only a branch that holds ends the loop. An undecided one does not, because a later branch
      // may still hold: undecided then holds gives holds, while undecided then failed stays
      // undecided.
      if (any.held) break;
    }
    return parts.settle(any.result());
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    // The cheap test runs first, so branch errors are gathered only for an instance that is
    // rejected. The price is that a rejected instance is run through the branches a second time.
    if (is_valid(instance, context)) return nullptr;
    return any_of_error(location_, EvaluationPath::from_lazy(evaluation_path, location_), instance_path.to_location(),
                        instance, branch_errors(schemas_, instance, instance_path, evaluation_path, context));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    // An empty list has no branch to show: its error says why.
    if (schemas_.empty()) return Validate::apply(instance, instance_path, evaluation_path, context);
    // The first pass only picks branches; output units are built in the second. With three
    // branches of which the second holds, the result has that one child. If none holds, all three
    // are shown and the result is invalid.
    std::vector<const SchemaNode*> valid;
    for (const SchemaNode* schema : schemas_)
      if (schema->is_valid(instance, context)) valid.push_back(schema);
    ApplyResult result;
    for (const SchemaNode* schema : valid.empty() ? schemas_ : valid) {
      OutputUnit unit = schema->apply_unit(instance, instance_path, evaluation_path, context);
      if (!unit.valid) result.valid = false;
      result.children.push_back(std::move(unit));
    }
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    UndecidedParts parts(context);
    AnyHolds any;
    for (const SchemaNode* schema : schemas_) {
      // No break as in is_valid: branches after one that holds are still traced and reported, and
      // folding them in cannot undo the hold.
      Decision holds = parts.part(schema->trace(instance, instance_path, callback, context));
      report_decision(callback, instance_path, schema->location(), holds);
      any.fold(holds);
    }
    report_decision(callback, instance_path, location_, any.result());
    // Same fold result as the one just reported, turned into the bool the caller expects.
    return parts.settle(any.result());
  }

 private:
  std::vector<const SchemaNode*> schemas_;
  Location location_;
};

class SingleAnyOfValidator final : public Validate {
 public:
  SingleAnyOfValidator(const SchemaNode* schema, Location location) : schema_(schema), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    return schema_->is_valid(instance, context);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    // A failure is not passed on as the subschema's own error. It is wrapped in an AnyOf error
    // with a one-branch list, so callers see the same error kind whatever the number of
    // subschemas.
    if (schema_->is_valid(instance, context)) return nullptr;
    return any_of_error(location_, EvaluationPath::from_lazy(evaluation_path, location_), instance_path.to_location(),
                        instance, branch_errors({schema_}, instance, instance_path, evaluation_path, context));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    OutputUnit unit = schema_->apply_unit(instance, instance_path, evaluation_path, context);
    // Taken before the unit is moved away. The child is kept on failure too, which matches the
    // general form when no branch holds.
    result.valid = unit.valid;
    result.children.push_back(std::move(unit));
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    UndecidedParts parts(context);
    // The node's events come out during this call, ahead of the two reports below, which share its
    // decision.
    Decision valid = parts.part(schema_->trace(instance, instance_path, callback, context));
    report_decision(callback, instance_path, schema_->location(), valid);
    report_decision(callback, instance_path, location_, valid);
    return parts.settle(valid);
  }

 private:
  // Not owned: the node must live at least as long as this validator.
  const SchemaNode* schema_;
  Location location_;
};

}  // namespace

// A compile error in the list is returned as it is and no validator is made. The single form is
// chosen for exactly one subschema; all other sizes use the general form, whose apply handles an
// empty list separately.
CompileResult compile_any_of(const CompileContext& context, const Json&, const Json& value) {
  auto schemas = compile_subschema_list(context, "anyOf", value);
  if (!schemas) return std::unexpected(std::move(schemas.error()));
  Location location = context.location().join("anyOf");
  if (schemas->size() == 1) return std::make_unique<SingleAnyOfValidator>(schemas->front(), std::move(location));
  return std::make_unique<AnyOfValidator>(std::move(*schemas), std::move(location));
}

}  // namespace varnitel

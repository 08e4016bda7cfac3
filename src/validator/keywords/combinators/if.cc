// "if" with "then" and/or "else": one validator for the group, built by
// "if"'s compile step ("then" and "else" have none). The condition picks one
// branch; an absent branch holds. Under trace the condition's own events
// come first, then its outcome at "if", then the branch taken (its events,
// then its outcome at its location); the branch not taken is not traced.
// An undecided condition (undecided.h) takes neither branch for sure: the
// group holds or fails when both branches agree (an absent one holds),
// and is undecided otherwise; under trace neither branch reports more than
// NotApplicable at its location, since neither is known to apply.

#include "validator/keywords/keywords.h"
#include "validator/node.h"
#include "validator/undecided.h"

namespace varnitel {

namespace {

// `Then` and `Else` say which branches the record holds; an absent branch's
// pointer stays null.
template <bool Then, bool Else>
class IfValidator final : public Validate {
 public:
  IfValidator(const SchemaNode* condition, const SchemaNode* then_branch, const SchemaNode* else_branch)
      : condition_(condition), then_(then_branch), else_(else_branch) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    Decision holds = decide(context, [&] { return condition_->is_valid(instance, context); });
    if (holds == Decision::Undecided) return settle(context, both_branches(instance, context));
    const SchemaNode* branch = branch_for(holds == Decision::Holds);
    return branch == nullptr || branch->is_valid(instance, context);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    const SchemaNode* branch = branch_for(condition_->is_valid(instance, context));
    return branch == nullptr ? nullptr : branch->validate(instance, instance_path, evaluation_path, context);
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    const SchemaNode* branch = branch_for(condition_->is_valid(instance, context));
    if (branch == nullptr) return {};
    return branch->iter_errors(instance, instance_path, evaluation_path, context);
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    OutputUnit condition = condition_->apply_unit(instance, instance_path, evaluation_path, context);
    bool holds = condition.valid;
    // A failed condition's unit is dropped: only the else branch shows.
    if (holds) result.children.push_back(std::move(condition));
    if (const SchemaNode* branch = branch_for(holds)) {
      OutputUnit unit = branch->apply_unit(instance, instance_path, evaluation_path, context);
      result.valid = unit.valid;
      result.children.push_back(std::move(unit));
    }
    return result;
  }
  const Location& location() const noexcept override { return condition_->location(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    Decision holds = decide(context, [&] { return condition_->trace(instance, instance_path, callback, context); });
    report_decision(callback, instance_path, condition_->location(), holds);
    if (holds == Decision::Undecided) {
      for (const SchemaNode* branch : {then_, else_})
        if (branch != nullptr) report_event(callback, instance_path, branch->location(), TraceOutcome::NotApplicable);
      return settle(context, both_branches(instance, context));
    }
    const SchemaNode* branch = branch_for(holds == Decision::Holds);
    if (branch == nullptr) return true;
    Decision valid = decide(context, [&] { return branch->trace(instance, instance_path, callback, context); });
    report_decision(callback, instance_path, branch->location(), valid);
    return settle(context, valid);
  }

 private:
  // Under an undecided condition: what both branches agree on.
  Decision both_branches(const Json& instance, ValidationContext& context) const {
    auto branch = [&](const SchemaNode* node) {
      return node == nullptr ? Decision::Holds : decide(context, [&] { return node->is_valid(instance, context); });
    };
    Decision then_holds = branch(then_);
    return then_holds == branch(else_) ? then_holds : Decision::Undecided;
  }
  const SchemaNode* branch_for(bool holds) const noexcept {
    if constexpr (Then && Else) return holds ? then_ : else_;
    else if constexpr (Then) return holds ? then_ : nullptr;
    else return holds ? nullptr : else_;
  }

  const SchemaNode* condition_;  // at if
  const SchemaNode* then_;       // at then
  const SchemaNode* else_;       // at else
};

using IfThenValidator = IfValidator<true, false>;
using IfElseValidator = IfValidator<false, true>;
using IfThenElseValidator = IfValidator<true, true>;

}  // namespace

CompileResult compile_if(const CompileContext& context, const Json& schema, const Json& value) {
  const Json* then_value = schema.find("then");
  const Json* else_value = schema.find("else");
  if (then_value == nullptr && else_value == nullptr) return no_validator();
  auto condition = compile_child(context.at_segment("if"), value);
  if (!condition) return std::unexpected(std::move(condition.error()));
  const SchemaNode* then_branch = nullptr;
  const SchemaNode* else_branch = nullptr;
  if (then_value != nullptr) {
    auto node = compile_child(context.at_segment("then"), *then_value);
    if (!node) return std::unexpected(std::move(node.error()));
    then_branch = *node;
  }
  if (else_value != nullptr) {
    auto node = compile_child(context.at_segment("else"), *else_value);
    if (!node) return std::unexpected(std::move(node.error()));
    else_branch = *node;
  }
  if (else_branch == nullptr) return std::make_unique<IfThenValidator>(*condition, then_branch, nullptr);
  if (then_branch == nullptr) return std::make_unique<IfElseValidator>(*condition, nullptr, else_branch);
  return std::make_unique<IfThenElseValidator>(*condition, then_branch, else_branch);
}

}  // namespace varnitel

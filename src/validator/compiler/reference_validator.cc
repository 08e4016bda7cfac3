// The reference validator: evaluates its target node with an evaluation
// path frame, or, for a target that was pending when the reference was
// compiled, through the cell with cycle detection. A target reached from
// several places is a shared node, which the run's evaluation memo answers
// once per instance location (evaluation_memo.h).

#include "validator/compiler/reference.h"

#include "support/panic.h"
#include "validator/undecided.h"

namespace varnitel {

namespace {

class ReferenceValidator final : public Validate {
 public:
  ReferenceValidator(const SchemaNode* node, PendingCell* cell, Location evaluation_location,
                     Location keyword_location, Location target_location)
      : node_(node),
        cell_(cell),
        evaluation_location_(std::move(evaluation_location)),
        keyword_location_(std::move(keyword_location)),
        target_location_(std::move(target_location)) {}

  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    LazyEvaluationPath frame(evaluation_location_, target_location_, evaluation_path);
    Guard guard(*this, instance, context);
    if (guard.cycle) return {};
    return guard.target->iter_errors(instance, instance_path, &frame, context);
  }
  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (cell_ == nullptr) return node_->is_valid(instance, context);
    Guard guard(*this, instance, context);
    if (guard.cycle) return true;
    return guard.target->is_valid(instance, context);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    LazyEvaluationPath frame(evaluation_location_, target_location_, evaluation_path);
    Guard guard(*this, instance, context);
    if (guard.cycle) return nullptr;
    return guard.target->validate(instance, instance_path, &frame, context);
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    LazyEvaluationPath frame(evaluation_location_, target_location_, evaluation_path);
    Guard guard(*this, instance, context);
    if (guard.cycle) return ApplyResult::valid_result();
    return guard.target->apply(instance, instance_path, &frame, context);
  }
  const Location* target_location() const noexcept override { return &target_location_; }
  const Location& location() const noexcept override { return keyword_location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    Decision valid;
    UndecidedParts parts(context);
    {
      Guard guard(*this, instance, context);
      // A repeated (target, instance) pair has come back to where it
      // started: it counts as valid and reports nothing, not even here.
      if (guard.cycle) return parts.settle(Decision::Holds);
      valid = parts.part(guard.target->trace(instance, instance_path, callback, context));
    }
    report_decision(callback, instance_path, keyword_location_, valid);
    if (!target_location_.empty()) report_decision(callback, instance_path, target_location_, valid);
    return parts.settle(valid);
  }

 private:
  // The target of one evaluation: the node, or the pending cell's node with
  // the (cell, instance) pair on the reference stack for the duration.
  struct Guard {
    Guard(const ReferenceValidator& self, const Json& instance, ValidationContext& context) : context_(context) {
      if (self.cell_ == nullptr) {
        target = self.node_;
        return;
      }
      ValidationContext::Pair pair{self.cell_, &instance};
      if (context.on_reference_stack(pair)) {
        cycle = true;
        return;
      }
      if (self.cell_->node == nullptr) panic("pending node accessed before initialization");
      context.push_reference(pair);
      pushed_ = true;
      target = self.cell_->node;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (pushed_) context_.pop_reference();
    }

    const SchemaNode* target = nullptr;
    bool cycle = false;

   private:
    ValidationContext& context_;
    bool pushed_ = false;
  };

  const SchemaNode* node_;
  PendingCell* cell_;
  Location evaluation_location_;
  Location keyword_location_;
  Location target_location_;
};

}  // namespace

std::unique_ptr<Validate> new_reference_validator(const SchemaNode* node, PendingCell* cell,
                                                  Location evaluation_location, Location keyword_location,
                                                  Location target_location) {
  return std::make_unique<ReferenceValidator>(node, cell, std::move(evaluation_location),
                                              std::move(keyword_location), std::move(target_location));
}

}  // namespace varnitel

// "not": the subschema does not hold. Under trace it reports twice at its
// location: the subschema's outcome, then the opposite (its own). An
// undecided subschema leaves "not" undecided (undecided.h).

#include "validator/keywords/keywords.h"
#include "validator/node.h"
#include "validator/undecided.h"

namespace varnitel {

namespace {

// Inverts the verdict of one compiled subschema. Compiling builds the child under the "not"
// segment and hands the validator a raw pointer to it, which the validator does not own. is_valid
// and trace run the child inside decide, flip the decision with negation and let settle turn it
// into the returned bool, all on the same context. validate needs just the child's plain verdict,
// since a child that holds is itself the error.
class NotValidator final : public Validate {
 public:
  NotValidator(Json value, const SchemaNode* schema) : value_(std::move(value)), schema_(schema) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    return settle(context, negation(decide(context, [&] { return schema_->is_valid(instance, context); })));
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!schema_->is_valid(instance, context)) return nullptr;
    return keyword_error(ValidationErrorKind::Not, value_, instance, instance_path, evaluation_path,
                         schema_->location());
  }
  const Location& location() const noexcept override { return schema_->location(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    // The child's own events reach the callback first, then the two reports below. For a child
    // that holds, they read "holds" and then its negation.
    Decision holds = decide(context, [&] { return schema_->trace(instance, instance_path, callback, context); });
    report_decision(callback, instance_path, schema_->location(), holds);
    report_decision(callback, instance_path, schema_->location(), negation(holds));
    return settle(context, negation(holds));
  }

 private:
  Json value_;  // for the error's message
  const SchemaNode* schema_;
};

}  // namespace

CompileResult compile_not(const CompileContext& context, const Json&, const Json& value) {
  auto schema = compile_child(context.at_segment("not"), value);
  if (!schema) return std::unexpected(std::move(schema.error()));
  return std::make_unique<NotValidator>(value, *schema);
}

}  // namespace varnitel

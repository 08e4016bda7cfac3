// "oneOf": exactly one subschema holds. With undecided branches it holds
// when one branch holds for sure and no other might, fails when two do or
// none might, and is undecided otherwise (undecided.h).

#include "validator/keywords/combinators/one_of.h"

#include "validator/keywords/combinators/combinators.h"
#include "validator/keywords/subschemas.h"
#include "validator/undecided.h"

namespace varnitel {

namespace {

// Counts how many branches accept an instance and passes it when the count is one. compile_one_of
// picks the form: a one-element array gets SingleOneOfValidator, which hands the question to its
// branch, and other values go through compile_one_of_list to OneOfValidator. There, is_valid and
// trace fold branch decisions into a HoldingCount, while validate and apply look for the first and
// second passing branch with first_valid. Both validators point to compiled nodes they do not own.
class OneOfValidator final : public Validate {
 public:
  OneOfValidator(std::vector<const SchemaNode*> schemas, Location location)
      : schemas_(std::move(schemas)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    UndecidedParts parts(context);
    HoldingCount count;
    for (const SchemaNode* schema : schemas_) {
      count.fold(parts.part(schema->is_valid(instance, context)));
      // Two sure holders settle the answer, since later branches can only add to the count. With
      // branches pass, fail, pass, fail the loop ends at the third.
      if (count.holding > 1) break;
    }
    return parts.settle(count.within(1, 1));
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    std::size_t first = first_valid(instance, context, 0);
    // The schema count doubles as "not found", so an empty list also lands here, with first and
    // size both 0.
    bool none = first == schemas_.size();
    // The none test must come first: it keeps the second search from starting beyond the end. When
    // first is the last branch, first + 1 equals the size and the search finds nothing, which
    // means exactly one match.
    if (!none && first_valid(instance, context, first + 1) == schemas_.size()) return nullptr;
    // Built for both failures, over the full branch list, and only after the instance is known to
    // fail, so a passing instance does not pay for it.
    BranchErrors branches = branch_errors(schemas_, instance, instance_path, evaluation_path, context);
    EvaluationPath path = EvaluationPath::from_lazy(evaluation_path, location_);
    if (none)
      return one_of_not_valid_error(location_, std::move(path), instance_path.to_location(), instance,
                                    std::move(branches));
    return one_of_multiple_valid_error(location_, std::move(path), instance_path.to_location(), instance,
                                       std::move(branches));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    // An empty list has no branch to show: its error says why.
    if (schemas_.empty()) return Validate::apply(instance, instance_path, evaluation_path, context);
    std::size_t first = first_valid(instance, context, 0);
    ApplyResult result;
    if (first == schemas_.size()) {
      result.valid = false;
      // No branch passed, so each one's unit is shown to explain its own failure.
      for (const SchemaNode* schema : schemas_)
        result.children.push_back(schema->apply_unit(instance, instance_path, evaluation_path, context));
      return result;
    }
    std::size_t second = first_valid(instance, context, first + 1);
    if (second == schemas_.size()) {
      OutputUnit unit = schemas_[first]->apply_unit(instance, instance_path, evaluation_path, context);
      // The verdict is read before the unit is moved into the children.
      result.valid = unit.valid;
      result.children.push_back(std::move(unit));
      return result;
    }
    // Branches before first are known to fail and are left out. With fail, pass, fail, pass, pass,
    // first is 1 and second is 3: units come from 1, 3 and 4, and branch 4 is the one beyond
    // second that has to be checked here.
    for (std::size_t i = first; i < schemas_.size(); ++i) {
      if (i != first && i != second && !schemas_[i]->is_valid(instance, context)) continue;
      OutputUnit unit = schemas_[i]->apply_unit(instance, instance_path, evaluation_path, context);
      if (unit.valid) result.children.push_back(std::move(unit));
    }
    result.valid = false;
    result.errors.push_back(ErrorDescription{"oneOf", "more than one subschema succeeded"});
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    UndecidedParts parts(context);
    HoldingCount count;
    // Unlike is_valid, this loop does not stop at a second holder, so each branch gets its events
    // and its report even once the outcome is settled.
    for (const SchemaNode* schema : schemas_) {
      Decision holds = parts.part(schema->trace(instance, instance_path, callback, context));
      report_decision(callback, instance_path, schema->location(), holds);
      count.fold(holds);
    }
    report_decision(callback, instance_path, location_, count.within(1, 1));
    return parts.settle(count.within(1, 1));
  }

 private:
  // Index of the first branch at or after `from` that accepts the instance, or schemas_.size()
  // when there is none. A `from` equal to the size is allowed and gives that same result.
  std::size_t first_valid(const Json& instance, ValidationContext& context, std::size_t from) const {
    for (std::size_t i = from; i < schemas_.size(); ++i)
      if (schemas_[i]->is_valid(instance, context)) return i;
    return schemas_.size();
  }

  std::vector<const SchemaNode*> schemas_;
  Location location_;
};

// With a single branch, "exactly one holds" is the same as "the branch holds", so no counting is
// needed and the branch's verdict is returned as it is. Errors and the final trace report still
// use the location of "oneOf", not the branch's.
class SingleOneOfValidator final : public Validate {
 public:
  SingleOneOfValidator(const SchemaNode* schema, Location location) : schema_(schema), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    return schema_->is_valid(instance, context);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (schema_->is_valid(instance, context)) return nullptr;
    return one_of_not_valid_error(location_, EvaluationPath::from_lazy(evaluation_path, location_),
                                  instance_path.to_location(), instance,
                                  branch_errors({schema_}, instance, instance_path, evaluation_path, context));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    OutputUnit unit = schema_->apply_unit(instance, instance_path, evaluation_path, context);
    result.valid = unit.valid;
    result.children.push_back(std::move(unit));
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    UndecidedParts parts(context);
    Decision valid = parts.part(schema_->trace(instance, instance_path, callback, context));
    // One decision is reported twice, at the branch and then at the keyword, matching the order of
    // the list form.
    report_decision(callback, instance_path, schema_->location(), valid);
    report_decision(callback, instance_path, location_, valid);
    return parts.settle(valid);
  }

 private:
  const SchemaNode* schema_;
  Location location_;
};

}  // namespace

CompileResult compile_one_of_list(const CompileContext& context, const Json& value) {
  auto schemas = compile_subschema_list(context, "oneOf", value);
  if (!schemas) return std::unexpected(std::move(schemas.error()));
  return std::make_unique<OneOfValidator>(std::move(*schemas), context.location().join("oneOf"));
}

CompileResult compile_one_of(const CompileContext& context, const Json&, const Json& value) {
  // The array test guards size(). A value that is not an array goes to the list compiler too,
  // which produces the type error.
  if (!value.is_array() || value.size() != 1) return compile_one_of_list(context, value);
  // The child is compiled at oneOf/0, index included, so its location is the same as it would be
  // in a longer list.
  auto schema = compile_child(context.at_segment("oneOf").at_index(0), value.items()[0]);
  if (!schema) return std::unexpected(std::move(schema.error()));
  return std::make_unique<SingleOneOfValidator>(*schema, context.location().join("oneOf"));
}

}  // namespace varnitel

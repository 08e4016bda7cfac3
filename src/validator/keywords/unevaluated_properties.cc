// "unevaluatedProperties" (Draft 2019-09 on): its subschema applies to the
// members that no other keyword of the schema, nor of a subschema applying
// in place, evaluated (property_evaluation.h decides which). Under trace
// only the subschema reports per member (at the member's location), then
// the keyword for the object; "unevaluatedProperties": true is inert.

#include "validator/compiler/state.h"
#include "validator/keywords/keywords.h"
#include "validator/keywords/property_evaluation.h"

namespace varnitel {

namespace {

class UnevaluatedPropertiesValidator final : public Validate {
 public:
  UnevaluatedPropertiesValidator(PropertyArena arena, const PropertyValidators* validators, Location location)
      : arena_(std::move(arena)), validators_(validators), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    EvaluatedFlags evaluated = collect(instance, context, true, true);
    if (evaluated.all()) return true;
    const SchemaNode* schema = validators_->unevaluated;
    auto members = instance.members();
    for (std::size_t m = 0; m < members.size(); ++m)
      if (!evaluated.test(m) && (schema == nullptr || !schema->is_valid(members[m].value, context))) return false;
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_object()) return nullptr;
    EvaluatedFlags evaluated = collect(instance, context, true, true);
    if (evaluated.all()) return nullptr;
    const SchemaNode* schema = validators_->unevaluated;
    std::vector<std::string> unexpected;
    auto members = instance.members();
    for (std::size_t m = 0; m < members.size(); ++m)
      if (!evaluated.test(m) && (schema == nullptr || !schema->is_valid(members[m].value, context)))
        unexpected.emplace_back(members[m].name());
    if (unexpected.empty()) return nullptr;
    return error(std::move(unexpected), instance, instance_path, evaluation_path);
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    if (!instance.is_object()) return result;
    EvaluatedFlags evaluated = collect(instance, context, true, false);
    const SchemaNode* schema = validators_->unevaluated;
    std::vector<std::string> unexpected;
    auto members = instance.members();
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (evaluated.test(m)) continue;
      if (schema == nullptr) {
        unexpected.emplace_back(members[m].name());
        continue;
      }
      OutputUnit unit =
          schema->apply_unit(members[m].value, instance_path.push(members[m].name()), evaluation_path, context);
      if (!unit.valid) unexpected.emplace_back(members[m].name());
      result.children.push_back(std::move(unit));
    }
    if (!unexpected.empty()) {
      result.valid = false;
      result.errors.push_back(describe_error(*error(std::move(unexpected), instance, instance_path, evaluation_path)));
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
    EvaluatedFlags evaluated = collect(instance, context, false, false);
    const SchemaNode* schema = validators_->unevaluated;
    bool valid = true;
    auto members = instance.members();
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (evaluated.test(m)) continue;
      valid = schema != nullptr &&
              schema->trace(members[m].value, instance_path.push(members[m].name()), callback, context) && valid;
    }
    report_outcome(callback, instance_path, location_, valid);
    return valid;
  }

 private:
  // The top-level walk; a guarded one flags nothing when this record is
  // already being walked for this object (a cycle through references).
  EvaluatedFlags collect(const Json& object, ValidationContext& context, bool guarded,
                         bool include_unevaluated) const {
    EvaluatedFlags evaluated(object.size());
    auto walk = [&] { collect_evaluated_properties(*validators_, object, evaluated, context, include_unevaluated); };
    if (guarded)
      guarded_walk(context, validators_, object, walk);
    else
      walk();
    return evaluated;
  }
  ErrorPtr error(std::vector<std::string> unexpected, const Json& instance, const LazyLocation& instance_path,
                 const LazyEvaluationPath* evaluation_path) const {
    return keyword_error(ValidationErrorKind::UnevaluatedProperties, std::move(unexpected), instance, instance_path,
                         evaluation_path, location_);
  }

  PropertyArena arena_;  // owns the records and cells validators_ reaches
  const PropertyValidators* validators_;
  Location location_;
};

}  // namespace

CompileResult compile_unevaluated_properties(const CompileContext& context, const Json& schema, const Json& value) {
  if (value.is_true()) return no_validator();
  PropertyArena arena;
  auto validators = build_property_validators(context, schema, arena);
  if (!validators) {
    // Nothing of a failed build may stay reachable from the build's tables.
    std::erase_if(context.state().property_cells, [&](const auto& entry) {
      for (const auto& cell : arena.cells)
        if (cell.get() == entry.second) return true;
      return false;
    });
    return std::unexpected(to_owned_error(std::move(validators.error())));
  }
  return std::make_unique<UnevaluatedPropertiesValidator>(std::move(arena), *validators,
                                                          context.location().join("unevaluatedProperties"));
}

}  // namespace varnitel

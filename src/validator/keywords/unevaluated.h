#pragma once
// The validator of "unevaluatedItems" and "unevaluatedProperties", one
// template over the evaluation model (items_evaluation.h,
// property_evaluation.h): its subschema applies to the entries (items or
// members) that the model leaves unevaluated.
//
// is_valid and validate walk the record guarded (nothing counts as
// evaluated when this record is already being walked for this instance, a
// cycle through references) and count nested "unevaluated*" subschemas;
// apply and trace leave those to the check that follows, which accepts the
// same entries again, and trace walks unguarded. Under trace only the
// subschema reports per entry, at the entry's location, then the keyword.
// An entry only perhaps evaluated (a refused pattern might have matched it,
// or the subschema that evaluates it is undecided) is checked without
// events: should it fail, the keyword is undecided (undecided.h), since
// nobody can tell whether it applies; validate and apply pass it by. Yet
// when only refused "patternProperties" names might evaluate it (beside the
// keyword, or in a schema that must hold with it) and each of their
// subschemas fails it too, the schema object fails whichever way the names
// go: the keyword then answers false while its own outcome stays undecided.

#include <optional>  // std::optional
#include <string>    // std::string
#include <vector>    // std::vector

#include "validator/keywords/keywords.h"
#include "validator/node.h"

namespace varnitel {

template <class Model>
class UnevaluatedValidator final : public Validate {
 public:
  UnevaluatedValidator(typename Model::Arena arena, const typename Model::Record* record, Location location)
      : arena_(std::move(arena)), record_(record), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!Model::applies_to(instance)) return true;
    EvaluatedFlags flags = mark(instance, context, true, true);
    UndecidedParts parts(context);
    AllHold all;
    Unnamed unnamed;
    for (std::size_t i = 0; i < flags.size() && !flags.all(); ++i) {
      if (flags.certain(i)) continue;
      Decision accepted = parts.part(accepts(Model::value(instance, i), context));
      if (accepted == Decision::Fails && (!flags.test(i) || fails_beside_names(instance, i, unnamed, context, true)))
        return false;
      all.fold(flags.test(i) && accepted != Decision::Holds ? Decision::Undecided : accepted);
    }
    return parts.settle(all.result());
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!Model::applies_to(instance)) return nullptr;
    EvaluatedFlags flags = mark(instance, context, true, true);
    std::vector<std::string> unexpected;
    for (std::size_t i = 0; i < flags.size() && !flags.all(); ++i)
      if (!flags.test(i) && !accepts(Model::value(instance, i), context))
        unexpected.push_back(Model::listed(instance, i));
    if (unexpected.empty()) return nullptr;
    return error(std::move(unexpected), instance, instance_path, evaluation_path);
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    if (!Model::applies_to(instance)) return result;
    EvaluatedFlags flags = mark(instance, context, true, false);
    const SchemaNode* schema = record_->unevaluated;
    std::vector<std::string> unexpected;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags.test(i)) continue;
      if (schema == nullptr) {
        unexpected.push_back(Model::listed(instance, i));
        continue;
      }
      OutputUnit unit = schema->apply_unit(Model::value(instance, i), Model::push(instance_path, instance, i),
                                           evaluation_path, context);
      if (!unit.valid) unexpected.push_back(Model::listed(instance, i));
      result.children.push_back(std::move(unit));
    }
    if (!unexpected.empty()) {
      result.valid = false;
      result.errors.push_back(describe_error(*error(std::move(unexpected), instance, instance_path, evaluation_path)));
    }
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return Model::applies_to(instance); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!Model::applies_to(instance)) {
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
      return true;
    }
    EvaluatedFlags flags = mark(instance, context, false, false);
    const SchemaNode* schema = record_->unevaluated;
    UndecidedParts parts(context);
    AllHold all;
    Unnamed unnamed;
    bool object_fails = false;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags.certain(i)) continue;
      if (flags.test(i)) {
        Decision accepted = parts.part(accepts(Model::value(instance, i), context));
        if (accepted != Decision::Holds) all.fold(Decision::Undecided);
        object_fails = object_fails || (accepted == Decision::Fails &&
                                        fails_beside_names(instance, i, unnamed, context, false));
        continue;
      }
      // Without a subschema an entry fails and nothing is traced.
      all.fold(schema == nullptr ? Decision::Fails
                                 : parts.part(schema->trace(Model::value(instance, i),
                                                            Model::push(instance_path, instance, i), callback, context)));
    }
    report_decision(callback, instance_path, location_, all.result());
    return parts.settle(object_fails ? Decision::Fails : all.result());
  }

 private:
  // The walk without the refused names beside the keyword, made when first
  // asked.
  using Unnamed = std::optional<typename Model::Unnamed>;

  // Whether entry `i`, only perhaps evaluated and failed by the subschema,
  // fails the schema object whichever way the refused names go. `guarded`
  // as the first walk was (is_valid's, or trace's).
  bool fails_beside_names(const Json& instance, std::size_t i, Unnamed& unnamed, ValidationContext& context,
                          bool guarded) const {
    if constexpr (!Model::kRefusedNames) {
      return false;
    } else {
      if (!unnamed) {
        auto walk = [&] { unnamed = Model::walk_unnamed(*record_, instance, context, guarded); };
        if (guarded)
          guarded_walk(context, record_, instance, walk);
        else
          walk();
        if (!unnamed) return false;  // a cycle: nothing walked
      }
      return !unnamed->flags.test(i) && Model::refused_names_fail(*unnamed, Model::value(instance, i), context);
    }
  }

  EvaluatedFlags mark(const Json& instance, ValidationContext& context, bool guarded, bool include_unevaluated) const {
    EvaluatedFlags flags(instance.size());
    auto walk = [&] { Model::walk(*record_, instance, flags, context, include_unevaluated); };
    if (guarded)
      guarded_walk(context, record_, instance, walk);
    else
      walk();
    return flags;
  }
  bool accepts(const Json& entry, ValidationContext& context) const {
    return record_->unevaluated != nullptr && record_->unevaluated->is_valid(entry, context);
  }
  ErrorPtr error(std::vector<std::string> unexpected, const Json& instance, const LazyLocation& instance_path,
                 const LazyEvaluationPath* evaluation_path) const {
    return keyword_error(Model::kError, std::move(unexpected), instance, instance_path, evaluation_path, location_);
  }

  typename Model::Arena arena_;  // owns the records and cells record_ reaches
  const typename Model::Record* record_;
  Location location_;
};

/// The compile step: nothing for true; otherwise the record of the whole
/// schema object (which compiles the keyword's own subschema) and the
/// validator at <location>/<keyword>.
template <class Model>
CompileResult compile_unevaluated(const CompileContext& context, const Json& schema, const Json& value,
                                  std::string_view keyword) {
  if (value.is_true()) return no_validator();
  typename Model::Arena arena;
  auto record = Model::build(context, schema, arena);
  if (!record) {
    forget_cells<Model>(context.state(), arena);
    return std::unexpected(to_owned_error(std::move(record.error())));
  }
  return std::make_unique<UnevaluatedValidator<Model>>(std::move(arena), *record, context.location().join(keyword));
}

}  // namespace varnitel

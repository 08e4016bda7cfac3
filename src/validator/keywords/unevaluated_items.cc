// "unevaluatedItems" (Draft 2019-09 on): its subschema applies to the items
// that no other keyword of the schema, nor of a subschema applying in place,
// evaluated (items_evaluation.h decides which). Under trace only the
// subschema reports per item (at the item's location), then the keyword for
// the array; "unevaluatedItems": true is inert.

#include "json/writer.h"
#include "validator/compiler/state.h"
#include "validator/keywords/items_evaluation.h"
#include "validator/keywords/keywords.h"

namespace varnitel {

namespace {

class UnevaluatedItemsValidator final : public Validate {
 public:
  UnevaluatedItemsValidator(ItemsArena arena, const ItemsValidators* items, Location location)
      : arena_(std::move(arena)), items_(items), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_array()) return true;
    EvaluatedFlags flags = mark(instance, context, true, true);
    const SchemaNode* schema = items_->unevaluated;
    if (schema == nullptr) return flags.all();
    auto items = instance.items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!flags.test(i) && !schema->is_valid(items[i], context)) return false;
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_array()) return nullptr;
    EvaluatedFlags flags = mark(instance, context, true, true);
    const SchemaNode* schema = items_->unevaluated;
    std::vector<std::string> unexpected;
    auto items = instance.items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!flags.test(i) && (schema == nullptr || !schema->is_valid(items[i], context)))
        unexpected.push_back(to_json(items[i]));
    if (unexpected.empty()) return nullptr;
    return error(std::move(unexpected), instance, instance_path, evaluation_path);
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    if (!instance.is_array()) return result;
    EvaluatedFlags flags = mark(instance, context, true, false);
    const SchemaNode* schema = items_->unevaluated;
    std::vector<std::string> unexpected;
    auto items = instance.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (flags.test(i)) continue;
      if (schema == nullptr) {
        unexpected.push_back(to_json(items[i]));
        continue;
      }
      OutputUnit unit = schema->apply_unit(items[i], instance_path.push(i), evaluation_path, context);
      if (!unit.valid) unexpected.push_back(to_json(items[i]));
      result.children.push_back(std::move(unit));
    }
    if (!unexpected.empty()) {
      result.valid = false;
      result.errors.push_back(describe_error(*error(std::move(unexpected), instance, instance_path, evaluation_path)));
    }
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_array(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    if (!instance.is_array()) {
      report_event(callback, instance_path, location_, TraceOutcome::NotApplicable);
      return true;
    }
    EvaluatedFlags flags = mark(instance, context, false, false);
    const SchemaNode* schema = items_->unevaluated;
    bool valid = true;
    auto items = instance.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (flags.test(i)) continue;
      valid = schema != nullptr && schema->trace(items[i], instance_path.push(i), callback, context) && valid;
    }
    report_outcome(callback, instance_path, location_, valid);
    return valid;
  }

 private:
  // The top-level walk; a guarded one marks nothing when this record is
  // already being walked for this array (a cycle through references).
  EvaluatedFlags mark(const Json& array, ValidationContext& context, bool guarded, bool include_unevaluated) const {
    EvaluatedFlags flags(array.size());
    if (guarded)
      guarded_walk(context, items_, array,
                   [&] { mark_evaluated_items(*items_, array, flags, context, include_unevaluated); });
    else
      mark_evaluated_items(*items_, array, flags, context, include_unevaluated);
    return flags;
  }
  ErrorPtr error(std::vector<std::string> unexpected, const Json& instance, const LazyLocation& instance_path,
                 const LazyEvaluationPath* evaluation_path) const {
    return keyword_error(ValidationErrorKind::UnevaluatedItems, std::move(unexpected), instance, instance_path,
                         evaluation_path, location_);
  }

  ItemsArena arena_;  // owns the records and cells items_ reaches
  const ItemsValidators* items_;
  Location location_;
};

}  // namespace

CompileResult compile_unevaluated_items(const CompileContext& context, const Json& schema, const Json& value) {
  if (value.is_true()) return no_validator();
  ItemsArena arena;
  auto items = build_items_validators(context, schema, arena);
  if (!items) {
    // Nothing of a failed build may stay reachable from the build's tables.
    std::erase_if(context.state().item_cells, [&](const auto& entry) {
      for (const auto& cell : arena.cells)
        if (cell.get() == entry.second) return true;
      return false;
    });
    return std::unexpected(to_owned_error(std::move(items.error())));
  }
  return std::make_unique<UnevaluatedItemsValidator>(std::move(arena), *items,
                                                     context.location().join("unevaluatedItems"));
}

}  // namespace varnitel

// "prefixItems": item i against subschema i, for the positions both the
// array and the list have. Under trace each position reports after its
// subschema's own events, at the subschema's location for the array's
// instance location, and the keyword reports last.

#include "validator/keywords/keywords.h"
#include "validator/keywords/subschemas.h"

namespace varnitel {

namespace {

// Checks array items by position against a list of compiled subschemas, which it points to but
// does not free. Every entry point takes its loop bound from evaluated(), so items[i] and
// schemas_[i] are both in range, and a value that is not an array passes. is_valid and validate
// stop at the first failing position, while iter_errors, apply and trace visit every position in
// the bound.
class PrefixItemsValidator final : public Validate {
 public:
  PrefixItemsValidator(std::vector<const SchemaNode*> schemas, Location location)
      : schemas_(std::move(schemas)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_array()) return true;
    auto items = instance.items();
    for (std::size_t i = 0, n = evaluated(instance); i < n; ++i)
      if (!schemas_[i]->is_valid(items[i], context)) return false;
    return true;
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    if (!instance.is_array()) return nullptr;
    auto items = instance.items();
    // Positions run in ascending order, so the error returned is that of the lowest failing index,
    // with that index pushed onto the instance path.
    for (std::size_t i = 0, n = evaluated(instance); i < n; ++i)
      if (ErrorPtr error = schemas_[i]->validate(items[i], instance_path.push(i), evaluation_path, context))
        return error;
    return nullptr;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    if (!instance.is_array()) return {};
    ErrorList errors;
    auto items = instance.items();
    // A failing position does not end the loop: errors from all positions are gathered in index
    // order before the iterator is made.
    for (std::size_t i = 0, n = evaluated(instance); i < n; ++i)
      collect_errors(errors, schemas_[i]->iter_errors(items[i], instance_path.push(i), evaluation_path, context));
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    // An empty array leaves here without an annotation; further down, n and items.size() would
    // both be 0 and it would be annotated true.
    if (!instance.is_array() || instance.empty()) return result;
    auto items = instance.items();
    // With 2 subschemas and 3 items n is 2, so the annotation is the index 1; with 3 subschemas
    // and 2 items n is 2 as well, but equals the item count, so the annotation is true.
    std::size_t n = evaluated(instance);
    for (std::size_t i = 0; i < n; ++i) {
      OutputUnit unit = schemas_[i]->apply_unit(items[i], instance_path.push(i), evaluation_path, context);
      if (!unit.valid) result.valid = false;
      result.children.push_back(std::move(unit));
    }
    // true when every item was evaluated, else the last index evaluated (0
    // for an empty list).
    result.annotations = n == items.size() ? Json::boolean(true) : Json::number(std::uint64_t{n == 0 ? 0 : n - 1});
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
    auto items = instance.items();
    bool valid = true;
    for (std::size_t i = 0, n = evaluated(instance); i < n; ++i) {
      // The subschema is traced before its result is folded into valid; tracing inside the &&
      // below would drop the events of every position after the first failure.
      bool holds = schemas_[i]->trace(items[i], instance_path.push(i), callback, context);
      report_outcome(callback, instance_path, schemas_[i]->location(), holds);
      valid = valid && holds;
    }
    report_outcome(callback, instance_path, location_, valid);
    return valid;
  }

 private:
  // The shorter of the two lengths: 3 subschemas against 5 items give 3, and items 3 and 4 are
  // left unchecked here.
  std::size_t evaluated(const Json& array) const noexcept { return std::min(array.size(), schemas_.size()); }

  std::vector<const SchemaNode*> schemas_;  // schema i at prefixItems/i
  Location location_;
};

}  // namespace

CompileResult compile_prefix_items(const CompileContext& context, const Json&, const Json& value) {
  auto schemas = compile_subschema_list(context, "prefixItems", value);
  if (!schemas) return std::unexpected(std::move(schemas.error()));
  return std::make_unique<PrefixItemsValidator>(std::move(*schemas), context.location().join("prefixItems"));
}

}  // namespace varnitel

// The dependency validator: the entries whose name the object has are
// active, and each active entry's node is evaluated against the whole
// object at the object's own instance location.

#include "validator/keywords/object/dependents.h"
#include "validator/undecided.h"

#include "validator/keywords/object/member_walk.h"

namespace varnitel {

namespace {

// Runs one merge walk in each evaluation mode and lets the callback's answer decide how far it
// goes. is_valid and validate stop at the first active entry that fails, while iter_errors, apply
// and trace answer true throughout and so reach each active entry. An instance that is not an
// object skips the walk and passes. The entries hold plain node pointers that this class does not
// free, so the nodes must outlive it.
class DependentsValidator final : public Validate {
 public:
  DependentsValidator(std::vector<DependentEntry> entries, Location location)
      : entries_(std::move(entries)), location_(std::move(location)) {}

  bool is_valid(const Json& instance, ValidationContext& context) const override {
    if (!instance.is_object()) return true;
    return walk(instance, [&](const DependentEntry& entry) { return entry.node->is_valid(instance, context); });
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ErrorPtr first;
    if (instance.is_object())
      walk(instance, [&](const DependentEntry& entry) {
        // A null result means the entry passed, so the walk goes on; the first error ends it,
        // which keeps a later entry from overwriting `first`.
        first = entry.node->validate(instance, instance_path, evaluation_path, context);
        return first == nullptr;
      });
    return first;
  }
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const override {
    ErrorList errors;
    if (instance.is_object())
      walk(instance, [&](const DependentEntry& entry) {
        collect_errors(errors, entry.node->iter_errors(instance, instance_path, evaluation_path, context));
        return true;
      });
    return ErrorIterator(std::move(errors));
  }
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path, const LazyEvaluationPath* evaluation_path,
                    ValidationContext& context) const override {
    ApplyResult result;
    if (instance.is_object())
      walk(instance, [&](const DependentEntry& entry) {
        OutputUnit unit = entry.node->apply_unit(instance, instance_path, evaluation_path, context);
        // The flag is only cleared here, so a later passing entry cannot undo an earlier failure.
        // Passing units are kept as children too.
        if (!unit.valid) result.valid = false;
        result.children.push_back(std::move(unit));
        return true;
      });
    return result;
  }
  const Location& location() const noexcept override { return location_; }
  bool applies_to(const Json& instance) const noexcept override { return instance.is_object(); }
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const override {
    bool active = false;
    UndecidedParts parts(context);
    bool valid = true;
    if (instance.is_object())
      walk(instance, [&](const DependentEntry& entry) {
        active = true;
        bool holds = entry.node->trace(instance, instance_path, callback, context);
        // Taken for each active entry, also when reports_node is false, because parts.all below
        // has to take name lists into account as well.
        Decision decision = parts.part(holds);
        // A name list's required check has already reported at this location, so a second event
        // here would be a duplicate.
        if (entry.reports_node) report_decision(callback, instance_path, entry.node->location(), decision);
        valid = valid && holds;
        return true;
      });
    report_event(callback, instance_path, location_,
                 !active ? TraceOutcome::NotApplicable : trace_outcome(parts.all(valid)));
    return parts.settle(parts.all(valid));
  }

 private:
  // Calls `visit(entry)` for each active entry in order until it answers
  // false.
  template <class Visit>
  bool walk(const Json& object, Visit&& visit) const {
    // Only the member's presence matters, not its value; an absent one answers true so the walk
    // moves on. With entries a and c and the object {"b":1,"c":2}, a meets b and is skipped, then
    // b is passed over and c is visited.
    return walk_sorted_names(
        object, entries_.size(), [this](std::size_t i) -> std::string_view { return entries_[i].name; },
        [&](std::size_t i, const Json* member) { return member == nullptr || visit(entries_[i]); });
  }

  std::vector<DependentEntry> entries_;
  Location location_;
};

}  // namespace

// Neither sorts nor checks the entries. Given c before a and an object with both, the walk would
// pass a while looking for c and then treat a as absent.
std::unique_ptr<Validate> new_dependents_validator(std::vector<DependentEntry> entries, Location location) {
  return std::make_unique<DependentsValidator>(std::move(entries), std::move(location));
}

}  // namespace varnitel

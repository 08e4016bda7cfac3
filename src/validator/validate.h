#pragma once
// The interface of every compiled keyword. A keyword validator is an
// immutable object built once by its compile function and owned by the
// schema node that holds it; its eight operations, in this order:
//
//   iter_errors   every error for the instance (default: validate's one)
//   is_valid      the verdict; may stop at the first failure
//   validate      the first error, or null
//   apply         structured output (default: the errors described)
//   target_location  a reference's target pointer; null for the others
//   location      the keyword location
//   applies_to    whether the instance is of a kind the keyword constrains
//   trace         the verdict, reporting every outcome to the callback
//
// The trace contract, which the coverage layer counts on:
//   1. the result equals is_valid's for the same instance;
//   2. nothing is skipped: every subschema that full evaluation reaches is
//      traced, even after the result is decided;
//   3. the keyword reports its own outcome at its own location: Passed or
//      Failed, or NotApplicable (result true) when applies_to is false;
//   4. events come synchronously, in evaluation order; a shared node that
//      evaluation reaches again for one instance location reports those
//      visits as a replay, later (trace.h, evaluation_memo.h).
// The default `trace` is that of a leaf keyword (one event).

#include "json/value.h"
#include "validator/apply.h"
#include "validator/context.h"
#include "validator/error/error.h"
#include "validator/error/error_iter.h"
#include "validator/location.h"
#include "validator/paths.h"
#include "validator/trace.h"

namespace varnitel {

class Validate {
 public:
  Validate() = default;
  Validate(const Validate&) = delete;  // owned by one node, never copied
  Validate& operator=(const Validate&) = delete;
  virtual ~Validate() = default;

  virtual ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                                    const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
    return ErrorIterator::once(validate(instance, instance_path, evaluation_path, context));
  }
  virtual bool is_valid(const Json& instance, ValidationContext& context) const = 0;
  virtual ErrorPtr validate(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const = 0;
  virtual ApplyResult apply(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
    return apply_from_errors(std::move(iter_errors(instance, instance_path, evaluation_path, context)).take_all());
  }
  virtual const Location* target_location() const noexcept { return nullptr; }
  virtual const Location& location() const noexcept = 0;
  virtual bool applies_to(const Json& instance) const noexcept { return true; }
  virtual bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                     ValidationContext& context) const {
    if (!applies_to(instance)) {
      report_event(callback, instance_path, location(), TraceOutcome::NotApplicable);
      return true;
    }
    bool valid = is_valid(instance, context);
    report_outcome(callback, instance_path, location(), valid);
    return valid;
  }
};

/// `applies_to` forms for keywords that constrain one kind.
inline bool is_object_instance(const Json& instance) noexcept { return instance.is_object(); }
inline bool is_array_instance(const Json& instance) noexcept { return instance.is_array(); }
inline bool is_string_instance(const Json& instance) noexcept { return instance.is_string(); }
inline bool is_number_instance(const Json& instance) noexcept { return instance.is_number(); }

}  // namespace varnitel

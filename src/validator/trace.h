#pragma once
// The trace operation's reports: one event per keyword outcome, delivered
// synchronously to the caller's callback in evaluation order. The coverage
// layer counts them per keyword location.
//
// An event may stand for several equal ones: a schema node that evaluation
// reaches again for the same instance location (through several references
// to it) reports its first evaluations as they happen and later ones as a
// replay of what they reported, one event per (keyword location, instance
// location, outcome) with the number of times it happened. Callbacks that
// count add `count`; the order of a replay's events is that of their first
// occurrence.

#include <cstdint>  // std::uint8_t, std::uint64_t

#include "validator/location.h"
#include "validator/paths.h"

namespace varnitel {

enum class TraceOutcome : std::uint8_t { Passed = 0, Failed = 1, NotApplicable = 2 };

/// Lent to the callback for the duration of the call only.
struct TraceEvent {
  const LazyLocation& instance_location;
  const Location& keyword_location;
  TraceOutcome outcome;
  /// How many times the event happened (saturating at the largest value).
  std::uint64_t count = 1;
};

class TraceCallback {
 public:
  virtual void report(const TraceEvent& event) = 0;

 protected:
  ~TraceCallback() = default;
};

inline void report_event(TraceCallback& callback, const LazyLocation& instance_location,
                         const Location& keyword_location, TraceOutcome outcome) {
  callback.report(TraceEvent{instance_location, keyword_location, outcome});
}

/// Passed or Failed.
inline void report_outcome(TraceCallback& callback, const LazyLocation& instance_location,
                           const Location& keyword_location, bool valid) {
  report_event(callback, instance_location, keyword_location, valid ? TraceOutcome::Passed : TraceOutcome::Failed);
}

}  // namespace varnitel

#pragma once
// The trace operation's reports: one event per keyword outcome, delivered
// synchronously to the caller's callback in evaluation order. The coverage
// layer counts them per keyword location.

#include <cstdint>  // std::uint8_t

#include "validator/location.h"
#include "validator/paths.h"

namespace varnitel {

enum class TraceOutcome : std::uint8_t { Passed = 0, Failed = 1, NotApplicable = 2 };

/// Lent to the callback for the duration of the call only.
struct TraceEvent {
  const LazyLocation& instance_location;
  const Location& keyword_location;
  TraceOutcome outcome;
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

#pragma once
// The trace callback that counts a validator's trace events in a keyword
// coverage map (lumvex/trace.cc). `trace_value` (lumvex/coverage.h) is its
// usual driver; tests feed it events directly.

#include <cstdint>      // std::uint64_t
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "json/value.h"
#include "lumvex/map.h"
#include "validator/trace.h"

namespace varnitel {

/// Counts events in `map`: `schema` is the value the map was built from (the
/// root of every keyword location), `instance` the root of every instance
/// location, `timestamp` what newly covered entries get as first_covered.
/// All four are borrowed for the recorder's life.
class TraceRecorder final : public TraceCallback {
 public:
  TraceRecorder(KeywordCoverageMap& map, const Json& schema, const Json& instance, double timestamp)
      : map_(map), schema_(schema), instance_(instance), timestamp_(timestamp) {}
  TraceRecorder(const TraceRecorder&) = delete;  // borrows the map
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  void report(const TraceEvent& event) override;
  /// One outcome at the keyword location `location` (a map path), `times`
  /// times.
  void record_trace_event(const LazyLocation& instance_location, std::string_view location, TraceOutcome outcome,
                          std::uint64_t times = 1);

 private:
  void report_unseen(const TraceEvent& event);
  void count(KeywordEntry& entry, const LazyLocation& instance_location, std::string_view location,
             TraceOutcome outcome, std::uint64_t times);
  void record_enum_match(const LazyLocation& instance_location, std::string_view location,
                         const KeywordEntry& entry, std::uint64_t times);
  void record_type_match(const LazyLocation& instance_location, std::string_view location, std::uint64_t times);
  void mark_folded(std::string_view location, KeywordCoverageMap::RecordingCounts& counts);

  KeywordCoverageMap& map_;
  const Json& schema_;
  const Json& instance_;
  double timestamp_;
  std::string folded_path_;  // reused by every passing event
};

}  // namespace varnitel

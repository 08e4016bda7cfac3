#pragma once
// The trace callback that counts a validator's trace events in a keyword
// coverage map (lumvex/trace.cc). `trace_value` (lumvex/coverage.h) is its
// usual driver; tests feed it events directly.

#include <cstddef>      // std::size_t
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
  /// The recorder notes every entry it changes, as it was before
  /// (RecordingCounts::touched), so that `discard` can undo them all until
  /// it is gone: an evaluation that stops part way must not count what it
  /// reached.
  TraceRecorder(KeywordCoverageMap& map, const Json& schema, const Json& instance, double timestamp);
  TraceRecorder(const TraceRecorder&) = delete;  // borrows the map
  TraceRecorder& operator=(const TraceRecorder&) = delete;
  ~TraceRecorder() { forget_touched(); }

  void report(const TraceEvent& event) override;
  /// One outcome at the keyword location `location` (a map path), `times`
  /// times.
  void record_trace_event(const LazyLocation& instance_location, std::string_view location, TraceOutcome outcome,
                          std::uint64_t times = 1);

  /// Undoes every change this recorder made to the map; it counts nothing
  /// more.
  void discard();

 private:
  // Notes an entry before this recorder first changes it.
  void touch(KeywordEntry& entry) {
    if (entry.recorder_value != map_.recording->value) [[unlikely]]
      note(entry);
  }
  void note(KeywordEntry& entry);
  // Ends the notes: the changes stay, and the next recorder numbers its own.
  void forget_touched() noexcept;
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
  // The map's own counts as this recorder found them, for `discard`.
  std::size_t uncovered_before_ = 0;
  bool full_before_ = false;
  bool done_ = false;  // the notes are forgotten (or undone)
  std::string folded_path_;  // reused by every passing event
};

}  // namespace varnitel

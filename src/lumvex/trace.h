#pragma once
// The trace callback that counts a validator's trace events in a keyword
// coverage map (lumvex/trace.cc). `trace_value` (lumvex/coverage.h) is its
// usual driver; tests feed it events directly.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint64_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/value.h"
#include "lumvex/map.h"
#include "validator/pattern/engine.h"
#include "validator/trace.h"

namespace varnitel {

class Validator;          // validator/validator.h
class ValidationContext;  // validator/context.h

/// Counts events in `map`: `schema` is the value the map was built from (the
/// root of every keyword location), `instance` the root of every instance
/// location, `timestamp` what newly covered entries get as first_covered.
/// All four are borrowed for the recorder's life.
class TraceRecorder final : public TraceCallback {
 public:
  /// `noted`: every entry is noted before its first change from the start
  /// (RecordingCounts::touched), so `changes` can tell what the value
  /// changed.
  TraceRecorder(KeywordCoverageMap& map, const Json& schema, const Json& instance, double timestamp,
                bool noted = false);
  TraceRecorder(const TraceRecorder&) = delete;  // borrows the map
  TraceRecorder& operator=(const TraceRecorder&) = delete;
  ~TraceRecorder() {
    unwatch();
    forget_touched();
  }

  void report(const TraceEvent& event) override;
  /// One outcome at the keyword location `location` (a map path), `times`
  /// times.
  void record_trace_event(const LazyLocation& instance_location, std::string_view location, TraceOutcome outcome,
                          std::uint64_t times = 1);

  /// Watches the run that reports to it: once its evaluation memo wakes
  /// (only then can its work be stopped) or its pattern checks have spent a
  /// sixteenth of what `budget` had left (or one is stopped), the recorder
  /// notes each entry, as it was, before it first changes it
  /// (RecordingCounts::touched). Until the recorder is gone or `unwatch`.
  void watch(ValidationContext& context, BacktrackBudget& budget);
  void unwatch() noexcept;

  /// Undoes every change this recorder made to the map, when it has
  /// reported the trace of `instance` by `validator` under `watch`: a value
  /// evaluated only in part counts nothing. What came after the watch
  /// fired is restored from the notes; what came before is the same run
  /// again up to there, tallied and taken off, so a run that never stops
  /// pays for no notes. It counts nothing more.
  void discard(const Validator& validator);

  /// What a recorder made `noted` changed on each entry, when the same
  /// events would change the same again: none when the value reached
  /// folded keywords, which only their first pass marks.
  std::optional<std::vector<KeywordCoverageMap::RecordingCounts::Change>> changes() const;

 private:
  // Notes an entry before this recorder first changes it after the wake.
  void touch(KeywordEntry& entry) {
    if (journaling_ && entry.recorder_value != map_.recording->value) [[unlikely]]
      note(entry);
  }
  void note(KeywordEntry& entry);
  // Ends the notes: the changes stay, and the next recorder numbers its own.
  void forget_touched() noexcept;
  template <bool kNoted>
  [[gnu::always_inline]] void report_at(const TraceEvent& event);
  [[gnu::noinline]] void report_noted(const TraceEvent& event);
  void report_unseen(const TraceEvent& event);
  void count(KeywordEntry& entry, const LazyLocation& instance_location, std::string_view location,
             TraceOutcome outcome, std::uint64_t times);
  void record_items(const LazyLocation& instance_location, std::string_view location, const KeywordEntry& entry,
                    std::uint64_t times);
  void mark_folded(std::string_view location, KeywordCoverageMap::RecordingCounts& counts);

  KeywordCoverageMap& map_;
  const Json& schema_;
  const Json& instance_;
  double timestamp_;
  bool journaling_ = false;  // the watch fired, or the recorder was made noted: changes are noted
  bool noted_from_start_ = false;
  bool folded_reached_ = false;  // a passing event reached a schema's folded keywords
  // The watched budget, as it stood before the run, and where the watch
  // fires: what a second run needs to stop where the first began its notes.
  BacktrackBudget* watched_ = nullptr;
  BacktrackBudget budget_before_;
  std::uint64_t watch_at_ = 0;
  bool done_ = false;        // the notes are forgotten (or undone)
  // The map's own counts as this recorder found them, for `discard`.
  std::size_t uncovered_before_ = 0;
  bool full_before_ = false;
  // Folded keywords marked, and schemas whose note of them went, before the
  // wake: changes no event of a second run would show.
  std::vector<KeywordEntry*> marked_;
  std::vector<KeywordEntry*> unnoted_;
  std::string folded_path_;  // reused by every passing event
};

}  // namespace varnitel

#pragma once
// The coverage statistic: one pass over the operations map condensed into
// counters per dimension, with the moments at which things were first
// covered. Computed fresh for every caller (after its buffer flush) and
// never stored; it refers to nothing in the map.

#include <cstdint>  // std::uint64_t
#include <vector>   // std::vector

namespace varnitel {

struct OperationsMap;

struct TimelinePoint {
  double timestamp = 0.0;  // seconds since the Unix epoch
  std::uint64_t count = 0;
};

/// Ascending timestamps, one point per distinct timestamp, once finalized.
using Timeline = std::vector<TimelinePoint>;

struct SeenStatistic {
  Timeline timeline;
  std::uint64_t seen = 0;
  std::uint64_t total = 0;
};

/// Parameters and keywords: `positive` and `negative` count valid and
/// invalid outcomes seen, `full` and `partial` the covered state.
struct GradedStatistic {
  Timeline timeline;
  std::uint64_t positive = 0;
  std::uint64_t negative = 0;
  std::uint64_t partial = 0;
  std::uint64_t full = 0;
  std::uint64_t total = 0;
};

struct ResponseStatistic {
  Timeline timeline;
  std::uint64_t seen = 0;
  std::uint64_t total = 0;
  float elapsed_total_seconds = 0.0f;
};

struct ReachStatistic {
  std::uint64_t reached = 0;
  std::uint64_t violated = 0;
  std::uint64_t total = 0;
};

struct CoverageStatistic {
  SeenStatistic operations;
  GradedStatistic parameters;
  GradedStatistic keywords;
  SeenStatistic examples;
  ResponseStatistic responses;
  ReachStatistic response_keywords;
};

/// Reads the map; changes nothing.
CoverageStatistic compute_statistic(const OperationsMap& map);

/// Sorts by timestamp (IEEE 754 total order) and folds equal timestamps
/// into one point, adding counts with saturation: (2,1) (1,1) (2,1) becomes
/// (1,1) (2,2). Timestamps compare with ordinary equality, so a NaN folds
/// with nothing.
void finalize_timeline(Timeline& timeline);

}  // namespace varnitel

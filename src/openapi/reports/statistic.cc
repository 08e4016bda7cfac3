// One pass over every operation, parameter map and response body map. The
// counters need no allocation; only the timelines grow, one point per
// first-coverage moment, and are sorted and merged at the end.
// Tested by tests/cpp/reports/reports_statistic_test.cc.

#include "openapi/reports/statistic.h"

#include <algorithm>  // std::sort
#include <bit>        // std::bit_cast
#include <limits>     // std::numeric_limits

#include "openapi/reports/walk.h"

namespace varnitel {
namespace {

using reports::is_root_ref;
using reports::keyword_covered;

// A NaN counts as a moment: only an exact 0 means "never".
void add_point(Timeline& timeline, double timestamp) {
  if (timestamp != 0.0) timeline.push_back({timestamp, 1});
}

void add_parameter(CoverageStatistic& s, const Parameter& parameter) {
  s.parameters.total += 1;
  std::uint64_t keywords = 0;
  std::uint64_t covered = 0;
  bool root_valid = false;
  bool root_invalid = false;
  for (const auto& [path, entry] : parameter.keywords()) {
    switch (entry.kind) {
      case EntryKind::Keyword: {
        if (is_root_ref(path)) break;
        s.keywords.total += 1;
        keywords += 1;
        add_point(s.keywords.timeline, entry.first_covered);
        if (entry.valid > 0) s.keywords.positive += 1;
        if (entry.invalid > 0) s.keywords.negative += 1;
        if (keyword_covered(entry)) {
          s.keywords.full += 1;
          covered += 1;
        } else if (entry.valid > 0 || entry.invalid > 0) {
          s.keywords.partial += 1;
        }
        break;
      }
      case EntryKind::Example:
        s.examples.total += 1;
        if (entry.valid > 0) {
          s.examples.seen += 1;
          add_point(s.examples.timeline, entry.first_covered);
        }
        break;
      case EntryKind::Node:
        if (path.empty()) {
          root_valid = entry.valid > 0;
          root_invalid = entry.invalid > 0;
        }
        break;
      case EntryKind::Element:
      case EntryKind::Unsupported:
        break;
    }
  }
  if (root_valid) s.parameters.positive += 1;
  if (root_invalid) s.parameters.negative += 1;
  // Hit means traced here: a value that could not be decoded raises the hit
  // count but gives the schema nothing to judge.
  bool hit = reports::parameter_traced(parameter);
  if (covered == keywords) {
    add_point(s.parameters.timeline, reports::parameter_fully_covered_at(parameter));
    if (hit) s.parameters.full += 1;
  } else if (hit) {
    s.parameters.partial += 1;
  }
}

void add_response(CoverageStatistic& s, const ResponseEntry& response) {
  s.responses.total += 1;
  s.responses.elapsed_total_seconds += response.elapsed_sum;
  if (response.hits > 0) {
    s.responses.seen += 1;
    add_point(s.responses.timeline, response.first_seen);
  }
  for (const ContentEntry& content : response.content)
    for (const auto& [path, entry] : content.keywords) {
      if (entry.kind != EntryKind::Keyword || path.empty() || is_root_ref(path)) continue;
      s.response_keywords.total += 1;
      if (entry.valid > 0 || entry.invalid > 0) s.response_keywords.reached += 1;
      if (entry.invalid > 0) s.response_keywords.violated += 1;
    }
}

// Maps a double's bits to an unsigned key whose order is the IEEE 754
// total order: negative values reversed below the positive ones.
std::uint64_t total_order_key(double value) noexcept {
  auto bits = std::bit_cast<std::uint64_t>(value);
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  return (bits & kSign) != 0 ? ~bits : bits | kSign;
}

}  // namespace

CoverageStatistic compute_statistic(const OperationsMap& map) {
  CoverageStatistic s;
  reports::for_each_operation(map, [&](HttpMethod, std::string_view, const Operation& operation) {
    for (const Parameter& parameter : operation.parameters) add_parameter(s, parameter);
    for (const ResponseEntry& response : operation.responses) add_response(s, response);
    if (operation.has_default) add_response(s, operation.default_response);
    if (operation.hits > 0) {
      s.operations.seen += 1;
      add_point(s.operations.timeline, operation.first_hit);
    }
    s.operations.total += 1;
  });
  finalize_timeline(s.operations.timeline);
  finalize_timeline(s.parameters.timeline);
  finalize_timeline(s.keywords.timeline);
  finalize_timeline(s.examples.timeline);
  finalize_timeline(s.responses.timeline);
  return s;
}

void finalize_timeline(Timeline& timeline) {
  std::sort(timeline.begin(), timeline.end(), [](const TimelinePoint& a, const TimelinePoint& b) {
    return total_order_key(a.timestamp) < total_order_key(b.timestamp);
  });
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    if (kept > 0 && timeline[kept - 1].timestamp == timeline[i].timestamp) {
      std::uint64_t& count = timeline[kept - 1].count;
      count = timeline[i].count > kMax - count ? kMax : count + timeline[i].count;
    } else {
      timeline[kept++] = timeline[i];
    }
  }
  timeline.resize(kept);
}

}  // namespace varnitel

// Tested by tests/cpp/reports/reports_thresholds_test.cc.

#include "openapi/reports/thresholds.h"

#include <cstdint>  // std::uint64_t

#include "openapi/reports/statistic.h"

namespace varnitel {

std::vector<ThresholdFailure> check_thresholds(const CoverageStatistic& s, const CoverageThresholds& t) {
  struct Dimension {
    std::string_view name;
    // Refers to the caller's thresholds rather than copying them, which holds because the array
    // lives only during the call.
    const std::optional<double>& minimum;
    std::uint64_t covered;
    std::uint64_t total;
  };
  const Dimension dimensions[] = {
      {"operations", t.operations, s.operations.seen, s.operations.total},
      {"parameters", t.parameters, s.parameters.full, s.parameters.total},
      {"keywords", t.keywords, s.keywords.full, s.keywords.total},
      {"examples", t.examples, s.examples.seen, s.examples.total},
      {"responses", t.responses, s.responses.seen, s.responses.total},
      {"response_keywords", t.response_keywords, s.response_keywords.reached, s.response_keywords.total},
  };
  std::vector<ThresholdFailure> failures;
  for (const Dimension& d : dimensions) {
    // Skipping an empty dimension here also keeps the division below from being 0 by 0.
    if (!d.minimum || d.total == 0) continue;
    // Both counts are converted before dividing, since integer division would turn 1 of 2 into 0.
    double actual = static_cast<double>(d.covered) / static_cast<double>(d.total) * 100.0;
    // `d.name` views a string literal, so it stays valid after `dimensions` is gone.
    if (*d.minimum > actual) failures.push_back({d.name, actual, *d.minimum});
  }
  return failures;
}

}  // namespace varnitel

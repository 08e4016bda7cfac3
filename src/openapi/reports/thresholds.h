#pragma once
// Per-dimension minimum percentages over a statistic: the dimensions that
// fall short, so a test run can fail on too little coverage.

#include <optional>     // std::optional
#include <string_view>  // std::string_view
#include <vector>       // std::vector

namespace varnitel {

struct CoverageStatistic;

/// Minimums in percent; a dimension without one is not checked. No range
/// is enforced: above 100 fails every dimension with data, below 0 none.
struct CoverageThresholds {
  std::optional<double> operations;
  std::optional<double> parameters;
  std::optional<double> keywords;
  std::optional<double> examples;
  std::optional<double> responses;
  std::optional<double> response_keywords;
};

/// One dimension that fell short; the Python dict has these keys in this
/// order.
struct ThresholdFailure {
  std::string_view dimension;  // "operations", ..., "response_keywords"
  double actual = 0.0;
  double minimum = 0.0;
};

/// The failures in dimension order: operations (seen), parameters (full),
/// keywords (full), examples (seen), responses (seen), response_keywords
/// (reached). A dimension whose total is 0 is skipped; equal passes, and a
/// NaN minimum never fails.
///
///   parameters 1 full of 2, minimum 50.1 → {"parameters", 50.0, 50.1}
std::vector<ThresholdFailure> check_thresholds(const CoverageStatistic& statistic,
                                               const CoverageThresholds& thresholds);

}  // namespace varnitel

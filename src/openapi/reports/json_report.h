#pragma once
// The JSON coverage report: a header naming the JSON Schema of its own
// format, the moment it was made, a summary over all operations and every
// operation's report. `build_coverage_report` makes the record the binding
// turns into a dict; `write_json_report` writes the compact JSON text.

#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "openapi/reports/operation_report.h"
#include "openapi/reports/timestamp.h"

namespace varnitel {

struct CoverageSummary {
  CountCoverage operations;
  PartialCoverage parameters;
  PartialCoverage keywords;
  CountCoverage examples;
  CountCoverage responses;
  ReachCoverage response_keywords;
};

/// Fields in the order of the report's members. Borrows from the map.
struct CoverageReport {
  std::string_view schema;            // "$schema": kCoverageReportSchemaId
  std::string_view version;           // kCoverageReportVersion
  std::string_view varnitel_version;  // kVarnitelVersion
  std::optional<std::string_view> schema_location;  // the map's location
  std::string generated_at;           // format_utc_timestamp
  CoverageSummary summary;            // sums of the operations' figures
  std::vector<OperationReport> operations;
};

CoverageReport build_coverage_report(const OperationsMap& map, UtcInstant generated_at);
CoverageReport build_coverage_report(const OperationsMap& map);  // now
CoverageReport build_coverage_report(OperationsMap&&, UtcInstant) = delete;  // borrows its texts
CoverageReport build_coverage_report(OperationsMap&&) = delete;

/// Compact JSON, members in record order, optional members left out when
/// absent, "percent" always written (null without a percentage).
std::string write_json_report(const CoverageReport& report);
std::string write_json_report(const OperationsMap& map, UtcInstant generated_at);
std::string write_json_report(const OperationsMap& map);  // now

}  // namespace varnitel

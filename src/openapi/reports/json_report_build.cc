// The summary adds up the operations' own figures; percentages are taken
// from the sums, never averaged. Tested by tests/cpp/reports/reports_json_test.cc.

#include "openapi/reports/json_report.h"

#include "openapi/operations/operations_map.h"
#include "openapi/reports/version.h"

namespace varnitel {
namespace {

// Adds counts only and leaves `percent` alone, since shares with different totals cannot be added;
// `finish_coverage` derives it once the sums are complete.
void add(PartialCoverage& sum, const PartialCoverage& figure) {
  sum.covered += figure.covered;
  sum.partial += figure.partial;
  sum.total += figure.total;
}

void add(CountCoverage& sum, const CountCoverage& figure) {
  sum.covered += figure.covered;
  sum.total += figure.total;
}

void add(ReachCoverage& sum, const ReachCoverage& figure) {
  sum.reached += figure.reached;
  sum.violated += figure.violated;
  sum.total += figure.total;
}

}  // namespace

// Borrows texts from `map`, so the map must outlive the report and keep its strings unchanged. The
// operation reports come first because the summary is nothing but a sum over them.
CoverageReport build_coverage_report(const OperationsMap& map, UtcInstant generated_at) {
  CoverageReport report;
  report.schema = kCoverageReportSchemaId;
  report.version = kCoverageReportVersion;
  report.varnitel_version = kVarnitelVersion;
  if (map.location) report.schema_location = *map.location;
  report.generated_at = format_utc_timestamp(generated_at);
  report.operations = build_operation_reports(map);

  CoverageSummary& summary = report.summary;
  for (const OperationReport& operation : report.operations) {
    summary.operations.total += 1;
    // One hit is enough to cover an operation here, however few of its parameters or keywords were
    // covered.
    if (operation.hits > 0) summary.operations.covered += 1;
    add(summary.parameters, operation.coverage.parameters);
    add(summary.keywords, operation.coverage.keywords);
    add(summary.examples, operation.coverage.examples);
    add(summary.responses, operation.coverage.responses);
    add(summary.response_keywords, operation.coverage.response_keywords);
  }
  // Must run after the loop. Operations with 1 of 2 and 0 of 8 parameters covered sum to 1 of 10,
  // and the percentage is taken from that pair.
  finish_coverage(summary.operations);
  finish_coverage(summary.parameters);
  finish_coverage(summary.keywords);
  finish_coverage(summary.examples);
  finish_coverage(summary.responses);
  finish_coverage(summary.response_keywords);
  return report;
}

// Reads the clock once; the two-argument overload gives a repeatable result for a fixed instant.
CoverageReport build_coverage_report(const OperationsMap& map) { return build_coverage_report(map, utc_now()); }

}  // namespace varnitel

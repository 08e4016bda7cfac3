#pragma once
// The report records as plain Python values: dicts whose keys come in the
// order of the JSON report's members, with the same omissions, so a dict
// read from Python and the JSON text describe a report identically.
//
// A Python object that cannot be made (memory exhausted) ends the call with
// the panic exception; a failed insertion with the interpreter's own error.

#include <vector>  // std::vector

#include "binding/error.h"
#include "binding/ref.h"
#include "openapi/reports/gaps.h"
#include "openapi/reports/json_report.h"
#include "openapi/reports/operation_report.h"
#include "openapi/reports/statistic.h"
#include "openapi/reports/thresholds.h"

namespace varnitel::binding {

Result<Ref> operation_report_to_dict(const OperationReport& report);
Result<Ref> operation_reports_to_list(const std::vector<OperationReport>& reports);
Result<Ref> coverage_report_to_dict(const CoverageReport& report);

/// {"operations": ..., "parameters": ..., ..., "response_keywords": ...}
/// with the counters and timelines of each dimension.
Result<Ref> statistic_to_dict(const CoverageStatistic& statistic);

/// [{"dimension", "actual", "minimum"}, ...]
Result<Ref> threshold_failures_to_list(const std::vector<ThresholdFailure>& failures);

/// [{"kind", "method", "path", and the fields of the kind}, ...]
Result<Ref> coverage_gaps_to_list(const std::vector<CoverageGap>& gaps);

/// [{"method", "path", "location", "parameter", "schema_path", "state",
/// "satisfiability"}, ...]
Result<Ref> uncovered_keywords_to_list(const std::vector<UncoveredKeyword>& rows);

}  // namespace varnitel::binding

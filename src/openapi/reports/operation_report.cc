// One pass per keyword map builds the rows; the figures are summed as the
// rows are made. Tested by tests/cpp/reports/reports_operation_test.cc.

#include "openapi/reports/operation_report.h"

#include <algorithm>  // std::sort

#include "openapi/reports/walk.h"

namespace varnitel {
namespace {

using reports::is_root_ref;

// Gives the rows a fixed byte order by path, so the report does not depend on the order in which
// the keyword map is walked.
template <class Row>
void sort_by_schema_path(std::vector<Row>& rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.schema_path < b.schema_path; });
}

// Fills two levels in one pass: the row's own figures and the operation's sums in `coverage`.
// Percentages of the sums are left to `build_operation_report`, as more parameters may follow.
ParameterReport parameter_row(const Parameter& parameter, OperationCoverage& coverage) {
  ParameterReport row;
  row.location = parameter.location;
  row.is_media_type = parameter.location == ParameterLocation::Body;
  row.name = reports::parameter_report_name(parameter);
  row.hits = reports::parameter_hits(parameter);
  for (const auto& [path, entry] : parameter.keywords()) {
    switch (entry.kind) {
      case EntryKind::Keyword:
        // A root reference is left out of the totals as well as the rows, so it cannot lower the
        // coverage.
        if (is_root_ref(path)) break;
        row.coverage.total += 1;
        coverage.keywords.total += 1;
        // Covered keywords are only counted, with no row of their own; the list holds what still
        // needs attention. Partial and missed ones get a row, so 5 keywords with 3 covered give 2
        // rows.
        if (reports::keyword_covered(entry)) {
          row.coverage.covered += 1;
          coverage.keywords.covered += 1;
        } else if (entry.valid > 0 || entry.invalid > 0) {
          row.coverage.partial += 1;
          coverage.keywords.partial += 1;
          row.keywords.push_back({path, KeywordState::Partial, entry.valid, entry.invalid, std::nullopt});
        } else {
          // Never evaluated, so it carries no counts; it still weighs on the total counted above.
          row.keywords.push_back({path, KeywordState::Miss, std::nullopt, std::nullopt, std::nullopt});
        }
        break;
      // Examples go to the operation's sums only. One counts as covered once it was seen with a
      // valid outcome.
      case EntryKind::Example:
        coverage.examples.total += 1;
        if (entry.valid > 0) coverage.examples.covered += 1;
        break;
      case EntryKind::Unsupported:
        // Listed with its reason but not added to any total, so a keyword that cannot be traced
        // does not lower the percentage.
        row.keywords.push_back({path, KeywordState::Unsupported, std::nullopt, std::nullopt, entry.reason()});
        break;
      case EntryKind::Element:
      case EntryKind::Node:
        break;
    }
  }
  sort_by_schema_path(row.keywords);
  finish_coverage(row.coverage);
  coverage.parameters.total += 1;
  if (row.hits > 0) {
    // A parameter that was sent and has no countable keywords is covered, as 0 equals 0. One that
    // was never sent is neither covered nor partial and shows up in the total alone.
    if (row.coverage.covered == row.coverage.total)
      coverage.parameters.covered += 1;
    else
      coverage.parameters.partial += 1;
  }
  return row;
}

// Each keyword passes three stages, total, reached and violated, so violated <= reached <= total.
// Valid/invalid counts of 5/0, 2/1 and 0/0 give total 3, reached 2, violated 1 and a single row,
// the mixed one.
BodyReport body_row(const ContentEntry& content, ReachCoverage& sum) {
  BodyReport body;
  body.media_type = content.media_type.essence;
  body.hits = content.hits;
  for (const auto& [path, entry] : content.keywords) {
    if (entry.kind != EntryKind::Keyword || path.empty() || is_root_ref(path)) continue;
    body.coverage.total += 1;
    if (entry.valid == 0 && entry.invalid == 0) continue;
    body.coverage.reached += 1;
    // Keywords that only ever passed are counted as reached but get no row; the list is for
    // violations.
    if (entry.invalid == 0) continue;
    body.coverage.violated += 1;
    body.keywords.push_back({path, entry.valid > 0 ? BodyKeywordState::Mixed : BodyKeywordState::Violating,
                             entry.valid, entry.invalid});
  }
  sort_by_schema_path(body.keywords);
  finish_coverage(body.coverage);
  // Adds to the operation's sum across all bodies of all its responses, after this body's own
  // figures are complete.
  sum.reached += body.coverage.reached;
  sum.violated += body.coverage.violated;
  sum.total += body.coverage.total;
  return body;
}

std::optional<float> average_ms(float elapsed_sum, std::uint32_t hits) {
  // Without hits there is no average, and the division would give NaN.
  if (hits == 0) return std::nullopt;
  // The factor turns a sum in seconds into milliseconds: 0.5 over 2 hits gives 250.
  return elapsed_sum / static_cast<float>(hits) * 1000.0f;
}

// Takes the status as text so that numbered patterns and "default" share one path. Adds to the
// operation's `responses` and, through `body_row`, to its `response_keywords`.
ResponseReport response_row(std::string status, const ResponseEntry& response, OperationCoverage& coverage) {
  ResponseReport row{std::move(status), response.hits, average_ms(response.elapsed_sum, response.hits), {}};
  row.bodies.reserve(response.content.size());
  for (const ContentEntry& content : response.content)
    row.bodies.push_back(body_row(content, coverage.response_keywords));
  coverage.responses.total += 1;
  if (response.hits > 0) coverage.responses.covered += 1;
  return row;
}

}  // namespace

// Call this only after the last addition, because `percent` is not kept up to date. Partial
// keywords do not count towards the share, and for response bodies the share is of keywords
// reached, whether violated or not.
void finish_coverage(CountCoverage& f) noexcept { f.percent = reports::coverage_percent(f.covered, f.total); }
void finish_coverage(PartialCoverage& f) noexcept { f.percent = reports::coverage_percent(f.covered, f.total); }
void finish_coverage(ReachCoverage& f) noexcept { f.percent = reports::coverage_percent(f.reached, f.total); }

std::string_view warning_type_text(OperationWarning::Kind kind) noexcept {
  return kind == OperationWarning::Kind::Shadowed ? "shadowed" : "unroutable";
}

// These texts go into the JSON report as they are, so changing one changes the format for its
// readers. The switch has no default, which lets the compiler warn when a new state is not
// handled; the empty string is reached only for a value outside the enum.
std::string_view keyword_state_text(KeywordState state) noexcept {
  switch (state) {
    case KeywordState::Full: return "full";
    case KeywordState::Partial: return "partial";
    case KeywordState::Miss: return "miss";
    case KeywordState::Unsupported: return "unsupported";
  }
  return "";
}

std::string_view unsupported_reason_text(UnsupportedReason reason) noexcept {
  switch (reason) {
    case UnsupportedReason::InvalidPattern: return "invalid_pattern";
    case UnsupportedReason::UntraceableMediaType: return "untraceable_media_type";
    case UnsupportedReason::NotChecked: return "not_checked";
  }
  return "";
}

std::string_view body_keyword_state_text(BodyKeywordState state) noexcept {
  switch (state) {
    case BodyKeywordState::NotReached: return "not_reached";
    case BodyKeywordState::Conforming: return "conforming";
    case BodyKeywordState::Violating: return "violating";
    case BodyKeywordState::Mixed: return "mixed";
  }
  return "";
}

// Gathers the rows first, which add their counts to `report.coverage` as they are made, and
// derives the percentages at the end.
OperationReport build_operation_report(std::string_view method, std::string_view path, const Operation& operation,
                                       std::optional<UnroutableReason> unroutable) {
  OperationReport report;
  report.method = method;
  report.path = path;
  if (operation.operation_id) report.operation_id = *operation.operation_id;
  report.hits = operation.hits;
  OperationCoverage& coverage = report.coverage;

  report.parameters.reserve(operation.parameters.size());
  for (const Parameter& parameter : operation.parameters)
    report.parameters.push_back(parameter_row(parameter, coverage));

  report.responses.reserve(operation.responses.size() + (operation.has_default ? 1 : 0));
  for (const ResponseEntry& response : operation.responses)
    report.responses.push_back(response_row(reports::status_text(response.pattern), response, coverage));
  // The default response comes last, after those with a status pattern, and counts in the response
  // figures like any other.
  if (operation.has_default) report.responses.push_back(response_row("default", operation.default_response, coverage));

  report.unexpected_responses.reserve(operation.unexpected_responses.size());
  // Statuses the description does not list are reported with hits and average time, but have no
  // bodies and stay out of the coverage sums.
  for (const UnexpectedResponse& unexpected : operation.unexpected_responses)
    report.unexpected_responses.push_back({std::to_string(unexpected.status_code), unexpected.hits,
                                           average_ms(unexpected.elapsed_sum, unexpected.hits), {}});

  // A template that was reached is not reported as shadowed.
  if (operation.shadowed_by && operation.hits == 0)
    report.warnings.push_back({OperationWarning::Kind::Shadowed, *operation.shadowed_by, {}});
  // Independent of the shadowing check, so one operation can carry both warnings, shadowed first.
  if (unroutable) report.warnings.push_back({OperationWarning::Kind::Unroutable, {}, *unroutable});

  // The error set is ordered by bytes already.
  report.errors.assign(operation.errors.begin(), operation.errors.end());

  // Last step for the sums, after every parameter and response has been added.
  finish_coverage(coverage.parameters);
  finish_coverage(coverage.keywords);
  finish_coverage(coverage.examples);
  finish_coverage(coverage.responses);
  finish_coverage(coverage.response_keywords);
  return report;
}

std::vector<OperationReport> build_operation_reports(const OperationsMap& map) {
  std::vector<OperationReport> reports;
  for (const PathEntry& entry : map.paths) {
    // Looked up once for each path, as all methods of a path share the same reason.
    std::optional<UnroutableReason> unroutable;
    if (!map.unroutable.empty())
      if (auto found = map.unroutable.find(entry.text); found != map.unroutable.end()) unroutable = found->second;
    walk_path_item(entry.item, [&](HttpMethod method, const Operation& operation) {
      reports.push_back(build_operation_report(method_name(method), entry.text, operation, unroutable));
    });
  }
  return reports;
}

// Finds one operation without building the whole list. Gives nothing for an unknown path, an
// unknown method or a method the path does not define.
std::optional<OperationReport> find_operation_report(const OperationsMap& map, std::string_view method,
                                                     std::string_view path) {
  auto index = find_path_entry(map.paths, path);
  if (!index) return std::nullopt;
  HttpMethod code = parse_method(method);
  if (code == HttpMethod::None) return std::nullopt;
  const PathEntry& entry = map.paths[*index];
  const Operation* operation = find_operation_slot(entry.item, code);
  if (operation == nullptr) return std::nullopt;
  std::optional<UnroutableReason> unroutable;
  if (auto found = map.unroutable.find(entry.text); found != map.unroutable.end()) unroutable = found->second;
  // The report carries the method as the caller passed it, while `build_operation_reports` uses
  // `method_name`. The path comes from the map entry in both.
  return build_operation_report(method, entry.text, *operation, unroutable);
}

}  // namespace varnitel

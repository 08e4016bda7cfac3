// Every report of one map: the map is built from an API description
// (argument --file=PATH, default the OpenAI description of the shared test
// data), 10,000 interactions are recorded into it, spread over all its
// operations, and then the statistic, the gap lists, the operation reports,
// the JSON report's record and the JSON, Markdown and text reports are
// timed, next to the build of the map itself as the baseline.
// bench/reports.py prints the ratios, and times the same reports through
// Python against these.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cpp/bench_support.h"
#include "json/reader.h"
#include "openapi/build.h"
#include "openapi/recorders/core.h"
#include "openapi/reports/gaps.h"
#include "openapi/reports/json_report.h"
#include "openapi/reports/markdown_report.h"
#include "openapi/reports/statistic.h"
#include "openapi/reports/text_report.h"

namespace {

using namespace varnitel;
using bench::read_file;
using bench::record_traffic;

std::string g_path;
Json g_document;
RecorderState* g_state = nullptr;

void BM_BuildCoverageMap(benchmark::State& state) {
  for (auto _ : state) {
    auto map = build_coverage_map(g_document, std::nullopt, DocumentOrigin::file(g_path));
    benchmark::DoNotOptimize(map);
  }
}
BENCHMARK(BM_BuildCoverageMap)->Unit(benchmark::kMillisecond)->MinTime(1.0);

template <class Report>
void time_report(benchmark::State& state, Report report) {
  for (auto _ : state) {
    auto result = report(g_state->operations);
    benchmark::DoNotOptimize(result);
  }
}

void BM_Statistic(benchmark::State& s) { time_report(s, [](const OperationsMap& m) { return compute_statistic(m); }); }
void BM_CoverageGaps(benchmark::State& s) { time_report(s, [](const OperationsMap& m) { return coverage_gaps(m); }); }
void BM_UncoveredKeywords(benchmark::State& s) {
  time_report(s, [](const OperationsMap& m) { return uncovered_keywords(m); });
}
void BM_OperationReports(benchmark::State& s) {
  time_report(s, [](const OperationsMap& m) { return build_operation_reports(m); });
}
void BM_JsonReport(benchmark::State& s) { time_report(s, [](const OperationsMap& m) { return write_json_report(m); }); }
void BM_JsonReportRecord(benchmark::State& s) {
  time_report(s, [](const OperationsMap& m) { return build_coverage_report(m); });
}
void BM_MarkdownReport(benchmark::State& s) {
  time_report(s, [](const OperationsMap& m) { return write_markdown_report(m, {}); });
}
void BM_TextReport(benchmark::State& s) {
  time_report(s, [](const OperationsMap& m) {
    return write_text_report(m, {.width = 120, .show_missing_parameters = true, .colored = true});
  });
}
BENCHMARK(BM_Statistic)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_CoverageGaps)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_UncoveredKeywords)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_OperationReports)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_JsonReport)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_JsonReportRecord)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_MarkdownReport)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TextReport)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  g_path = std::string(VARNITEL_TESTDATA) + "/openapi/openai.openapi3.json";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--file=", 0) == 0)
      g_path = arg.substr(7);
    else
      rest.push_back(argv[i]);
  }
  auto document = parse_json(read_file(g_path));
  if (!document) {
    std::cerr << "cannot read " << g_path << "\n";
    return 2;
  }
  g_document = std::move(*document);
  RecorderState state = new_recorder_state(build_coverage_map(g_document, std::nullopt, DocumentOrigin::file(g_path)),
                                           false, std::nullopt, std::nullopt, Json());
  g_state = &state;
  record_traffic(state);

  // Check the answer before timing it: the traffic reached the operations
  // (those whose concrete URL routes to another template excepted), and
  // the reports agree with the statistic.
  CoverageStatistic statistic = compute_statistic(state.operations);
  UtcInstant now = utc_now();
  std::string json = write_json_report(state.operations, now);
  std::string markdown = write_markdown_report(state.operations, {});
  std::string text = write_text_report(state.operations, {.width = 120});
  auto report = parse_json(json);
  const Json* covered = report ? report->find("summary") : nullptr;
  covered = covered ? covered->find("operations") : nullptr;
  covered = covered ? covered->find("covered") : nullptr;
  std::string seen = std::to_string(statistic.operations.seen);
  std::string verdict_line = "## " + std::to_string(statistic.operations.total - statistic.operations.seen) + " of ";
  if (statistic.operations.seen * 10 < statistic.operations.total * 9 || covered == nullptr ||
      covered->number_text() != seen || !markdown.contains(verdict_line) || !text.contains("\nTOTAL")) {
    std::cerr << g_path << ": the reports do not show the recorded traffic (" << seen << " of "
              << statistic.operations.total << " operations seen)\n";
    return 2;
  }
  std::cerr << g_path << ": " << statistic.operations.seen << " of " << statistic.operations.total
            << " operations seen, " << statistic.parameters.total
            << " parameters (" << statistic.parameters.full + statistic.parameters.partial << " sent), "
            << statistic.keywords.total << " keywords, " << bench::TrafficShape{}.interactions << " interactions; JSON report "
            << json.size() / 1024 << " KiB\n";
  // What bench/reports.py compares with the same traffic recorded through
  // Python; the report's length leaves out its moment, whose fraction of a
  // second drops trailing zeros.
  std::cerr << "traffic: " << statistic.operations.seen << " " << statistic.parameters.full << " "
            << statistic.keywords.full << " " << json.size() - format_utc_timestamp(now).size() << "\n";

  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

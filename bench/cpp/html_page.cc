// Writes the HTML report of one API description and times it against the
// build of the map, in the same run:
//
//   bench_html_page [--file=PATH] [--out=PATH] [--no-traffic] [--suggestions]
//                   [--title=TEXT] [--repeat=N]
//
// The description (JSON, or YAML for names ending in .yaml or .yml) defaults
// to the OpenAI description of the shared test data and the page to
// coverage.html. Unless --no-traffic is given, 10,000 interactions are
// recorded first, spread over every operation (as bench/cpp/reports_bench.cc
// does), so the page shows called and uncalled rows. Prints the page's
// size, the best of N timings of the map build and of the page, and their
// ratio. scripts/screenshot_report.py --html takes any page it writes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cpp/bench_support.h"
#include "json/reader.h"
#include "json/yaml.h"
#include "openapi/build.h"
#include "openapi/recorders/core.h"
#include "openapi/reports/html/html_report.h"
#include "openapi/reports/report_files.h"
#include "openapi/reports/statistic.h"

namespace {

using namespace varnitel;
using bench::best_ms;
using bench::read_file;

}  // namespace

int main(int argc, char** argv) {
  std::string path = std::string(VARNITEL_TESTDATA) + "/openapi/openai.openapi3.json";
  std::string out_path(default_report_file(ReportFormat::Html));
  bool traffic = true;
  int repeat = 3;
  HtmlReportOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--file="))
      path = arg.substr(7);
    else if (arg.starts_with("--out="))
      out_path = arg.substr(6);
    else if (arg == "--no-traffic")
      traffic = false;
    else if (arg == "--suggestions")
      options.show_suggestions = true;
    else if (arg.starts_with("--title="))
      options.title = arg.substr(8);
    else if (arg.starts_with("--repeat="))
      repeat = std::max(1, std::atoi(arg.c_str() + 9));
    else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }

  std::string text = read_file(path);
  bool yaml = path.ends_with(".yaml") || path.ends_with(".yml");
  std::optional<Json> document;
  if (auto value = yaml ? parse_yaml(text).value_or(Json()) : parse_json(text).value_or(Json()); !value.is_null())
    document = std::move(value);
  if (!document) {
    std::cerr << "cannot read " << path << "\n";
    return 2;
  }

  OperationsMap built;
  double build_ms = best_ms(repeat, [&] { built = build_coverage_map(*document, std::nullopt, DocumentOrigin::file(path)); });
  RecorderState state = new_recorder_state(std::move(built), false, std::nullopt, std::nullopt, Json());
  if (traffic) bench::record_traffic(state, {.leave_some_uncalled = true, .teapots = true});

  std::string page;
  double page_ms = best_ms(repeat, [&] { page = write_html_report(state.operations, options); });
  if (auto written = write_report_file(out_path, page); !written) {
    std::cerr << written.error().message << "\n";
    return 1;
  }

  CoverageStatistic statistic = compute_statistic(state.operations);
  std::printf("%s: %llu of %llu operations called\n", path.c_str(),
              static_cast<unsigned long long>(statistic.operations.seen),
              static_cast<unsigned long long>(statistic.operations.total));
  std::printf("wrote %s: %zu bytes (%.1f MiB)\n", out_path.c_str(), page.size(), page.size() / 1048576.0);
  std::printf("map build %.1f ms, HTML page %.1f ms (best of %d), page/build %.2f\n", build_ms, page_ms, repeat,
              page_ms / build_ms);
  return 0;
}

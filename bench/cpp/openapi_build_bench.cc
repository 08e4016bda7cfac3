// The full build of one API description, reading included: the file's bytes
// are parsed and turned into the operations map (argument --file=PATH,
// default the OpenAI description of the shared test data). Next to it, the
// JSON parse alone, so the build's own share is visible.
// bench/openapi_build.py runs this next to Python's json.loads on the same
// file and prints the ratio.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cpp/bench_support.h"
#include "json/reader.h"
#include "json/yaml.h"
#include "openapi/build.h"

namespace {

using varnitel::bench::read_file;

std::string g_path;

std::optional<varnitel::Json> parse(const std::string& text) {
  bool yaml = g_path.ends_with(".yaml") || g_path.ends_with(".yml");
  if (yaml) {
    auto value = varnitel::parse_yaml(text);
    return value ? std::optional(std::move(*value)) : std::nullopt;
  }
  auto value = varnitel::parse_json(text);
  return value ? std::optional(std::move(*value)) : std::nullopt;
}

std::size_t operation_count(const varnitel::OperationsMap& map) {
  std::size_t n = 0;
  for (const auto& entry : map.paths) n += entry.item.size();
  return n;
}

void BM_BuildCoverageMap(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = read_file(g_path);
    auto document = parse(text);
    auto map = varnitel::build_coverage_map(*document, std::nullopt, varnitel::DocumentOrigin::file(g_path));
    benchmark::DoNotOptimize(map);
  }
}
BENCHMARK(BM_BuildCoverageMap)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = read_file(g_path);
    auto document = parse(text);
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
  // Check the answer before timing it: the document reads and yields
  // operations.
  std::string text = read_file(g_path);
  auto document = parse(text);
  if (text.empty() || !document) {
    std::cerr << "cannot read " << g_path << "\n";
    return 2;
  }
  auto map = varnitel::build_coverage_map(*document, std::nullopt, varnitel::DocumentOrigin::file(g_path));
  if (operation_count(map) == 0) {
    std::cerr << g_path << ": no operations\n";
    return 2;
  }
  std::cerr << g_path << ": " << map.paths.size() << " templates, " << operation_count(map) << " operations, "
            << map.build_issues.size() << " build issues\n";
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Reads one JSON file (argument --file=PATH, default the OpenAI description
// of the shared test data) with the JSON reader. bench/json_reader.py runs
// this next to Python's json.loads on the same bytes and prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "json/reader.h"
#include "json/writer.h"

namespace {

std::string g_text;

void BM_ParseJson(benchmark::State& state) {
  for (auto _ : state) {
    auto value = varnitel::parse_json(g_text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(g_text.size()));
}
BENCHMARK(BM_ParseJson)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  std::string path = std::string(VARNITEL_TESTDATA) + "/openapi/openai.openapi3.json";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--file=", 0) == 0)
      path = arg.substr(7);
    else
      rest.push_back(argv[i]);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  g_text = buffer.str();
  // Check the answer before timing it.
  auto value = varnitel::parse_json(g_text);
  if (!value) {
    std::cerr << path << ": " << value.error().to_string() << "\n";
    return 2;
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

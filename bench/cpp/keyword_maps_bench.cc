// Builds the keyword coverage map of every schema of one API description
// (argument --file=PATH, default the OpenAI description of the shared test
// data): for each parameter, body, response and component schema a fresh
// map, the string relaxation of parameter schemas, the builder and the
// satisfiability promotion (stages 1 to 4). The document is
// parsed once, outside the timing. bench/keyword_maps.py runs this next to
// Python's json.loads of the same file and prints the ratio.
//
// Until the document model exists, the schemas are found by the test
// helper tests/cpp/lumvex/openapi_schemas.h and built with the document as
// root, each under its own pointer.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/yaml.h"
#include "lumvex/coverage.h"
#include "lumvex/printer.h"
#include "openapi_schemas.h"

namespace {

using varnitel::Draft;
using varnitel::Json;
using varnitel::KeywordCoverageMap;

Json g_document;
Draft g_draft = Draft::Draft4;
std::vector<varnitel::testing::FoundSchema> g_schemas;

// Builds every map; answers the total number of entries.
std::size_t build_all_maps() {
  std::size_t entries = 0;
  for (const auto& found : g_schemas) {
    KeywordCoverageMap map;
    if (found.parameter) varnitel::relax_string_types(g_document, *found.schema, map, found.pointer);
    std::unordered_set<std::string> visited;
    varnitel::build_keyword_map(g_document, *found.schema, g_draft, visited, found.pointer, map);
    varnitel::promote_satisfiability(map);
    entries += map.size();
  }
  return entries;
}

void BM_BuildKeywordMaps(benchmark::State& state) {
  std::size_t entries = 0;
  for (auto _ : state) {
    entries = build_all_maps();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["schemas"] = static_cast<double>(g_schemas.size());
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_BuildKeywordMaps)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The schema viewer's lines for every schema, maps built outside the timing.
void BM_RenderSchemaLines(benchmark::State& state) {
  std::vector<KeywordCoverageMap> maps(g_schemas.size());
  for (std::size_t i = 0; i < g_schemas.size(); ++i) {
    std::unordered_set<std::string> visited;
    varnitel::build_keyword_map(g_document, *g_schemas[i].schema, g_draft, visited, g_schemas[i].pointer, maps[i]);
  }
  for (auto _ : state) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < g_schemas.size(); ++i)
      lines += varnitel::render_schema_lines(*g_schemas[i].schema, maps[i]).size();
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_RenderSchemaLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
  bool yaml = path.ends_with(".yaml") || path.ends_with(".yml");
  if (yaml) {
    auto value = varnitel::parse_yaml(buffer.str());
    if (!value) {
      std::cerr << path << ": " << value.error().to_string() << "\n";
      return 2;
    }
    g_document = *value;
  } else {
    auto value = varnitel::parse_json(buffer.str());
    if (!value) {
      std::cerr << path << ": " << value.error().to_string() << "\n";
      return 2;
    }
    g_document = *value;
  }
  g_draft = varnitel::testing::draft_of_description(g_document);
  g_schemas = varnitel::testing::SchemaCollector(g_document).collect();

  // Check the answer before timing it: every schema has its root entry, and
  // a second build gives the same maps.
  std::size_t entries = 0;
  for (const auto& found : g_schemas) {
    KeywordCoverageMap map;
    std::unordered_set<std::string> visited;
    varnitel::build_keyword_map(g_document, *found.schema, g_draft, visited, found.pointer, map);
    if (map.find(found.pointer) == nullptr) {
      std::cerr << path << ": no root entry for " << found.pointer << "\n";
      return 2;
    }
  }
  entries = build_all_maps();
  if (g_schemas.empty() || entries != build_all_maps()) {
    std::cerr << path << ": no schemas, or maps that differ between builds\n";
    return 2;
  }
  std::cerr << path << ": " << g_schemas.size() << " schemas, " << entries << " entries\n";

  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

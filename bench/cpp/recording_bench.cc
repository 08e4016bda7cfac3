// Recording one typical interaction: a GET routed to "/pets/{petId}" with
// its path parameter, three query parameters (an integer, an exploded array
// and a string) and a JSON response body of about 1 KB. The interaction is
// copied from a prepared one in each iteration, as the binding builds a
// fresh one per exchange. bench/recording.py runs this next to Python's
// json.loads of the same response body (--dump-body prints it) and prints
// the ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "openapi/build.h"
#include "openapi/recorders/core.h"

namespace {

using namespace varnitel;

constexpr const char* kDocument = R"({
  "openapi": "3.0.3", "info": {"title": "Pets", "version": "1"},
  "paths": {
    "/pets": {"get": {"responses": {"200": {"description": "ok"}}}},
    "/pets/{petId}": {"get": {
      "parameters": [
        {"name": "petId", "in": "path", "required": true, "schema": {"type": "integer", "minimum": 1}},
        {"name": "limit", "in": "query", "schema": {"type": "integer", "maximum": 100}},
        {"name": "tags", "in": "query", "schema": {"type": "array", "items": {"type": "string"}}},
        {"name": "q", "in": "query", "schema": {"type": "string", "minLength": 1}}
      ],
      "responses": {
        "200": {"description": "ok", "content": {"application/json": {"schema": {"$ref": "#/components/schemas/Pet"}}}},
        "404": {"description": "missing"}
      }}},
    "/owners/{ownerId}/pets": {"get": {"responses": {"200": {"description": "ok"}}}}
  },
  "components": {"schemas": {"Pet": {
    "type": "object", "required": ["id", "name"],
    "properties": {
      "id": {"type": "integer"}, "name": {"type": "string"}, "tag": {"type": "string"},
      "owner": {"type": "object", "properties": {"id": {"type": "integer"}, "name": {"type": "string"}}},
      "visits": {"type": "array", "items": {"type": "object", "properties": {
        "date": {"type": "string", "format": "date"}, "vet": {"type": "string"}, "cost": {"type": "number"}}}}
    }}}}
})";

// About 1 KB: a pet with an owner and sixteen visits.
std::string response_body() {
  std::string body = R"({"id": 42, "name": "Rex the third", "tag": "dog", "owner": {"id": 7, "name": "Alice Example"}, "visits": [)";
  for (int i = 0; i < 16; ++i) {
    if (i) body += ", ";
    body += R"({"date": "2024-0)" + std::to_string(i % 9 + 1) + R"(-1)" + std::to_string(i % 10) +
            R"(", "vet": "Dr. Smith", "cost": )" + std::to_string(40 + i) + ".5}";
  }
  return body + "]}";
}

struct Fixture {
  RecorderState state;
  Interaction interaction;
};

Fixture make_fixture() {
  Json document = *parse_json(kDocument);
  RecorderState state = new_recorder_state(build_coverage_map(document, std::nullopt, DocumentOrigin::dict()), false,
                                           std::nullopt, std::nullopt, Json());
  CaseInsensitiveHeaders request_headers;
  request_headers.insert("Accept", "application/json");
  request_headers.insert("User-Agent", "python-requests/2.32");
  auto request = new_recorded_request(HttpMethod::Get, "http://api.example.com/pets/42?limit=10&tags=a&tags=b&q=rex",
                                      std::nullopt, std::move(request_headers));
  RecordedResponse response;
  response.status = 200;
  response.body = response_body();
  response.headers.insert("Content-Type", "application/json; charset=utf-8");
  response.headers.insert("Content-Length", std::to_string(response.body->size()));
  response.elapsed = 0.012f;
  return {std::move(state), Interaction{std::move(*request), std::move(response), 1700000000.0}};
}

const Operation& pet_operation(const RecorderState& state) {
  return *find_operation_slot(state.operations.paths[*find_path_entry(state.operations.paths, "/pets/{petId}")].item,
                              HttpMethod::Get);
}

void BM_RecordInteraction(benchmark::State& bench) {
  Fixture fixture = make_fixture();
  for (auto _ : bench) {
    Interaction copy = fixture.interaction;
    record_interaction(fixture.state, std::move(copy));
  }
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()));
}
BENCHMARK(BM_RecordInteraction)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The same interaction after the response body's map has grown by N
// Keyword entries that no event reaches (as a large description's maps
// hold): what an event costs must not grow with the map.
void BM_RecordInteractionLargeMap(benchmark::State& bench) {
  Fixture fixture = make_fixture();
  Operation& operation = *find_operation_slot(
      fixture.state.operations.paths[*find_path_entry(fixture.state.operations.paths, "/pets/{petId}")].item,
      HttpMethod::Get);
  KeywordCoverageMap& body = operation.responses[0].content[0].keywords;
  for (std::int64_t i = 0; i < bench.range(0); ++i)
    keyword_map_insert(body, "/x-unreached/" + std::to_string(i),
                       KeywordEntry::make(EntryKind::Keyword, Satisfiability::Both));
  record_interaction(fixture.state, fixture.interaction);  // the map's one walk, before timing
  for (auto _ : bench) {
    Interaction copy = fixture.interaction;
    record_interaction(fixture.state, std::move(copy));
  }
  bench.SetItemsProcessed(static_cast<int64_t>(bench.iterations()));
}
BENCHMARK(BM_RecordInteractionLargeMap)->Arg(0)->Arg(200000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dump-body") {
      std::cout << response_body();
      return 0;
    }
    if (arg == "--dump-document") {
      std::cout << kDocument;
      return 0;
    }
    rest.push_back(argv[i]);
  }
  // Check the answer before timing it: the interaction is routed, every
  // parameter is counted, and the body reaches its content entry.
  Fixture fixture = make_fixture();
  if (!parse_json(response_body())) {
    std::cerr << "the response body is not JSON\n";
    return 2;
  }
  record_interaction(fixture.state, fixture.interaction);
  const Operation& operation = pet_operation(fixture.state);
  bool counted = operation.hits == 1 && operation.responses.size() == 2 && operation.responses[0].hits == 1 &&
                 operation.responses[0].content.size() == 1 && operation.responses[0].content[0].hits == 1;
  for (const Parameter& parameter : operation.parameters) counted = counted && parameter.typed()->hits == 1;
  // Traced: the body's root schema entry has its valid outcome.
  const KeywordEntry* root = operation.responses[0].content[0].keywords.find("");
  counted = counted && root != nullptr && root->valid == 1;
  if (!counted) {
    std::cerr << "the interaction was not recorded as expected\n";
    return 2;
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// is_valid and trace of small schemas and instances (bench/validator_cases.json:
// a typical request body, a tiny object, an integer). bench/validator.py
// runs this next to hand-written Python checks of the same schemas and
// prints the ratios.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "referencing/registry.h"
#include "referencing/uri/uri.h"
#include "validator/validator.h"

namespace {

using namespace varnitel;

// The instance and its validator stay together for the whole run, as both benchmarks of a case
// read them through one pointer.
struct Case {
  std::string name;
  Json instance;
  Validator validator;
};

std::vector<Case> g_cases;

// A file that cannot be opened yields an empty string, which main then reports as a parse error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// What a coverage callback at least does: look at every event.
class Counting final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override {
    // Reads the location's length and the outcome, so an event with a 10-character location adds
    // 10 plus the outcome's numeric value.
    sum += event.keyword_location.size() + static_cast<std::size_t>(event.outcome);
  }
  std::size_t sum = 0;
};

void BM_IsValid(benchmark::State& state, const Case* c) {
  for (auto _ : state) benchmark::DoNotOptimize(c->validator.is_valid(c->instance));
}

// One counter serves all iterations, and its total goes to DoNotOptimize after the loop so that
// the callback's work counts as used.
void BM_Trace(benchmark::State& state, const Case* c) {
  Counting counting;
  for (auto _ : state) benchmark::DoNotOptimize(c->validator.trace(c->instance, counting));
  benchmark::DoNotOptimize(counting.sum);
}

}  // namespace

// Compiles and checks every case before any is registered; the first failure ends the run with
// status 2 and no timings.
int main(int argc, char** argv) {
  auto cases = parse_json(read_file(std::string(VARNITEL_SOURCE_DIR) + "/bench/validator_cases.json"));
  if (!cases) {
    std::cerr << "validator_cases.json: " << cases.error().to_string() << "\n";
    return 2;
  }
  for (const Json& item : cases->items()) {
    ValidatorOptions options;
    // Each entry must have `schema`, `name` and `instance` members, because the lookups are
    // dereferenced directly.
    const Json& schema = *item.find("schema");
    RegistryInput input;
    input.add(*parse_uri(kDefaultBaseUri), ResourceInput::resource(schema, Draft::Draft202012));
    auto registry = build_registry(std::move(input));
    if (!registry) {
      std::cerr << registry.error().message() << "\n";
      return 2;
    }
    auto validator = build_validator(options, schema, Draft::Draft202012, schema, Draft::Draft202012, *registry);
    if (!validator) {
      std::cerr << "schema does not compile: " << describe_error(*validator.error()).message << "\n";
      return 2;
    }
    Case c{std::string(item.find("name")->str()), *item.find("instance"), std::move(*validator)};
    // Check the answer before timing it.
    if (!c.validator.is_valid(c.instance)) {
      std::cerr << c.name << ": instance is not valid\n";
      return 2;
    }
    // `c` is moved from here, so its name and instance must be used before this line.
    g_cases.push_back(std::move(c));
  }
  // A separate loop, because the addresses passed on stay valid only once g_cases has stopped
  // growing.
  for (const Case& c : g_cases) {
    benchmark::RegisterBenchmark(("is_valid." + c.name).c_str(), BM_IsValid, &c);
    benchmark::RegisterBenchmark(("trace." + c.name).c_str(), BM_Trace, &c);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

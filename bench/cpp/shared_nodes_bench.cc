// is_valid and trace of schemas whose paths through references multiply
// (each level reaching the next through two or three references, recursive
// targets reached twice per item, unevaluated keywords composed through
// references), each next to its baseline: the same instance against the
// same shape with one reference per level. bench/shared_nodes.py runs it
// and prints the ratios.
//
// With --memory NAME it runs NAME's trace once and prints how many bytes
// the process's peak resident size grew by.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "shared_shapes.h"
#include "referencing/registry.h"
#include "referencing/uri/uri.h"
#include "validator/validator.h"

namespace {

using namespace varnitel;

// Adds up fields of each event, which gives a trace a cheap consumer whose result BM_Trace can
// hand to DoNotOptimize.
class Counting final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override { sum += event.count + static_cast<std::uint64_t>(event.outcome); }
  std::uint64_t sum = 0;
};

// Schema and instance are still JSON text here; compile_case parses both.
struct Case {
  std::string name;
  std::string schema;
  std::string instance;
};

// reference("S") gives {"$ref": "#/$defs/S"}, a pointer that starts at the root of the schema,
// where `recursive` puts its $defs.
std::string reference(std::string_view name) { return R"({"$ref": "#/$defs/)" + std::string(name) + R"("})"; }

// Stores `s` as $defs/S and points the root at it, so a reference to S inside `s` applies the same
// schema again to a nested value.
std::string recursive(std::string_view s) { return R"({"$defs": {"S": )" + std::string(s) + R"(}, "$ref": "#/$defs/S"})"; }

// Every chain has 64 levels; `arrays(n)` and `objects(n)` nest n deep.
constexpr int kLevels = 64;
std::string arrays(int depth) { return testing::nested_arrays(depth); }
std::string objects(int depth) { return testing::nested_objects(depth - 1); }
std::string chain(std::string_view form, int refs) { return testing::chain(form, refs, kLevels); }

// What grows is the number of paths, not the schema. In items_anyOf_2 each array reaches its items
// through two references, so following every path separately would visit the innermost of 127
// arrays 2^126 times, while items_baseline has a single path. Three references per level over 64
// levels likewise make about 3^64 paths.
std::vector<Case> cases() {
  std::string s = reference("S");
  // Resolves to S only where S carries "$dynamicAnchor": "node", as in items_dynamicRef_2.
  std::string dynamic = R"({"$dynamicRef": "#node"})";
  // In the unevaluated cases, the outer false rejects whatever no subschema has evaluated. The
  // member `a` passes in unevaluated_allOf because the branch's properties cover it, and in
  // unevaluated_nested because the inner unevaluatedProperties applies S to it.
  return {
      {"chain_baseline", chain("allOf", 1), "1"},
      {"chain_allOf_3", chain("allOf", 3), "1"},
      {"chain_anyOf_3", chain("anyOf", 3), "1"},
      {"chain_oneOf_3", chain("oneOf", 3), "1"},
      {"chain_if_then_else", chain("if", 3), "1"},
      {"items_baseline", recursive(R"({"type": "array", "items": {"anyOf": [)" + s + "]}}"), arrays(127)},
      {"items_anyOf_2", recursive(R"({"type": "array", "items": {"anyOf": [)" + s + ", " + s + "]}}"), arrays(127)},
      {"items_dynamicRef_2",
       recursive(R"({"$dynamicAnchor": "node", "type": "array", "items": {"anyOf": [)" + dynamic + ", " + dynamic +
                 "]}}"),
       arrays(127)},
      {"properties_baseline", recursive(R"({"properties": {"a": )" + s + "}}"), objects(127)},
      {"unevaluated_allOf",
       recursive(R"({"unevaluatedProperties": false, "allOf": [{"properties": {"a": )" + s + "}}]}"), objects(127)},
      {"unevaluated_anyOf",
       recursive(R"({"unevaluatedProperties": false, "anyOf": [{"properties": {"a": )" + s +
                 R"(}}, {"properties": {"a": )" + s + "}}]}"),
       objects(127)},
      {"unevaluated_nested",
       recursive(R"({"type": "object", "unevaluatedProperties": false, "allOf": [{"unevaluatedProperties": )" + s +
                 "}]}"),
       objects(127)},
      {"unevaluated_items",
       recursive(R"({"type": "array", "unevaluatedItems": false, "allOf": [{"prefixItems": [)" + s + "]}]}"),
       arrays(127)},
  };
}

struct Compiled {
  std::string name;
  Json instance;
  Validator validator;
};

// Registered benchmarks keep pointers to these elements, so the vector must not grow once
// registration has begun.
std::vector<Compiled> g_compiled;

// Ends the process with status 2 if the JSON, the registry or the schema is bad, so callers get a
// usable case without checking.
Compiled compile_case(const Case& c) {
  auto schema = parse_json(c.schema);
  auto instance = parse_json(c.instance);
  if (!schema || !instance) {
    std::cerr << c.name << ": bad JSON\n";
    std::exit(2);
  }
  RegistryInput input;
  input.add(*parse_uri(kDefaultBaseUri), ResourceInput::resource(*schema, Draft::Draft202012));
  auto registry = build_registry(std::move(input));
  if (!registry) {
    std::cerr << c.name << ": " << registry.error().message() << "\n";
    std::exit(2);
  }
  ValidatorOptions options;
  auto validator = build_validator(options, *schema, Draft::Draft202012, *schema, Draft::Draft202012, *registry);
  if (!validator) {
    std::cerr << c.name << ": schema does not compile: " << describe_error(*validator.error()).message << "\n";
    std::exit(2);
  }
  return Compiled{c.name, std::move(*instance), std::move(*validator)};
}

void BM_IsValid(benchmark::State& state, const Compiled* c) {
  for (auto _ : state) benchmark::DoNotOptimize(c->validator.is_valid(c->instance));
}

void BM_Trace(benchmark::State& state, const Compiled* c) {
  Counting counting;
  for (auto _ : state) benchmark::DoNotOptimize(c->validator.trace(c->instance, counting));
  benchmark::DoNotOptimize(counting.sum);
}

// On Linux ru_maxrss is in kilobytes. It is a high-water mark that never falls while the process
// runs.
long peak_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) {
    for (const Case& c : cases()) {
      if (c.name != argv[2]) continue;
      Compiled compiled = compile_case(c);
      // Read after compiling, so memory that compilation already claimed is not counted as the
      // trace's. Only one case runs per process, since an earlier peak would hide a later one.
      long before = peak_kilobytes();
      Counting counting;
      compiled.validator.trace(compiled.instance, counting);
      // Kilobytes to bytes: a growth of 2048 prints 2097152.
      std::printf("%ld\n", (peak_kilobytes() - before) * 1024);
      return 0;
    }
    std::cerr << "no case " << argv[2] << "\n";
    return 2;
  }
  // Compile everything first: push_back may move the elements, and the next loop takes their
  // addresses.
  for (const Case& c : cases()) g_compiled.push_back(compile_case(c));
  for (const Compiled& c : g_compiled) {
    benchmark::RegisterBenchmark(("is_valid." + c.name).c_str(), BM_IsValid, &c);
    benchmark::RegisterBenchmark(("trace." + c.name).c_str(), BM_Trace, &c);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

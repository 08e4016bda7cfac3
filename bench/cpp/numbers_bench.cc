// Large enums and extreme numbers, each next to a baseline timed in the
// same run. bench/number_limits.py runs this and checks the goals.
//
//   enum_*      10,000 values (half listed) against an enum of 100,000
//               entries, through is_valid and through trace into a keyword
//               coverage map (which counts the item each value matched);
//               baseline: the same values against an enum of 8 entries.
//   huge_*      arrays of 2,000 numbers far outside a limit's or a
//               divisor's magnitude; baseline: 2,000 small numbers under the
//               same schema.
//   long_*      30 numbers of 1 MB each, with a fraction and exponent
//               -999999, under several number keywords; baseline: reading
//               the same body's JSON text.
//   plain_*     100,000 numbers under a limit of plain digits: plain
//               integers (baseline: the same under "type": "integer"), and
//               long decimals beside them (baseline: the same decimals
//               under the limit written with a fraction, "1000000.0").
//
// Prints one JSON object per case: {"name", "seconds", "baseline"}.
#include <cstdio>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/cpp/bench_support.h"
#include "json/reader.h"
#include "lumvex/coverage.h"
#include "lumvex/map.h"
#include "validator/pattern/engine.h"
#include "validator/validator.h"

namespace {

using namespace varnitel;
using bench::best_ms;

struct Compiled {
  Json schema;
  CompiledSchema compiled;
  KeywordCoverageMap map;
};

Compiled compile_schema(std::string_view text) {
  Compiled out;
  out.schema = *parse_json(text);
  auto compiled = compile_validator(out.schema, Draft::Draft202012);
  if (!compiled) {
    std::cerr << "schema does not compile: " << text.substr(0, 200) << "\n";
    std::exit(2);
  }
  out.compiled = std::move(*compiled);
  std::unordered_set<std::string> visited;
  build_keyword_map(out.schema, out.schema, Draft::Draft202012, visited, "", out.map);
  promote_satisfiability(out.map);
  return out;
}

Json parse_or_exit(std::string_view text) {
  auto value = parse_json(text);
  if (!value) {
    std::cerr << "bad JSON: " << value.error().to_string() << "\n";
    std::exit(2);
  }
  return *value;
}

void print(std::string_view name, double seconds, double baseline) {
  std::printf("{\"name\": \"%.*s\", \"seconds\": %.6f, \"baseline\": %.6f}\n", static_cast<int>(name.size()),
              name.data(), seconds, baseline);
  std::fflush(stdout);
}

// The validity of every item, one call each (as a recorder checks values).
double time_is_valid(const Compiled& c, const Json& values, bool expect_all, int repeat) {
  const Validator& validator = *c.compiled.validator;
  std::size_t valid = 0;
  double ms = best_ms(repeat, [&] {
    valid = 0;
    for (const Json& value : values.items()) valid += validator.is_valid(value);
  });
  if (expect_all ? valid != values.size() : (valid == 0 || valid == values.size())) {
    std::cerr << "unexpected verdicts: " << valid << " of " << values.size() << " valid\n";
    std::exit(2);
  }
  return ms / 1000;
}

double time_trace(Compiled& c, const Json& values, int repeat) {
  return best_ms(repeat, [&] {
           for (const Json& value : values.items()) {
             BacktrackBudget budget;
             trace_value(c.map, c.schema, value, c.compiled, 1.0, budget);
           }
         }) /
         1000;
}

std::string enum_schema(std::size_t entries, bool objects) {
  std::string text = R"({"enum": [)";
  for (std::size_t i = 0; i < entries; ++i) {
    if (i) text += ',';
    std::string n = std::to_string(i * 2);
    text += objects ? R"({"id": )" + n + R"(, "name": "n)" + n + R"("})" : n;
  }
  return text + "]}";
}

// 10,000 values: the even ones are listed in the large enum (entries are
// 0, 2, 4, ...); the small enum lists 0 to 14.
Json enum_values(bool objects) {
  std::string text = "[";
  for (std::size_t i = 0; i < 10000; ++i) {
    if (i) text += ',';
    std::string n = std::to_string((i * 37) % 20000 * (i % 2 ? 1 : 10));
    text += objects ? R"({"id": )" + n + R"(, "name": "n)" + n + R"("})" : n;
  }
  return parse_or_exit(text + "]");
}

void enum_case(bool objects) {
  std::string kind = objects ? "objects" : "integers";
  Json values = enum_values(objects);
  Compiled large = compile_schema(enum_schema(100000, objects));
  Compiled small = compile_schema(enum_schema(8, objects));
  print("enum_" + kind + "_is_valid", time_is_valid(large, values, false, 5), time_is_valid(small, values, false, 5));
  print("enum_" + kind + "_trace", time_trace(large, values, 5), time_trace(small, values, 5));
}

std::string repeated(std::string_view number, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += number;
  }
  return text + "]";
}

// Each item checked by itself, so that a failing one stops nothing.
double time_items(const Compiled& c, const Json& values, int repeat) {
  const Validator& validator = *c.compiled.validator;
  std::size_t valid = 0;
  double ms = best_ms(repeat, [&] {
    for (const Json& value : values.items()) valid += validator.is_valid(value);
  });
  if (valid == SIZE_MAX) std::puts("");  // keeps the checks
  return ms / 1000;
}

void huge_case(std::string_view name, std::string_view keyword, std::string_view number, std::string_view small) {
  Compiled c = compile_schema("{" + std::string(keyword) + "}");
  Json body = parse_or_exit(repeated(number, 2000));
  Json baseline = parse_or_exit(repeated(small, 2000));
  print(name, time_items(c, body, 3), time_items(c, baseline, 3));
}

// "1.dddd...e-999999", one MB each.
std::string long_number(std::size_t i) {
  std::string text = "1.";
  text.reserve(1 << 20);
  std::uint64_t state = 0x9e3779b97f4a7c15ULL + i;
  while (text.size() < (1 << 20) - 8) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    text.push_back(static_cast<char>('0' + (state >> 33) % 10));
  }
  return text + "1e-999999";
}

void long_case(std::string_view name, std::string_view keywords) {
  std::string body_text = "[";
  for (std::size_t i = 0; i < 30; ++i) {
    if (i) body_text += ',';
    body_text += long_number(i);
  }
  body_text += "]";
  Compiled c = compile_schema("{" + std::string(keywords) + "}");
  Json body = parse_or_exit(body_text);
  double base = best_ms(3, [&] { (void)parse_json(body_text); }) / 1000;
  print(name, time_items(c, body, 3), base);
}

// 100,000 integers, a third at 0, a third at the limit of `kPlainLimit`
// and a third spread over and past it; or as many decimals of up to 27
// digits just above or below each of them.
Json plain_numbers(bool decimals) {
  std::string text = "[";
  for (std::size_t i = 0; i < 100000; ++i) {
    if (i) text += ',';
    std::uint64_t n = i % 3 == 0 ? 0 : i % 3 == 1 ? 1000000 : (i * 7919) % 1100000 + 1;
    if (!decimals)
      text += std::to_string(n);
    else if (i % 2)
      text += std::to_string(n) + ".00000000000000000001";
    else if (n == 0)
      text += "-0.00000000000000000001";
    else
      text += std::to_string(n - 1) + ".99999999999999999999";
  }
  return parse_or_exit(text + "]");
}

constexpr std::string_view kPlainLimit = R"("exclusiveMaximum": 1000000)";
constexpr std::string_view kFractionLimit = R"("exclusiveMaximum": 1000000.0)";

void plain_case() {
  Compiled limits = compile_schema("{" + std::string(kPlainLimit) + "}");
  Compiled type = compile_schema(R"({"type": "integer"})");
  Compiled fraction = compile_schema("{" + std::string(kFractionLimit) + "}");
  Json integers = plain_numbers(false), decimals = plain_numbers(true);
  print("plain_integer_limits", time_items(limits, integers, 20), time_items(type, integers, 20));
  print("plain_long_decimals", time_items(limits, decimals, 20), time_items(fraction, decimals, 20));
}

}  // namespace

int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](std::string_view name) { return only.empty() || name.starts_with(only); };
  if (wanted("enum")) {
    enum_case(false);
    enum_case(true);
  }
  if (wanted("huge")) {
    huge_case("huge_multiple_of", R"("multipleOf": 0.7)", "1e999999", "7");
    huge_case("huge_minimum", R"("minimum": 0.5)", "1e-999999", "0.25");
    huge_case("huge_exclusive_minimum", R"("exclusiveMinimum": 1e308)", "1e999999", "5");
    huge_case("huge_const", R"("const": 1e999998)", "1e999999", "5");
  }
  if (wanted("long")) {
    long_case("long_limits", R"("minimum": 1e-999999, "exclusiveMaximum": 1e-999998, "maximum": 1.5e-999999)");
    long_case("long_far_limits", R"("minimum": 0.5, "exclusiveMinimum": 1e308, "maximum": -1)");
    long_case("long_multiple_of", R"("multipleOf": 0.7, "type": "number")");
    long_case("long_integer", R"("not": {"type": "integer"}, "const": 1e-999999)");
  }
  if (wanted("plain")) plain_case();
  return 0;
}

// Translating and compiling long patterns, each against a pattern of plain
// literals of the same length in the same run (bench/patterns.py prints the
// ratios and checks the goals):
//
//   - "pattern": \p{L} written N times, translated and compiled as the
//     OpenAPI options do (backtracking available, 128 MiB program budgets),
//     through a fresh pattern cache each round;
//   - "format": the "regex" format checker on 60 distinct 10 KB texts of
//     \p{L}, against 60 texts of literals of the same length;
//   - "distinct": N distinct classes each holding \p{L} (16 bytes a class),
//     compiled as in "pattern" (refused as too large) and checked by the
//     "regex" format (valid), against literals of the same length.
//
//   bench_patterns --case=pattern|format|distinct [--count=N] [--repeat=R]
//
// Prints one line: "CASE heavy_ms baseline_ms peak_rss_kb heavy_compiled".
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/cpp/bench_support.h"
#include "validator/formats/format_table.h"
#include "validator/pattern/cache.h"

namespace {

using namespace varnitel;

std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  text.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// Literal text of `size` bytes.
std::string literals(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool compiles(const std::string& pattern) {
  PatternEngine engine{PatternEngine::Backtracking{{}, 134217728, 134217728}};
  PatternCache cache;
  return compile_pattern(cache, pattern, engine) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::string which = "pattern";
  std::size_t count = 10'000;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--case=")) which = arg.substr(7);
    else if (arg.starts_with("--count=")) count = std::strtoul(argv[i] + 8, nullptr, 10);
    else if (arg.starts_with("--repeat=")) repeat = std::atoi(argv[i] + 9);
    else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (which == "pattern") {
    std::string heavy = repeated("\\p{L}", count);
    std::string plain = literals(heavy.size());
    bool compiled = false;
    double heavy_ms = bench::best_ms(repeat, [&] { compiled = compiles(heavy); });
    double plain_ms = bench::best_ms(repeat, [&] {
      if (!compiles(plain)) std::abort();
    });
    std::printf("pattern %.3f %.3f %ld %d\n", heavy_ms, plain_ms, peak_rss_kb(), compiled ? 1 : 0);
    return 0;
  }
  if (which == "format") {
    std::vector<std::string> heavy, plain;
    for (int i = 0; i < 60; ++i) {
      heavy.push_back(repeated("\\p{L}", 2'000) + std::to_string(i));
      plain.push_back(literals(heavy.back().size() - std::to_string(i).size()) + std::to_string(i));
    }
    auto check = [&](const std::vector<std::string>& texts) {
      for (const auto& text : texts)
        if (!check_builtin_format(BuiltinFormat::Regex, text)) std::abort();
    };
    double heavy_ms = bench::best_ms(repeat, [&] { check(heavy); });
    double plain_ms = bench::best_ms(repeat, [&] { check(plain); });
    std::printf("format %.3f %.3f %ld 1\n", heavy_ms, plain_ms, peak_rss_kb());
    return 0;
  }
  if (which == "distinct") {
    std::string heavy;
    for (std::size_t i = 0; i < count; ++i) {
      char unit[32];
      std::snprintf(unit, sizeof unit, "[\\p{L}\\u{%zX}]", 0x10000 + i % 0xF0000);
      heavy += unit;
    }
    std::string plain = literals(heavy.size());
    bool compiled = false;
    double heavy_ms = bench::best_ms(repeat, [&] {
      compiled = compiles(heavy);
      if (!check_builtin_format(BuiltinFormat::Regex, heavy)) std::abort();
    });
    double plain_ms = bench::best_ms(repeat, [&] {
      if (!compiles(plain) || !check_builtin_format(BuiltinFormat::Regex, plain)) std::abort();
    });
    std::printf("distinct %.3f %.3f %ld %d\n", heavy_ms, plain_ms, peak_rss_kb(), compiled ? 1 : 0);
    return 0;
  }
  std::fprintf(stderr, "unknown case %s\n", which.c_str());
  return 2;
}

// The Markdown report. Every operation becomes one row of pair counts; the
// rows are split into untested and tested, sorted, and written as folded
// tables under a verdict and a block of coverage bars.
//
// Paths come from the API description and go into table cells, where a "|"
// would end the cell and a backtick the code span, so both are escaped
// (the pipe with a backslash, which GitHub honours inside code spans in
// tables; backticks by a fence longer than any run inside). The report is
// printed to terminals and posted as comments, so control characters (line
// breaks included) are written as the text report writes them, as visible
// escapes. Tested by tests/cpp/reports/reports_markdown_test.cc.

#include "openapi/reports/markdown_report.h"

#include <algorithm>  // std::stable_sort, std::min, std::max
#include <cmath>      // std::round
#include <cstdint>    // std::uint64_t
#include <iterator>   // std::back_inserter
#include <span>       // std::span
#include <vector>     // std::vector

#include <fmt/format.h>

#include "openapi/operations/operations_map.h"
#include "openapi/reports/text_table.h"
#include "openapi/reports/version.h"
#include "openapi/reports/walk.h"

namespace varnitel {
namespace {

// A covered count with its total. Rows add them up per operation and the summary adds up the rows,
// so shares are computed from whole sums.
struct Pair {
  std::uint64_t covered = 0;
  std::uint64_t total = 0;

  void operator+=(const Pair& other) {
    covered += other.covered;
    total += other.total;
  }
};

// The figures of one operation, as a table row. `path` is a view, so the map it came from must
// stay alive until the tables are written.
struct Row {
  HttpMethod method = HttpMethod::None;
  std::string_view path;
  std::uint64_t hits = 0;
  Pair parameters;
  Pair keywords;
  Pair responses;
  Pair examples;
  int parameter_class = 3;  // ParameterCoverageClass: 0 none, 1 weak, 2 strong, 3 no parameters
  bool partially_tested = false;

  bool tested() const noexcept { return hits > 0; }
};

// Tallies keywords and examples over all parameters, then responses, and rates the parameters last
// because the rating needs their final counts.
Row make_row(HttpMethod method, std::string_view path, const Operation& operation, double weak_threshold) {
  Row row;
  row.method = method;
  row.path = path;
  row.hits = operation.hits;
  for (const Parameter& parameter : operation.parameters) {
    reports::ParameterTally tally = reports::tally_parameter(parameter);
    row.parameters.total += 1;
    // A parameter counts as covered only if it was sent at least once and its tally has no
    // uncovered keyword; there is no partial count in this report.
    if (reports::parameter_hits(parameter) > 0 && tally.all_keywords_covered()) row.parameters.covered += 1;
    row.keywords += {tally.covered_keywords, tally.keywords};
    row.examples += {tally.seen_examples, tally.examples};
  }
  auto add_response = [&](const ResponseEntry& response) { row.responses += {response.hits > 0 ? 1u : 0u, 1}; };
  for (const ResponseEntry& response : operation.responses) add_response(response);
  // The default response is stored apart from the others and counts as one more response.
  if (operation.has_default) add_response(operation.default_response);

  // Without parameters there is no ratio to form: the class stays 3 and the operation cannot be
  // partially tested.
  if (row.parameters.total > 0) {
    double ratio = static_cast<double>(row.parameters.covered) / static_cast<double>(row.parameters.total);
    // With 2 of 3 covered the ratio is about 0.67: class 1 under a threshold of 1.0, class 2 under
    // 0.5. Zero covered is class 0 whatever the threshold.
    row.parameter_class = row.parameters.covered == 0 ? 0 : ratio < weak_threshold ? 1 : 2;
    // Tests the ratio, not the class: with a threshold of 0, a tested row with 0 of 3 covered has
    // class 0 but is not partially tested.
    row.partially_tested = row.tested() && weak_threshold > ratio;
  }
  return row;
}

// Sort key of the untested table, which puts DELETE, PATCH, POST and GET first in that order. All
// other methods share rank 4 and are told apart by path.
int method_rank(HttpMethod method) {
  switch (method) {
    case HttpMethod::Delete: return 0;
    case HttpMethod::Patch: return 1;
    case HttpMethod::Post: return 2;
    case HttpMethod::Get: return 3;
    default: return 4;
  }
}

std::string_view row_emoji(const Row& row) {
  // Has to come first, as an untested row also carries a parameter class. Classes 2 and 3 both end
  // up green, so a tested operation without parameters counts as fully tested.
  if (!row.tested()) return "❌";
  if (row.parameter_class == 0) return "🔴";
  if (row.parameter_class == 1) return "🟡";
  return "🟢";
}

// Holds references to the output string and the options, so both must outlive it. The caller also
// appends to the same string directly; the report is simply the order of those calls.
class MarkdownWriter {
 public:
  MarkdownWriter(std::string& out, const MarkdownReportOptions& options) : out_(out), options_(options) {}

  template <class... Args>
  void format(fmt::format_string<Args...> text, Args&&... args) {
    fmt::format_to(std::back_inserter(out_), text, std::forward<Args>(args)...);
  }

  // A code span that shows `text` as it is, whatever it holds.
  void code_cell(std::string_view raw) {
    // Escaping comes before the backticks are counted, so the fence is measured on the text that
    // is really written.
    const std::string text = reports::escape_controls(raw);
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char c : text) {
      // Counts consecutive backticks and starts over at any other character, so `longest` ends as
      // the longest run.
      run = c == '`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    std::string fence(longest + 1, '`');
    // Markdown strips one space from each side of a code span. The padding is what gets stripped,
    // which keeps a backtick at the edge apart from the fence and saves the spaces of a text that
    // has them at both ends. A path /a`b is written as `` /a`b ``.
    bool pad = longest > 0 || (text.size() > 1 && text.front() == ' ' && text.back() == ' ');
    out_ += fence;
    if (pad) out_ += ' ';
    for (char c : text) {
      if (c == '|')
        out_ += "\\|";
      else
        out_ += c;
    }
    if (pad) out_ += ' ';
    out_ += fence;
  }

  // Header, alignment row and body each test the same columns in bit order; they must stay in
  // step, or cells would land under the wrong heading. A new column needs a change in all three.
  void table(std::span<const Row* const> rows) {
    const MarkdownColumns columns = options_.columns;
    out_ += "| | Method | Path";
    if (columns.has(MarkdownColumns::kParameters)) out_ += " | Parameters";
    if (columns.has(MarkdownColumns::kKeywords)) out_ += " | Keywords";
    if (columns.has(MarkdownColumns::kResponses)) out_ += " | Responses";
    if (columns.has(MarkdownColumns::kExamples)) out_ += " | Examples";
    out_ += " |\n|:---:|--------|------";
    // Runs through 1, 2, 4 and 8, adding one centred column for each bit set; the next shift gives
    // 16 and ends the loop.
    for (std::uint8_t bit = 1; bit <= 8; bit <<= 1)
      if (columns.has(bit)) out_ += "|:---:";
    out_ += "|\n";
    for (const Row* row : rows) {
      format("| {} | `{}` | ", row_emoji(*row), method_name(row->method));
      code_cell(row->path);
      auto cell = [&](std::uint8_t column, const Pair& pair) {
        // An untested row shows 0 covered whatever its tally says, next to the real total.
        if (columns.has(column)) format(" | {}/{}", row->tested() ? pair.covered : 0, pair.total);
      };
      cell(MarkdownColumns::kParameters, row->parameters);
      cell(MarkdownColumns::kKeywords, row->keywords);
      cell(MarkdownColumns::kResponses, row->responses);
      cell(MarkdownColumns::kExamples, row->examples);
      out_ += " |\n";
    }
  }

  // Shows 10 rows openly, folds up to 40 more and only counts the rest. With 63 rows that is 10,
  // then 40, then "and 13 more". `rows` must be sorted already, since the order decides which ones
  // are cut.
  void section(std::string_view emoji, std::string_view title, std::span<const Row* const> rows) {
    const std::size_t n = rows.size();
    format("### {} {} ({})\n\n", emoji, title, n);
    table(rows.first(std::min<std::size_t>(n, 10)));
    if (n > 10) {
      std::size_t more = std::min<std::size_t>(n - 10, 40);
      // The blank line after the summary tag is needed: without it GitHub would not render the
      // table inside the HTML block as Markdown.
      format("\n<details>\n<summary>{} more</summary>\n\n", more);
      table(rows.subspan(10, more));
      out_ += "\n</details>\n";
    }
    if (n > 50) {
      if (options_.report_url)
        format("\n… and {} more — [view full report]({})\n", n - 50, *options_.report_url);
      else
        format("\n… and {} more\n", n - 50);
    }
  }

  // One line of the summary block: label, bar, "a/b" and the percentage.
  void bar_line(std::string_view label, const Pair& pair, std::size_t width) {
    out_ += label;
    if (pair.total == 0) {
      for (int i = 0; i < 20; ++i) out_ += "░";
      // Puts the dash in the last column of the right-aligned counts: two separating spaces plus
      // `width` - 1. This needs `width` to be at least 1.
      out_.append(2 + width - 1, ' ');
      out_ += "—\n";
      return;
    }
    double ratio = static_cast<double>(pair.covered) / static_cast<double>(pair.total);
    // Each cell stands for 5%. 7 of 12 gives 11.67, so 12 cells are filled, and the percentage
    // reads 58. The minimum keeps the bar within its 20 cells.
    auto filled = static_cast<int>(std::min(20.0, std::round(ratio * 20)));
    // The block characters take several bytes in UTF-8, so they are appended as strings, one cell
    // at a time.
    for (int i = 0; i < 20; ++i) out_ += i < filled ? "█" : "░";
    format("  {:>{}}  {:>4}%\n", fmt::format("{}/{}", pair.covered, pair.total), width,
           static_cast<long long>(std::round(ratio * 100)));
  }

 private:
  std::string& out_;
  const MarkdownReportOptions& options_;
};

// Must measure the same "a/b" text that `bar_line` prints, or the columns would not line up.
std::size_t pair_width(const Pair& pair) { return fmt::formatted_size("{}/{}", pair.covered, pair.total); }

}  // namespace

std::string column_names(MarkdownColumns columns) {
  // The position in this array is the bit number, so the order must follow the constants of
  // `MarkdownColumns`. Bits 1 and 4 set give "parameters, responses".
  static constexpr std::string_view kNames[] = {"parameters", "keywords", "responses", "examples"};
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (!columns.has(static_cast<std::uint8_t>(1 << i))) continue;
    if (!out.empty()) out += ", ";
    out += kNames[i];
  }
  return out;
}

std::string write_markdown_report(const OperationsMap& map, const MarkdownReportOptions& options) {
  std::vector<Row> rows;
  reports::for_each_operation(map, [&](HttpMethod method, std::string_view path, const Operation& operation) {
    rows.push_back(make_row(method, path, operation, options.weak_threshold));
  });

  Pair operations{0, rows.size()};
  Pair parameters, keywords, responses, examples;
  // Pointers into `rows`, which must not grow or be reordered from here on; sorting moves only the
  // pointers.
  std::vector<const Row*> untested, tested;
  std::uint64_t partially_tested = 0;
  bool tested_without_covered_parameter = false;
  for (const Row& row : rows) {
    parameters += row.parameters;
    keywords += row.keywords;
    responses += row.responses;
    examples += row.examples;
    if (!row.tested()) {
      untested.push_back(&row);
      continue;
    }
    operations.covered += 1;
    tested.push_back(&row);
    if (row.partially_tested) partially_tested += 1;
    if (row.parameter_class == 0) tested_without_covered_parameter = true;
  }
  // Riskier methods come first, then paths in byte order. Methods that share rank 4 on the same
  // path keep the order of the map.
  std::stable_sort(untested.begin(), untested.end(), [](const Row* a, const Row* b) {
    return std::pair(method_rank(a->method), a->path) < std::pair(method_rank(b->method), b->path);
  });
  // Weakest parameter coverage first, so the rows most in need of work stay above the fold.
  // Operations without parameters come last, and methods of one path keep the order of the map.
  std::stable_sort(tested.begin(), tested.end(), [](const Row* a, const Row* b) {
    return std::pair(a->parameter_class, a->path) < std::pair(b->parameter_class, b->path);
  });

  const std::uint64_t p = rows.size();
  const std::uint64_t u = untested.size();
  const std::uint64_t w = partially_tested;
  // Cannot wrap below zero: partially tested rows are counted among the tested ones only, so the
  // untested and partial groups never overlap.
  const std::uint64_t f = p - u - w;
  const std::string_view noun = p == 1 ? "operation" : "operations";
  const bool pr = options.is_pull_request;
  // Asks for at least one defined parameter, so an API without parameters is not reported as 0%
  // covered.
  const bool no_parameter_covered = parameters.total > 0 && parameters.covered == 0;

  std::string out;
  MarkdownWriter md(out, options);
  out += "<!-- varnitel-coverage-report -->\n";
  // The first case that holds; the pull-request wording speaks of merging.
  auto verdict = [&](std::string_view plain, std::string_view merging, auto... args) {
    md.format(fmt::runtime(pr ? merging : plain), args...);
  };
  // The order of the cases matters: untested operations outrank missing parameter coverage, which
  // outranks partial coverage. A map without operations fails the first test by `p > 0` and ends
  // at "All 0 operations tested."
  if (p > 0 && u == p)
    verdict("## All {} {} untested. Please review.\n",
            "## Merging this PR will leave all {} {} untested. Please review.\n", p, noun);
  else if (u > 0)
    verdict("## {} of {} {} untested. Please review.\n",
            "## Merging this PR will leave {} of {} {} untested. Please review.\n", u, p, noun);
  else if (no_parameter_covered)
    verdict("## All {} {} tested — but 0% parameter coverage. Please review.\n",
            "## Merging this PR leaves all {} {} tested — but 0% parameter coverage. Please review.\n", p, noun);
  else if (w == 0)
    verdict("## All {} {} tested.\n", "## All {} {} tested.\n", p, noun);
  else
    verdict("## All {} {} tested — {} with partial coverage. Please review.\n",
            "## Merging this PR leaves all {} {} tested — {} with partial coverage. Please review.\n", p, noun, w);
  out += "\n";

  // The two trailing spaces are a Markdown line break; without them the counts would run together
  // on one line.
  if (u > 0) md.format("`❌ {}` untested  \n", u);
  if (w > 0) md.format("`{} {}` partial  \n", tested_without_covered_parameter ? "🔴" : "🟡", w);
  // The second condition keeps the block from being empty for a map without operations, which
  // shows a count of 0.
  if (f > 0 || (u == 0 && w == 0)) md.format("`✅ {}` tested\n", f);
  out += "\n";

  const MarkdownColumns columns = options.columns;
  struct Line {
    std::string_view label;
    std::uint8_t column;  // 0: always shown
    // Refers to the sums above, so they must be final before the lines are printed.
    const Pair& pair;
  };
  const Line lines[] = {{"Operations  ", 0, operations},
                        {"Parameters  ", MarkdownColumns::kParameters, parameters},
                        {"Keywords    ", MarkdownColumns::kKeywords, keywords},
                        {"Responses   ", MarkdownColumns::kResponses, responses},
                        {"Examples    ", MarkdownColumns::kExamples, examples}};
  // The widest "a/b" among the lines shown sets the column for all of them. Lines with a total of
  // 0 print a dash and do not count, and 1 is the least `bar_line` can work with.
  std::size_t width = 1;
  for (const Line& line : lines)
    if ((line.column == 0 || columns.has(line.column)) && line.pair.total > 0)
      width = std::max(width, pair_width(line.pair));
  out += "```\n";
  for (const Line& line : lines)
    if (line.column == 0 || columns.has(line.column)) md.bar_line(line.label, line.pair, width);
  out += "```\n";

  if (no_parameter_covered)
    md.format("> ⚠️ **Parameter coverage is 0%** — {} parameters defined but none were tested.\n",
              parameters.total);
  if (keywords.total > 0 && keywords.covered == 0)
    md.format("> ⚠️ **Keyword coverage is 0%** — {} keywords defined but none were tested.\n", keywords.total);
  out += "\n";

  if (u > 0) {
    out += "---\n\n";
    md.section("❌", "Untested", untested);
    out += "\n";
  }
  if (!tested.empty()) {
    // The heading takes the symbol of the worst row: red if any tested operation has no covered
    // parameter, else yellow if any is weak, else green.
    bool any_none = false, any_weak = false;
    for (const Row* row : tested) {
      any_none = any_none || row->parameter_class == 0;
      any_weak = any_weak || row->parameter_class == 1;
    }
    md.section(any_none ? "🔴" : any_weak ? "🟡" : "🟢", "Tested", tested);
    out += "\n";
  }

  out += "---\n\n";
  if (options.report_url) md.format("📊 [View full report]({}) | ", *options.report_url);
  md.format("Powered by [Varnitel]({}) v{}\n", kVarnitelSite, kVarnitelVersion);
  if (options.sub_text) md.format("\n<sub>{}</sub>\n", *options.sub_text);
  return out;
}

}  // namespace varnitel

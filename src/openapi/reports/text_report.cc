// Rows are counted per operation from the parameters' classes (missed,
// partial, covered), then handed to the table renderer; the list of missed
// parameters follows the table. Every text the description gave (paths,
// parameter names, media types) goes in with its control characters
// escaped: the report is printed to terminals, and the table measures what
// they will show. Tested by tests/cpp/reports/reports_text_test.cc.

#include "openapi/reports/text_report.h"

#include <cmath>        // std::fabs
#include <cstdint>      // std::uint8_t
#include <limits>       // std::numeric_limits
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <utility>      // std::pair
#include <vector>       // std::vector

#include <fmt/format.h>

#include "openapi/operations/operations_map.h"
#include "openapi/reports/text_table.h"
#include "openapi/reports/walk.h"

namespace varnitel {
namespace {

using reports::ParameterClass;
using reports::TableCell;

constexpr std::size_t kOperationMinWidth = 30;

struct Counts {
  std::uint64_t missed = 0;
  std::uint64_t partial = 0;
  std::uint64_t covered = 0;

  std::uint64_t params() const noexcept { return missed + partial + covered; }
};

Counts count_parameters(const Operation& operation) {
  Counts counts;
  for (const Parameter& parameter : operation.parameters) {
    switch (reports::classify_parameter(parameter)) {
      case ParameterClass::Missed: counts.missed += 1; break;
      case ParameterClass::Partial: counts.partial += 1; break;
      case ParameterClass::Covered: counts.covered += 1; break;
    }
  }
  return counts;
}

bool any_parameter_hit(const Operation& operation) {
  for (const Parameter& parameter : operation.parameters)
    if (reports::parameter_hits(parameter) > 0) return true;
  return false;
}

// The Operation column is at least 30 wide: its cells carry the spaces.
// Labels are one line: the texts in them have their newlines escaped.
std::string pad_label(std::string text) {
  std::size_t width = reports::display_width(text);
  if (width < kOperationMinWidth) text.append(kOperationMinWidth - width, ' ');
  return text;
}

std::vector<TableCell> make_row(std::string label, const Counts& counts, bool colored) {
  std::optional<double> cover;
  if (counts.params() > 0)
    cover = static_cast<double>(counts.covered) / static_cast<double>(counts.params()) * 100.0;
  std::uint8_t colour = 0;
  if (colored && cover) {
    if (std::fabs(*cover - 100.0) < std::numeric_limits<double>::epsilon())
      colour = 32;
    else if (*cover >= 80.0)
      colour = 33;
    else
      colour = 31;
  }
  return {{pad_label(std::move(label)), 0},
          {fmt::format("{}", counts.params()), 0},
          {fmt::format("{}", counts.missed), colour},
          {fmt::format("{}", counts.partial), colour},
          {cover ? fmt::format("{:.2f}%", *cover) : std::string("-"), colour}};
}

void write_missing_parameters(std::string& out, const OperationsMap& map, bool skip_empty) {
  bool started = false;
  reports::for_each_operation(map, [&](HttpMethod method, std::string_view path, const Operation& operation) {
    if (skip_empty && !any_parameter_hit(operation)) return;
    // Groups by location, in the order of their first missed parameter.
    std::vector<std::pair<ParameterLocation, std::vector<std::string>>> groups;
    for (const Parameter& parameter : operation.parameters) {
      if (reports::parameter_hits(parameter) > 0) continue;
      auto group = groups.begin();
      while (group != groups.end() && group->first != parameter.location) ++group;
      if (group == groups.end()) group = groups.insert(groups.end(), {parameter.location, {}});
      group->second.push_back(reports::escape_controls(reports::parameter_report_name(parameter)));
    }
    if (groups.empty()) return;
    if (!started) out += "\n\nUncovered Parameters:";
    started = true;
    fmt::format_to(std::back_inserter(out), "\n{} {}:", method_name(method), reports::escape_controls(path));
    for (const auto& [location, names] : groups)
      fmt::format_to(std::back_inserter(out), "\n    {}: {}", location_text(location), fmt::join(names, ", "));
  });
}

}  // namespace

std::string write_text_report(const OperationsMap& map, const TextReportOptions& options) {
  std::vector<std::vector<TableCell>> rows;
  rows.push_back({{pad_label("Operation"), 0}, {"Params", 0}, {"Missed", 0}, {"Partial", 0}, {"Cover", 0}});
  Counts totals;
  reports::for_each_operation(map, [&](HttpMethod method, std::string_view path, const Operation& operation) {
    Counts counts = count_parameters(operation);
    if (counts.missed == 0 && counts.partial == 0 && options.skip_covered) {
      totals.covered += counts.covered;
      return;
    }
    if (options.skip_empty && !any_parameter_hit(operation)) return;
    rows.push_back(
        make_row(fmt::format("{} {}", method_name(method), reports::escape_controls(path)), counts, options.colored));
    totals.missed += counts.missed;
    totals.partial += counts.partial;
    totals.covered += counts.covered;
  });
  const std::size_t total_row = rows.size();
  rows.push_back(make_row("TOTAL", totals, options.colored));

  std::vector<std::size_t> rules{1};
  if (total_row != 1) rules.push_back(total_row);
  const std::vector<reports::TableColumn> columns = {{false, 0}, {true, 3}, {true, 3}, {true, 3}, {true, 3}};
  std::string out = reports::render_table(rows, columns, rules, options.width);
  if (options.show_missing_parameters) write_missing_parameters(out, map, options.skip_empty);
  return out;
}

}  // namespace varnitel

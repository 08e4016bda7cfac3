#pragma once
// The Markdown report, meant for a pull-request comment: a marker line a
// bot can find the comment by, a verdict, coverage bars, warnings and the
// tables of untested and tested operations.

#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

struct OperationsMap;

/// Which coverage columns the summary block and the tables show; they
/// always appear in bit order.
struct MarkdownColumns {
  static constexpr std::uint8_t kParameters = 1;
  static constexpr std::uint8_t kKeywords = 2;
  static constexpr std::uint8_t kResponses = 4;
  static constexpr std::uint8_t kExamples = 8;
  static constexpr std::uint8_t kAll = 15;

  std::uint8_t bits = kAll;

  bool has(std::uint8_t column) const noexcept { return (bits & column) != 0; }
};

/// Names of the set columns in bit order joined by ", ": the full set is
/// "parameters, keywords, responses, examples", the empty set "".
std::string column_names(MarkdownColumns columns);

struct MarkdownReportOptions {
  std::optional<std::string> report_url;  // links the truncation lines and the footer
  /// A tested operation whose share of covered parameters is below this
  /// counts as partially tested. No range check.
  double weak_threshold = 1.0;
  bool is_pull_request = false;  // "Merging this PR ..." verdicts
  std::optional<std::string> sub_text;  // small print under the footer
  MarkdownColumns columns;
};

/// Never fails. Paths are written as code spans in table cells, with "|"
/// escaped and a longer fence around backticks, so a path cannot break the
/// table or add markup; `report_url` and `sub_text` are the caller's own
/// Markdown and are written as given.
std::string write_markdown_report(const OperationsMap& map, const MarkdownReportOptions& options);

}  // namespace varnitel

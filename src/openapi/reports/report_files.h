#pragma once
// Report formats by name, their default file names, the option lists the
// report methods validate, and the report file writer. Failures are values
// whose message is the text of the Python exception the binding raises
// (ValueError for the options, OSError for the files).

#include <cstdint>      // std::uint8_t
#include <expected>     // std::expected
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "openapi/reports/html/html_report.h"
#include "openapi/reports/markdown_report.h"

namespace varnitel {

enum class ReportFormat : std::uint8_t { Html = 0, Json = 1, Markdown = 2 };

/// A refused option value; the binding raises ValueError with `message`.
struct ReportOptionError {
  std::string message;
};

/// Exactly "html", "json" or "markdown" (case matters).
///
///   parse_report_format("HTML") → "Invalid format: 'HTML'. Supported formats: html, json, markdown"
std::expected<ReportFormat, ReportOptionError> parse_report_format(std::string_view name);

/// "coverage.html", "coverage.json", "coverage.md".
std::string_view default_report_file(ReportFormat format) noexcept;

/// The report of `format` as `generate_report` and `save_report` make it:
/// the HTML page with `html` (its title and suggestions), the JSON report,
/// or the Markdown report with its default options (`html` unused).
std::string render_report(const OperationsMap& map, ReportFormat format, const HtmlReportOptions& html);

/// Column names in any ASCII case; repeats allowed. An empty list fails
/// ("columns must not be empty. Valid columns: ..."), as does the first
/// unknown name ("unknown column: {name}. Valid columns: ...").
std::expected<MarkdownColumns, ReportOptionError> parse_markdown_columns(std::span<const std::string_view> names);

/// The text report's `show_missing` items: every item must be "parameter"
/// in any ASCII case ("Invalid report item: {item}. Possible values:
/// parameter"); answers whether the missing parameters are shown (false
/// for an empty list).
std::expected<bool, ReportOptionError> parse_show_missing(std::span<const std::string_view> items);

/// A file that could not be written; the binding raises OSError with
/// `message`, e.g. "Failed to create file out/x.json: No such file or
/// directory (os error 2)".
struct ReportFileError {
  enum class Kind : std::uint8_t { Create = 0, Write = 1, Flush = 2 };
  Kind kind = Kind::Create;
  int error_number = 0;
  std::string message;
};

/// Creates or truncates `path` (mode 0666 before the umask; parent
/// directories are not created) and writes `text` through an 8192-byte
/// buffer: a shorter text goes out when the buffer is flushed, so its
/// failure is a Flush error; a text of 8192 bytes or more is written at
/// once, so its failure is a Write error. No sync to disk.
std::expected<void, ReportFileError> write_report_file(std::string_view path, std::string_view text);

}  // namespace varnitel

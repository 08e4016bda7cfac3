// Tested by tests/cpp/reports/reports_files_test.cc.

#include "openapi/reports/report_files.h"

#include <fcntl.h>   // open
#include <unistd.h>  // write, close

#include <cerrno>        // errno
#include <system_error>  // std::system_category

#include <fmt/format.h>

#include "openapi/reports/json_report.h"

namespace varnitel {
namespace {

// Turns option texts into typed values and reports into files. Format names, column lists and
// show-missing items are checked here, and a refusal comes back as a value carrying a finished
// message. Rendering only picks the writer for a format and returns its text; nothing reaches the
// disk until that text is passed to the file writer. There a descriptor is opened, owned by a
// closer and written in a loop, and the first failing step becomes the error.
constexpr std::size_t kBufferSize = 8192;
constexpr std::string_view kColumnNames = "parameters, keywords, responses, examples";

// Only `text` is folded, so `lower` must already be lower case or nothing with a capital there can
// match. Bytes outside A-Z compare exactly.
bool equals_ascii_nocase(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

ReportFileError file_error(ReportFileError::Kind kind, std::string_view path, int error_number) {
  // Indexed by the numeric value of `kind`, so the order must stay Create, Write, Flush.
  static constexpr std::string_view kTexts[] = {"Failed to create file", "Failed to write to file",
                                                "Failed to flush data to file"};
  return {kind, error_number,
          fmt::format("{} {}: {} (os error {})", kTexts[static_cast<int>(kind)], path,
                      std::system_category().message(error_number), error_number)};
}

// Writes all of `data`, retrying after interruptions and short writes.
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // An interrupted call wrote nothing, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this exit, a write that makes no progress would loop forever.
    if (n == 0) return EIO;
    // After a short write only the rest is sent: 4096 of 10000 bytes written leaves 5904 for the
    // next turn.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&) = delete;  // one owner closes the descriptor
  FileCloser& operator=(const FileCloser&) = delete;
  // Runs on every return after the open, once any error value has been built.
  ~FileCloser() { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::expected<ReportFormat, ReportOptionError> parse_report_format(std::string_view name) {
  if (name == "html") return ReportFormat::Html;
  if (name == "json") return ReportFormat::Json;
  if (name == "markdown") return ReportFormat::Markdown;
  return std::unexpected(
      ReportOptionError{fmt::format("Invalid format: '{}'. Supported formats: html, json, markdown", name)});
}

std::string_view default_report_file(ReportFormat format) noexcept {
  switch (format) {
    case ReportFormat::Html: return "coverage.html";
    case ReportFormat::Json: return "coverage.json";
    case ReportFormat::Markdown: return "coverage.md";
  }
  return "";
}

std::string render_report(const OperationsMap& map, ReportFormat format, const HtmlReportOptions& html) {
  switch (format) {
    case ReportFormat::Html: return write_html_report(map, html);
    case ReportFormat::Json: return write_json_report(map);
    case ReportFormat::Markdown: return write_markdown_report(map, {});
  }
  return {};
}

std::expected<MarkdownColumns, ReportOptionError> parse_markdown_columns(std::span<const std::string_view> names) {
  if (names.empty())
    return std::unexpected(
        ReportOptionError{fmt::format("columns must not be empty. Valid columns: {}", kColumnNames)});
  static constexpr std::pair<std::string_view, std::uint8_t> kColumns[] = {
      {"parameters", MarkdownColumns::kParameters},
      {"keywords", MarkdownColumns::kKeywords},
      {"responses", MarkdownColumns::kResponses},
      {"examples", MarkdownColumns::kExamples}};
  MarkdownColumns columns{0};
  for (std::string_view name : names) {
    // Zero marks "no match", so each column in the table needs a non-zero bit.
    std::uint8_t bit = 0;
    for (const auto& [column, column_bit] : kColumns)
      if (equals_ascii_nocase(name, column)) bit = column_bit;
    if (bit == 0)
      return std::unexpected(
          ReportOptionError{fmt::format("unknown column: {}. Valid columns: {}", name, kColumnNames)});
    // OR makes order and repeats irrelevant: "Keywords" followed by "keywords" sets the same bit
    // once.
    columns.bits |= bit;
  }
  return columns;
}

std::expected<bool, ReportOptionError> parse_show_missing(std::span<const std::string_view> items) {
  for (std::string_view item : items)
    if (!equals_ascii_nocase(item, "parameter"))
      return std::unexpected(
          ReportOptionError{fmt::format("Invalid report item: {}. Possible values: parameter", item)});
  return !items.empty();
}

std::expected<void, ReportFileError> write_report_file(std::string_view path, std::string_view text) {
  // A path with a NUL byte names no file the system could open.
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(file_error(ReportFileError::Kind::Create, path, EINVAL));
  // A view need not end in NUL, which `open` requires, hence the copy.
  std::string name(path);
  // Truncation happens on opening, so a write that fails later has already lost the old contents.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(file_error(ReportFileError::Kind::Create, path, errno));
  FileCloser closer(fd);

  // The file is written as through an 8192-byte buffer: a text that fits
  // would wait in the buffer and go out with the flush, a longer one
  // bypasses it. With one text either way is one write of all of it, so
  // only the name of the failing step differs.
  auto kind = text.size() < kBufferSize ? ReportFileError::Kind::Flush : ReportFileError::Kind::Write;
  // An empty text makes no write call and succeeds, leaving an empty file.
  if (int error = write_all(fd, text); error != 0) return std::unexpected(file_error(kind, path, error));
  return {};
}

}  // namespace varnitel

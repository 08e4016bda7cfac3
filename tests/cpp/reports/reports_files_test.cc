#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "openapi/reports/report_files.h"

namespace varnitel {
namespace {

class ReportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("varnitel-reports-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
};

TEST_F(ReportFiles, CreatesAndTruncates) {
  std::string path = (dir_ / "coverage.json").string();
  ASSERT_TRUE(write_report_file(path, std::string(20000, 'x')));
  ASSERT_TRUE(write_report_file(path, "short"));
  EXPECT_EQ(read(path), "short");
  ASSERT_TRUE(write_report_file(path, ""));
  EXPECT_EQ(read(path), "");

  // Mode 0666 before the umask.
  mode_t old = ::umask(022);
  std::string fresh = (dir_ / "fresh.md").string();
  auto written = write_report_file(fresh, "# x\n");
  ::umask(old);
  ASSERT_TRUE(written);
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ReportFiles, Errors) {
  std::string missing = (dir_ / "no-such-dir" / "coverage.md").string();
  auto created = write_report_file(missing, "x");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, ReportFileError::Kind::Create);
  EXPECT_EQ(created.error().message,
            "Failed to create file " + missing + ": No such file or directory (os error 2)");

  auto with_nul = write_report_file(std::string_view("a\0b", 3), "x");
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error().kind, ReportFileError::Kind::Create);

  // A short text fails when the buffer is flushed, a long one when it is
  // written past the buffer.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto flushed = write_report_file("/dev/full", std::string(8191, 'x'));
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().message, "Failed to flush data to file /dev/full: No space left on device (os error 28)");
  auto written = write_report_file("/dev/full", std::string(8192, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "Failed to write to file /dev/full: No space left on device (os error 28)");
}

TEST(ReportOptions, Formats) {
  EXPECT_EQ(parse_report_format("html"), ReportFormat::Html);
  EXPECT_EQ(parse_report_format("json"), ReportFormat::Json);
  EXPECT_EQ(parse_report_format("markdown"), ReportFormat::Markdown);
  for (std::string_view name : {"HTML", "md", "", "json "})
    EXPECT_EQ(parse_report_format(name).error().message,
              "Invalid format: '" + std::string(name) + "'. Supported formats: html, json, markdown");
  EXPECT_EQ(default_report_file(ReportFormat::Html), "coverage.html");
  EXPECT_EQ(default_report_file(ReportFormat::Json), "coverage.json");
  EXPECT_EQ(default_report_file(ReportFormat::Markdown), "coverage.md");
}

TEST(ReportOptions, MarkdownColumns) {
  auto parse = [](std::vector<std::string_view> names) { return parse_markdown_columns(names); };
  EXPECT_EQ(parse({"Parameters", "EXAMPLES", "parameters"})->bits,
            MarkdownColumns::kParameters | MarkdownColumns::kExamples);
  EXPECT_EQ(parse({"responses", "keywords"})->bits, MarkdownColumns::kResponses | MarkdownColumns::kKeywords);
  EXPECT_EQ(parse({}).error().message, "columns must not be empty. Valid columns: parameters, keywords, responses, examples");
  EXPECT_EQ(parse({"keywords", "Params", "nope"}).error().message,
            "unknown column: Params. Valid columns: parameters, keywords, responses, examples");
}

TEST(ReportOptions, ShowMissing) {
  auto parse = [](std::vector<std::string_view> items) { return parse_show_missing(items); };
  EXPECT_EQ(parse({}), false);
  EXPECT_EQ(parse({"Parameter", "parameter"}), true);
  EXPECT_EQ(parse({"parameter", "keyword"}).error().message, "Invalid report item: keyword. Possible values: parameter");
}

}  // namespace
}  // namespace varnitel

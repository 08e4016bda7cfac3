/*
 * Pins the Markdown that write_markdown_report produces, down to spacing and emoji. A test builds
 * an OperationsMap from an inline description, records hits on operations and parameters, renders
 * the map and compares the whole text or chosen fragments. Hits stay in the map between renders,
 * so steps within a test depend on their order: Verdicts walks one map from nothing called to
 * everything called. Small helpers draw the expected bars and cut one section out of a large
 * report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "openapi/reports/markdown_report.h"
#include "reports_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// Expected progress bar of 20 cells, the first `full` of them filled. Callers pass the rounded
// share: 1 of 3 gives 6.67, so 7 cells, and 3 of 5 gives 12. Each cell takes several bytes in
// UTF-8, so the string's size is not its width on screen.
std::string bar(int full) {
  std::string out;
  for (int i = 0; i < 20; ++i) out += i < full ? "█" : "░";
  return out;
}

// With nothing to measure, each summary line shows a dash instead of 0%, and the verdict still
// reads as tested. No section table is written, because there are no rows.
TEST(MarkdownReport, EmptyMap) {
  EXPECT_EQ(write_markdown_report(build(R"({"paths":{}})"), {}),
            "<!-- varnitel-coverage-report -->\n"
            "## All 0 operations tested.\n"
            "\n"
            "`✅ 0` tested\n"
            "\n"
            "```\n"
            "Operations  " + bar(0) + "  —\n"
            "Parameters  " + bar(0) + "  —\n"
            "Keywords    " + bar(0) + "  —\n"
            "Responses   " + bar(0) + "  —\n"
            "Examples    " + bar(0) + "  —\n"
            "```\n"
            "\n"
            "---\n"
            "\n"
            "Powered by [Varnitel](https://varnitel.dev) v0.23.4\n");
}

// The summary adds up the table's columns: parameters 0/1 + 1/2 = 1/3, keywords 1/2 + 2/3 = 3/5,
// responses 1/2 + 1/2 = 2/4. A total of zero gives a dash, right-aligned to the widest fraction.
// The POST row comes first because its class is worse, and that worst class also supplies the icon
// of the heading and of the partial count.
TEST(MarkdownReport, RecordedTraffic) {
  OperationsMap map = pets_with_traffic();
  EXPECT_EQ(write_markdown_report(map, {}),
            "<!-- varnitel-coverage-report -->\n"
            "## All 2 operations tested — 2 with partial coverage. Please review.\n"
            "\n"
            "`🔴 2` partial  \n"
            "\n"
            "```\n"
            "Operations  " + bar(20) + "  2/2   100%\n"
            "Parameters  " + bar(7) + "  1/3    33%\n"
            "Keywords    " + bar(12) + "  3/5    60%\n"
            "Responses   " + bar(10) + "  2/4    50%\n"
            "Examples    " + bar(0) + "    —\n"
            "```\n"
            "\n"
            "### 🔴 Tested (2)\n"
            "\n"
            "| | Method | Path | Parameters | Keywords | Responses | Examples |\n"
            "|:---:|--------|------|:---:|:---:|:---:|:---:|\n"
            "| 🔴 | `POST` | `/pets` | 0/1 | 1/2 | 1/2 | 0/0 |\n"
            "| 🟡 | `GET` | `/pets` | 1/2 | 2/3 | 1/2 | 0/0 |\n"
            "\n"
            "---\n"
            "\n"
            "Powered by [Varnitel](https://varnitel.dev) v0.23.4\n");

  // The pull-request wording, the links, the small print and one column.
  MarkdownReportOptions options{.report_url = "https://ci/r", .weak_threshold = 0.5, .is_pull_request = true,
                                .sub_text = "run 7", .columns = {MarkdownColumns::kParameters}};
  // With the threshold at 0.5, GET at 1/2 parameters turns green, since a share equal to the
  // threshold is not weak. POST at 0/1 stays red, so one operation is partial and one tested. The
  // column choice trims both the summary and the table, but the Operations line remains.
  EXPECT_EQ(write_markdown_report(map, options),
            "<!-- varnitel-coverage-report -->\n"
            "## Merging this PR leaves all 2 operations tested — 1 with partial coverage. Please review.\n"
            "\n"
            "`🔴 1` partial  \n"
            "`✅ 1` tested\n"
            "\n"
            "```\n"
            "Operations  " + bar(20) + "  2/2   100%\n"
            "Parameters  " + bar(7) + "  1/3    33%\n"
            "```\n"
            "\n"
            "### 🔴 Tested (2)\n"
            "\n"
            "| | Method | Path | Parameters |\n"
            "|:---:|--------|------|:---:|\n"
            "| 🔴 | `POST` | `/pets` | 0/1 |\n"
            "| 🟢 | `GET` | `/pets` | 1/2 |\n"
            "\n"
            "---\n"
            "\n"
            "📊 [View full report](https://ci/r) | Powered by [Varnitel](https://varnitel.dev) v0.23.4\n"
            "\n"
            "<sub>run 7</sub>\n");
}

TEST(MarkdownReport, Verdicts) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{
    "get":{"parameters":[{"name":"q","in":"query","schema":{"minimum":1}}]},
    "put":{}}}})");
  // Renders the report afresh on each call and returns its first heading line. The map is captured
  // by reference, so hits added between calls change the answer.
  auto verdict = [&](bool pr) {
    std::string text = write_markdown_report(map, {.is_pull_request = pr});
    std::size_t start = text.find("## ");
    return text.substr(start, text.find('\n', start) - start);
  };
  EXPECT_EQ(verdict(false), "## All 2 operations untested. Please review.");
  EXPECT_EQ(verdict(true), "## Merging this PR will leave all 2 operations untested. Please review.");
  std::string all_untested = write_markdown_report(map, {});
  // The two trailing spaces are a Markdown hard line break, which keeps successive counts on
  // separate lines. There is no tested line here because that count is zero.
  EXPECT_NE(all_untested.find("\n\n`❌ 2` untested  \n\n```"), std::string::npos) << all_untested;
  EXPECT_NE(all_untested.find("---\n\n### ❌ Untested (2)\n\n"), std::string::npos);
  EXPECT_NE(all_untested.find("| ❌ | `GET` | `/a` | 0/1 | 0/1 | 0/0 | 0/0 |\n| ❌ | `PUT` | `/a` | 0/0 | 0/0 | 0/0 | 0/0 |\n"),
            std::string::npos)
      << all_untested;

  hit(operation(map, "/a", HttpMethod::Put), 1);
  // PUT has no parameters, so one hit is enough to take it off the untested list. The wording then
  // moves from "All 2" to "1 of 2".
  EXPECT_EQ(verdict(false), "## 1 of 2 operations untested. Please review.");
  EXPECT_EQ(verdict(true), "## Merging this PR will leave 1 of 2 operations untested. Please review.");

  // Everything called, but no parameter covered: the 0% verdict and both
  // warnings, whatever the columns.
  hit(operation(map, "/a", HttpMethod::Get), 1);
  // Hitting GET does not hit its parameter q, so both operations are called while parameters stand
  // at 0/1.
  EXPECT_EQ(verdict(false), "## All 2 operations tested — but 0% parameter coverage. Please review.");
  EXPECT_EQ(verdict(true), "## Merging this PR leaves all 2 operations tested — but 0% parameter coverage. Please review.");
  std::string zero = write_markdown_report(map, {.columns = {MarkdownColumns::kExamples}});
  EXPECT_NE(zero.find("```\n> ⚠️ **Parameter coverage is 0%** — 1 parameters defined but none were tested.\n"
                      "> ⚠️ **Keyword coverage is 0%** — 1 keywords defined but none were tested.\n\n"),
            std::string::npos)
      << zero;

  // One operation: the singular noun.
  OperationsMap one = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{}}}})");
  hit(operation(one, "/a", HttpMethod::Get), 1);
  std::string single = write_markdown_report(one, {});
  EXPECT_NE(single.find("## All 1 operation tested.\n\n`✅ 1` tested\n"), std::string::npos) << single;
  EXPECT_NE(single.find("### 🟢 Tested (1)\n"), std::string::npos);
}

// Operation /a has three of four parameters hit, a share of 0.75. That is weak under the default
// threshold but not under 0.5. Operation /b has nothing to cover and counts as tested under both.
TEST(MarkdownReport, WeakThreshold) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{"parameters":[
    {"name":"a","in":"query","schema":{}},{"name":"b","in":"query","schema":{}},
    {"name":"c","in":"query","schema":{}},{"name":"d","in":"query","schema":{}}]}},
    "/b":{"get":{}}}})");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  hit(op, 1);
  // The schemas are empty, so there are no keywords to satisfy and one hit covers a parameter.
  for (int i = 0; i < 3; ++i) hit(op.parameters[i], 1);
  hit(operation(map, "/b", HttpMethod::Get), 1);
  std::string weak = write_markdown_report(map, {});
  EXPECT_NE(weak.find("`🟡 1` partial  \n`✅ 1` tested\n"), std::string::npos) << weak;
  EXPECT_NE(weak.find("### 🟡 Tested (2)\n"), std::string::npos);
  // Classes 1 then 3: the operation without parameters sorts last.
  EXPECT_NE(weak.find("| 🟡 | `GET` | `/a` | 3/4 | 0/0 | 0/0 | 0/0 |\n| 🟢 | `GET` | `/b` |"), std::string::npos);
  std::string strong = write_markdown_report(map, {.weak_threshold = 0.5});
  EXPECT_NE(strong.find("## All 2 operations tested.\n\n`✅ 2` tested\n"), std::string::npos) << strong;
  EXPECT_NE(strong.find("| 🟢 | `GET` | `/a` | 3/4 |"), std::string::npos);
  // A NaN threshold never counts an operation as weak.
  EXPECT_NE(write_markdown_report(map, {.weak_threshold = std::nan("")}).find("## All 2 operations tested.\n"),
            std::string::npos);
}

// Returns the path already quoted as a JSON key. Two digits keep text order equal to numeric order
// for i below 100; without the padding "/p10" would sort before "/p2".
std::string fmt_path(int i) { return std::string("\"/p") + (i < 10 ? "0" : "") + std::to_string(i) + "\""; }

// n untested GET operations /p00 ... and the rows that follow the
// section heading.
std::string untested_section(int n, std::optional<std::string> report_url = std::nullopt) {
  std::string document = R"({"openapi":"3.0.0","paths":{)";
  // The comma follows each entry but the last, as JSON requires. n must be at least 1: with no
  // operations there is no untested heading, and the substr below would throw.
  for (int i = 0; i < n; ++i) document += fmt_path(i) + std::string(i + 1 < n ? R"(:{"get":{}},)" : R"(:{"get":{}})");
  OperationsMap map = build(document + "}}");
  std::string text = write_markdown_report(map, {.report_url = report_url});
  std::size_t start = text.find("### ❌");
  // Stops at the newline directly before the closing rule, so the result keeps the newline that
  // ends its own last line. The ends_with checks rely on that.
  return text.substr(start, text.find("\n---\n", start) - start);
}

// The first 10 rows stay visible, rows 11 to 50 go into a details block, and rows past 50 are only
// counted. With 11 operations /p10 is folded alone, under a repeated table header. The blank lines
// around the inner table matter, because Markdown inside an HTML block is parsed only after one.
TEST(MarkdownReport, LongSectionsFold) {
  std::string eleven = untested_section(11);
  EXPECT_NE(eleven.find("`/p09` | 0/0 | 0/0 | 0/0 | 0/0 |\n\n<details>\n<summary>1 more</summary>\n\n"
                        "| | Method | Path | Parameters | Keywords | Responses | Examples |\n"
                        "|:---:|--------|------|:---:|:---:|:---:|:---:|\n"
                        "| ❌ | `GET` | `/p10` | 0/0 | 0/0 | 0/0 | 0/0 |\n\n</details>\n"),
            std::string::npos)
      << eleven;
  EXPECT_TRUE(eleven.ends_with("</details>\n"));

  // 50 is the last size at which each row is still written: 10 visible and 40 folded, with no
  // closing count.
  std::string fifty = untested_section(50);
  EXPECT_NE(fifty.find("<summary>40 more</summary>"), std::string::npos);
  EXPECT_TRUE(fifty.ends_with("`/p49` | 0/0 | 0/0 | 0/0 | 0/0 |\n\n</details>\n")) << fifty.substr(fifty.size() - 200);
  // The 51st row is dropped and replaced by a count, which carries a link only when a report URL
  // is given.
  EXPECT_TRUE(untested_section(51).ends_with("</details>\n\n… and 1 more\n"));
  EXPECT_TRUE(untested_section(51, "https://ci/r").ends_with("</details>\n\n… and 1 more — [view full report](https://ci/r)\n"));
  EXPECT_EQ(untested_section(51).find("`/p50`"), std::string::npos);
}

TEST(MarkdownReport, UntestedOrder) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{
    "/b":{"get":{},"put":{},"post":{},"patch":{},"delete":{},"head":{}},
    "/a":{"trace":{},"get":{},"delete":{}}}})");
  // A zero column mask leaves only icon, method and path in each row, so the rows are easy to cut
  // out below.
  std::string text = write_markdown_report(map, {.columns = {0}});
  std::string order;
  for (std::size_t at = text.find("| ❌ | `"); at != std::string::npos; at = text.find("| ❌ | `", at + 1)) {
    std::size_t end = text.find('\n', at);
    // The offset 9 is the byte length of the searched prefix, in which the cross mark takes three
    // bytes. What remains starts at the method name.
    order += text.substr(at + 9, end - at - 9) + "\n";
  }
  // Method ranks before path: DELETE, PATCH, POST, then GET, so both DELETE rows precede PATCH on
  // /b. Within one method /a comes before /b, although the description declares /b first.
  EXPECT_EQ(order,
            "DELETE` | `/a` |\nDELETE` | `/b` |\nPATCH` | `/b` |\nPOST` | `/b` |\nGET` | `/a` |\nGET` | `/b` |\n"
            "TRACE` | `/a` |\nHEAD` | `/b` |\nPUT` | `/b` |\n");  // the rest in walk order
  // The empty column set: tables keep their three columns.
  EXPECT_NE(text.find("| | Method | Path |\n|:---:|--------|------|\n"), std::string::npos);
  EXPECT_NE(text.find("```\nOperations  " + bar(0) + "  0/9     0%\n```\n"), std::string::npos) << text;
}

// Nor the terminal that prints the report: control characters are visible
// escapes, as in the text report.
TEST(MarkdownReport, PathsCannotBreakTheTable) {
  // The raw string holds JSON escapes, so the real control characters, NUL among them, appear only
  // once the description is parsed.
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{
    "/a|b":{"get":{}}, "/c`d``e":{"get":{}}, "/f\ng <!-- x -->":{"get":{}}, "`":{"get":{}},
    "/t\u001b]0;x\u0007\u001b[2J\u0000\u007f\u009b\t\r|`":{"get":{}}}})");
  std::string text = write_markdown_report(map, {.columns = {0}});
  // A bare pipe would end the table cell even inside a code span, hence the backslash.
  EXPECT_NE(text.find("| ❌ | `GET` | `/a\\|b` |\n"), std::string::npos) << text;
  // The code fence must be longer than the longest run of backticks in the path: a run of two
  // needs a fence of three. The padding spaces keep the fence apart from backticks at either end,
  // as the path made of a single backtick shows.
  EXPECT_NE(text.find("| ❌ | `GET` | ``` /c`d``e ``` |\n"), std::string::npos) << text;
  EXPECT_NE(text.find("| ❌ | `GET` | `/f\\ng <!-- x -->` |\n"), std::string::npos) << text;
  EXPECT_NE(text.find("| ❌ | `GET` | `` ` `` |\n"), std::string::npos) << text;
  EXPECT_NE(text.find("| ❌ | `GET` | `` /t\\x1b]0;x\\x07\\x1b[2J\\x00\\x7f\\u009b\\t\\r\\|` `` |\n"),
            std::string::npos)
      << text;
  // Where char is signed, bytes of multi-byte characters are negative. The c >= 0 test keeps them
  // from being counted as control characters.
  EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7f; }),
            0);
  // These two bytes are U+009B in UTF-8. Both lie above 0x7f, so the count above cannot notice
  // them.
  EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
}

// The ratio is taken first: 29 of 200 is 14.499999999999998 percent.
TEST(MarkdownReport, PercentRoundsFromTheRatio) {
  std::string document = R"({"openapi":"3.0.0","paths":{"/a":{"get":{"parameters":[)";
  for (int i = 0; i < 200; ++i)
    document += (i ? "," : "") + std::string(R"({"in":"query","schema":{},"name":"p)") + std::to_string(i) + "\"}";
  OperationsMap map = build(document + "]}}}}");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  hit(op, 1);
  for (int i = 0; i < 29; ++i) hit(op.parameters[i], 1);
  std::string text = write_markdown_report(map, {});
  // Multiplying first would give 2900/200, exactly 14.5 and a rounding tie. The bar uses the same
  // share: 0.145 of 20 cells is 2.9, drawn as 3.
  EXPECT_NE(text.find("Parameters  " + bar(3) + "  29/200    14%\n"), std::string::npos) << text;
}

// Names come out in a fixed order, whatever the order of the flags. A default value selects all
// four columns, while an explicit zero selects none.
TEST(MarkdownReport, ColumnNames) {
  EXPECT_EQ(column_names({}), "parameters, keywords, responses, examples");
  EXPECT_EQ(column_names({MarkdownColumns::kExamples | MarkdownColumns::kKeywords}), "keywords, examples");
  EXPECT_EQ(column_names({0}), "");
}

}  // namespace
}  // namespace varnitel

/*
 * Renders whole report pages from coverage maps and looks for exact pieces of markup in them, and
 * tests the helpers for metric cells and group names directly. Most page tests build a map from a
 * description, record hits on it and only then render, because the page is a finished string that
 * later hits do not change. Expected fragments are literal, so a change in attribute order or
 * white space in the writer shows up here as a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/reader.h"
#include "json/yaml.h"
#include "openapi/build.h"
#include "openapi/reports/html/html_parts.h"
#include "openapi/reports/html/html_report.h"
#include "openapi/reports/report_files.h"
#include "openapi/reports/statistic.h"
#include "html_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// Passes the fixed kReportTime, which lets a test expect the printed date and time as literals.
std::string page_of(const OperationsMap& map, HtmlReportOptions options = {}) {
  return write_html_report(map, options, kReportTime);
}

TEST(HtmlPage, EmptyMap) {
  std::string page = page_of(build(R"({"openapi":"3.0.0","paths":{}})"));
  EXPECT_TRUE(well_formed(page));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"));
  EXPECT_TRUE(page.ends_with("</script>\n</body>\n</html>\n"));
  EXPECT_TRUE(has(page, "<title>Varnitel Report</title>"));
  EXPECT_TRUE(has(page, "<body data-show-covered data-show-partial data-show-uncovered>"));
  // The map has no operations, so all five cards have a total of 0: they are neutral rather than
  // uncovered, and show a dash instead of 0 percent.
  EXPECT_EQ(count(page, "<div class=\"mc magnitude state-neutral\" style=\"--pct: 0\">"), 5u);
  EXPECT_EQ(count(page, "<span class=\"big\">—<span class=\"unit\">%</span></span><span class=\"sub\">not declared</span>"),
            5u);
  EXPECT_TRUE(has(page, "<span class=\"mc-title\">Operations</span><span class=\"mc-state\"></span></div>"
                        "<div class=\"mc-desc\">Operations called at least once</div>"));
  // The three zeros belong to the covered, partial and uncovered chips. Those stay at zero, while
  // the deprecated chip is left out when no operation is deprecated.
  EXPECT_EQ(count(page, "<span class=\"ct\">0</span>"), 3u);
  EXPECT_TRUE(lacks(page, "data-filter=\"deprecated\""));
  EXPECT_TRUE(has(page, "<div class=\"operation-list\">\n</div>"));
  EXPECT_TRUE(has(page, "<div id=\"empty-state\" class=\"empty-state\" style=\"display:none\">"));
  // Time, footer and the inline parts.
  EXPECT_TRUE(has(page, "<div class=\"time\" data-iso=\"2025-03-07T09:05:01Z\"><span class=\"rel\"></span>"
                        "<span class=\"abs\">2025-03-07 09:05:01</span></div>"));
  EXPECT_TRUE(has(page, "Varnitel <span class=\"report-footer-version\">v0.23.4</span></a></footer>"));
  EXPECT_TRUE(has(page, "<symbol id=\"vl-mark\" viewBox=\"0 0 24 24\">"));
  // %23 is the percent-encoded form of #, which in a URL would otherwise begin the fragment.
  EXPECT_TRUE(has(page, "fill='%23f76f61'"));
  EXPECT_EQ(count(page, "<style>"), 1u);
  EXPECT_TRUE(has(page, "document.addEventListener('DOMContentLoaded'"));
}

TEST(HtmlPage, TitleIsEscapedInBothPlaces) {
  std::string page = page_of(build(R"({"paths":{}})"), {.title = "A<B & C\u00a0D \"E\""});
  std::string escaped = "A&lt;B &amp; C&nbsp;D \"E\"";  // a quote is plain text in element content
  EXPECT_TRUE(has(page, "<title>" + escaped + "</title>"));
  EXPECT_TRUE(has(page, "<use href=\"#vl-mark\"/></svg>" + escaped + "</div>"));
}

TEST(HtmlPage, MetricCells) {
  struct Case {
    std::uint64_t covered, total;
    std::string_view state, figure, sub, pct;
  };
  // The state follows from the two counts: total 0 is neutral, covered 0 of some total is
  // uncovered, equal counts are covered, the rest partial. Figures are cut, not rounded: 99.99
  // becomes 99.9, where rounding would show 100.0 for a partial cell. In these cases the separator
  // depends on length: 999 and 99999 have eight digits together and keep "of", while 9999 and
  // 10000 have nine and get a slash.
  const Case cases[] = {
      {0, 0, "state-neutral", "—", "not declared", "0"},
      {0, 5, "state-uncovered", "0", "none yet", "0"},
      {3, 3, "state-covered", "100", "3 of 3 called", "100"},
      // The worked figures: multiplying first gives ...67, cut to one decimal.
      {2, 3, "state-partial", "66.6", "2 of 3 called", "66.66666666666667"},
      {9999, 10000, "state-partial", "99.9", "9999 / 10000 called", "99.99"},
      {1234, 56789, "state-partial", "2.1", "1234 / 56789 called", "2.1729560302171196"},
      {999, 99999, "state-partial", "0.9", "999 of 99999 called", "0.999009990099901"},
      {1, 1000000000, "state-partial", "0.0", "1 / 1000000000 called", "0.0000001"},
  };
  for (const Case& c : cases) {
    html::MetricCell cell = html::metric_cell(c.covered, c.total, "called", "none yet");
    std::string pct;
    // The style value keeps full precision, unlike the visible figure, and is written without an
    // exponent: 1 of 1000000000 gives 0.0000001 here and 0.0 in the figure.
    html::append_plain(pct, cell.percent);
    EXPECT_EQ(cell.state_class(), c.state) << c.covered << "/" << c.total;
    EXPECT_EQ(html::format_cell_figure(cell), c.figure) << c.covered << "/" << c.total;
    EXPECT_EQ(html::format_cell_sub(cell), c.sub) << c.covered << "/" << c.total;
    EXPECT_EQ(pct, c.pct) << c.covered << "/" << c.total;
  }
}

TEST(HtmlPage, CardsOfRecordedTraffic) {
  OperationsMap map = pets_with_traffic();
  std::string page = page_of(map);
  // The page counts its cards on its own walk of the rows; they are the
  // statistic's figures.
  CoverageStatistic s = compute_statistic(map);
  // Parameters and keywords count only when full, the other three as soon as they are seen. A
  // partly covered parameter thus adds to the total but not to the covered count.
  const std::pair<std::uint64_t, std::uint64_t> figures[] = {
      {s.operations.seen, s.operations.total}, {s.parameters.full, s.parameters.total},
      {s.keywords.full, s.keywords.total},     {s.examples.seen, s.examples.total},
      {s.responses.seen, s.responses.total}};
  for (auto [covered, total] : figures) {
    // The phrases are empty because only the figure is compared. With no examples in the map that
    // pair is 0 of 0, so the figure looked for is the dash.
    html::MetricCell cell = html::metric_cell(covered, total, "", "");
    EXPECT_TRUE(has(page, "<span class=\"big\">" + html::format_cell_figure(cell))) << covered << " of " << total;
  }
  // 2 of 2 operations, 1 of 3 parameters, 3 of 5 keywords, no examples, 2 of 4 responses.
  EXPECT_TRUE(has(page, "<div class=\"mc magnitude state-covered\" style=\"--pct: 100\">"));
  EXPECT_TRUE(has(page, "<span class=\"big\">33.3<span class=\"unit\">%</span></span>"
                        "<span class=\"sub\">1 of 3 covered</span>"));
  // The keyword card: 3 of 5 is exactly 60, and a whole number is written without decimals.
  EXPECT_TRUE(has(page, "<div class=\"mc magnitude state-partial\" style=\"--pct: 60\">"));
  EXPECT_TRUE(has(page, "<span class=\"sub\">2 of 4 received</span>"));
  EXPECT_TRUE(has(page, "<span class=\"mc-title\">Examples</span>"));
  EXPECT_TRUE(has(page, "<div class=\"mc-desc\">Documented response codes hit</div>"));
}

TEST(HtmlPage, GroupIdentity) {
  // Tags come before the path: the first tag that is not blank names the group, trimmed but
  // otherwise as written. Its key is lower case with other characters turned into hyphens and none
  // left at the ends, so "v2_API" gives v2-api. Non-ASCII letters count as such characters, which
  // is why "Ünïcode" gives n-code. A tag with nothing left for a key, such as "!!", falls into
  // "other" but keeps its name.
  struct Case {
    std::vector<std::string> tags;
    std::string_view path, key, name;
  };
  // Without tags the first telling path segment is used, in lower case but with no hyphens put in,
  // so Foo_Bar gives foo_bar. Segments such as api, v1 and v2, in either case, and parameters in
  // braces are passed over: /api/v2/{id}/Users gives users. The cases also fix the limits: v4 is
  // kept as a name, a lone opening brace is no parameter, and a path with no segment left gives
  // "other".
  const Case cases[] = {
      {{" Users Admin "}, "/x", "users-admin", "Users Admin"},
      {{"\u00a0\u3000", "  ", "pets"}, "/x", "pets", "pets"},  // blank tags are passed over
      {{"Ünïcode"}, "/x", "n-code", "Ünïcode"},
      {{"!!"}, "/x", "other", "!!"},
      {{"v2_API"}, "/x", "v2-api", "v2_API"},
      {{}, "/api/v2/{id}/Users", "users", "users"},
      {{}, "/V1/orders", "orders", "orders"},
      {{}, "/v4/items", "v4", "v4"},
      {{}, "/Foo_Bar/x", "foo_bar", "foo_bar"},
      {{}, "/Api/{a}/{b}", "other", "other"},
      {{}, "/", "other", "other"},
      {{}, "/{id}", "other", "other"},
      {{}, "/{/x", "{", "{"},
  };
  for (const Case& c : cases) {
    html::GroupIdentity identity = html::group_identity(c.tags, c.path);
    EXPECT_EQ(identity.key, c.key) << c.path;
    EXPECT_EQ(identity.name, c.name) << c.path;
  }
  std::vector<std::string> keys = {"users", "other", "other-things", "accounts", "Zeta"};
  // Keys compare by byte, so the capital in "Zeta" sorts before "accounts". Only the exact key
  // "other" moves to the end; "other-things" keeps its alphabetical place.
  std::sort(keys.begin(), keys.end(), html::group_before);
  EXPECT_EQ(keys, (std::vector<std::string>{"Zeta", "accounts", "other-things", "users", "other"}));
}

// Operations in several groups, one deprecated, one never called.
constexpr std::string_view kGroupsDocument = R"({"openapi":"3.0.0","paths":{
  "/users":{"get":{"tags":["Users"],"parameters":[{"name":"q","in":"query","schema":{"type":"integer","minimum":1}}],
                   "responses":{"200":{"description":"ok"}}},
            "post":{"tags":[" users "],"deprecated":true,"responses":{"201":{"description":"ok"}}}},
  "/api/v1/orders/{id}":{"get":{"responses":{"200":{"description":"ok"}}}},
  "/misc":{"delete":{"tags":["???"],"responses":{"204":{"description":"gone"}}}},
  "/":{"get":{"responses":{"200":{"description":"root"}}}}}})";

TEST(HtmlPage, GroupsToolBarAndRowCounts) {
  OperationsMap map = build(kGroupsDocument);
  Operation& users = operation(map, "/users", HttpMethod::Get);
  // Hits set up one operation of each kind. GET /users is called but one of its two keywords stays
  // uncovered, so it is partial; POST /users and GET / have no keywords, so the call alone makes
  // them covered; the remaining two are never called.
  hit(users, 1);
  Parameter& q = parameter(users, "q");
  hit(q, 1);
  set_counts(entry(q, "/type"), 1, 1);  // covered; "/minimum" is not: 1 of 2
  hit(operation(map, "/users", HttpMethod::Post), 1);
  hit(operation(map, "/", HttpMethod::Get), 1);
  std::string page = page_of(map);
  EXPECT_TRUE(well_formed(page));

  // Groups by key, "other" last; the first operation names a group.
  std::size_t orders = page.find("<details class=\"group\" id=\"group-orders\" data-group=\"orders\" open>");
  std::size_t users_group = page.find("<details class=\"group\" id=\"group-users\" data-group=\"users\" open>");
  std::size_t other = page.find("<details class=\"group\" id=\"group-other\" data-group=\"other\" open>");
  // These must stop the test: npos is the largest size_t, so a missing group would still satisfy a
  // "less than" comparison in which it stands on the right.
  ASSERT_NE(orders, std::string::npos);
  ASSERT_NE(users_group, std::string::npos);
  ASSERT_NE(other, std::string::npos);
  EXPECT_LT(orders, users_group);
  EXPECT_LT(users_group, other);
  // " users " and "Users" give the same key, so both operations share this group. A count of zero
  // keeps its badge and gains the class zero.
  EXPECT_TRUE(has(page, "<span class=\"group-name\">Users</span><span class=\"group-count\"><span class=\"ops\">2 "
                        "operations</span><span class=\"b ok\">1 covered</span><span class=\"b wn\">1 partial</span>"
                        "<span class=\"b bd zero\">0 uncovered</span></span>"));
  // The users group: 1 of 2 keywords.
  EXPECT_TRUE(has(page, "<summary class=\"group-head magnitude\" style=\"--pct: 50\"><span class=\"group-chev\""));
  // The style takes the plain number 50, while the visible text has one decimal. The anchor
  // follows the closing summary tag, and its label uses the group's name, its link the key.
  EXPECT_TRUE(has(page, "<span class=\"group-pct\">50.0%</span></summary>\n<a class=\"anchor\" href=\"#group-users\" "
                        "aria-label=\"Link to Users\">#</a>"));
  // Groups without keywords show 100; "/" (called) and "/misc" (its tag has
  // no slug) share "other", named by the first in map order.
  EXPECT_TRUE(has(page, "<span class=\"group-name\">other</span><span class=\"group-count\"><span class=\"ops\">2 "
                        "operations</span><span class=\"b ok\">1 covered</span><span class=\"b wn zero\">0 partial</span>"
                        "<span class=\"b bd\">1 uncovered</span></span><span class=\"group-bar\"><span class=\"fill\">"
                        "</span></span><span class=\"group-pct\">100.0%</span>"));
  // Orders is the only group with a single operation, so this tests the singular form.
  EXPECT_TRUE(has(page, "<span class=\"ops\">1 operation</span>"));

  // Tool bar counts cover all rows: users GET partial, users POST covered,
  // "/" covered, orders and "/misc" uncovered; one deprecated.
  EXPECT_TRUE(has(page, "<button type=\"button\" class=\"filter-chip covered on\" data-filter=\"covered\" "
                        "aria-pressed=\"true\"><span class=\"dot\"></span>Covered<span class=\"ct\">2</span></button>"));
  EXPECT_TRUE(has(page, "Partial<span class=\"ct\">1</span>"));
  EXPECT_TRUE(has(page, "Uncovered<span class=\"ct\">2</span>"));
  EXPECT_TRUE(has(page, "<span class=\"filter-divider\" aria-hidden=\"true\"></span><button type=\"button\" "
                        "class=\"filter-chip deprecated\" data-filter=\"deprecated\" aria-pressed=\"false\">"
                        "<span class=\"dot\"></span>Deprecated<span class=\"ct\">1</span></button>"));
  // The tool bar stands between the cards and the rows; rows are numbered in map order.
  EXPECT_LT(page.find("class=\"coverage-tools\""), page.find("class=\"operation-list\""));
  EXPECT_GT(page.find("class=\"coverage-tools\""), page.find("class=\"charts\""));
  // This is POST /users, the one deprecated operation. The fragment stops before the toggle's
  // number, so it does not depend on the row's position.
  EXPECT_TRUE(has(page, "<div class=\"accordion\" data-covered=\"covered\" data-deprecated=\"true\">"
                        "<input type=\"checkbox\" id=\"acc-toggle"));
  // The closing quote in the pattern keeps number 1 from matching a longer number such as 10.
  // Exactly one match each shows that no number is missing or used twice.
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(count(page, "id=\"acc-toggle" + std::to_string(n) + "\""), 1u) << n;
}

TEST(HtmlPage, RenderReportByFormat) {
  OperationsMap map = pets_with_traffic();
  // No report time is passed in this call, so the checks keep to parts of the output that do not
  // depend on it.
  std::string html = render_report(map, ReportFormat::Html, {.title = "Pets", .show_suggestions = true});
  EXPECT_TRUE(has(html, "<title>Pets</title>"));
  EXPECT_TRUE(has(html, "Uncovered Scenarios"));
  EXPECT_TRUE(lacks(render_report(map, ReportFormat::Html, {}), "Uncovered Scenarios"));
  EXPECT_TRUE(render_report(map, ReportFormat::Json, {}).starts_with("{\"$schema\":"));
  // The title has no effect on the Markdown form: the result must equal that of a call with
  // default options.
  EXPECT_EQ(render_report(map, ReportFormat::Markdown, {.title = "ignored"}), write_markdown_report(map, {}));
  EXPECT_EQ(default_report_file(ReportFormat::Html), "coverage.html");
}

// Picks the parser by file extension, YAML for .yaml and .yml and JSON for anything else. A text
// that does not parse gives nullopt and the error detail is dropped; the caller skips such files.
std::optional<Json> read_description(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto ext = path.extension();
  if (ext == ".yaml" || ext == ".yml") {
    auto value = parse_yaml(text.str());
    return value ? std::optional<Json>(*value) : std::nullopt;
  }
  auto value = parse_json(text.str());
  return value ? std::optional<Json>(*value) : std::nullopt;
}

// Forty levels where every level refers to the next six times (two
// properties, three allOf entries and items): 6^40 reference paths through
// a graph of 41 schemas. The page prints each component once, however many
// paths reach it, so it is produced at this depth and its viewer holds
// exactly the graph: one box per component, one link per "$ref" written.
TEST(HtmlPage, SharedSchemaGraphIsShownOncePerComponent) {
  constexpr int kLevels = 40;
  std::string schemas;
  for (int i = 0; i < kLevels; ++i) {
    // Level i points to level i + 1, so S0 refers to S1 and S39 to S40, with no cycle. The same
    // reference text is used six times below.
    std::string ref = R"({"$ref":"#/components/schemas/S)" + std::to_string(i + 1) + "\"}";
    schemas += "\"S" + std::to_string(i) + R"(":{"type":"object","properties":{"x":)" + ref + ",\"y\":" + ref +
               "},\"allOf\":[" + ref + "," + ref + "," + ref + "],\"items\":" + ref + "},";
  }
  // The last schema has no reference, which ends the chain, and no comma after it, which keeps the
  // joined JSON valid.
  schemas += "\"S" + std::to_string(kLevels) + R"(":{"type":"string"})";
  OperationsMap map = build(R"({"openapi":"3.0.3","paths":{"/a":{"post":{"requestBody":{"content":{
      "application/json":{"schema":{"$ref":"#/components/schemas/S0"}}}},"responses":{"200":{"description":"ok"}}}}},
      "components":{"schemas":{)" + schemas + "}}}");
  Operation& post = operation(map, "/a", HttpMethod::Post);
  Parameter& body = parameter(post, "application/json");
  hit(post, 1);
  hit(body, 1);
  // Marks every keyword of the body as covered, so that the summary below can expect all
  // components as covered and none as partial.
  for (auto& [path, e] : body.keywords()) set_counts(e, 1, 1);

  std::string page = page_of(map);
  EXPECT_TRUE(well_formed(page));
  // There are 41 schemas but 40 components: S0 is the body's own schema, and only S1 to S40 are
  // listed beneath it. That is also why the loop starts at 1.
  EXPECT_TRUE(has(page, "<span>Referenced Components (40)</span><span class=\"ref-components-summary\">"
                        "40 covered</span>"));
  for (int i = 1; i <= kLevels; ++i)
    EXPECT_EQ(count(page, "id=\"acc0-ref-S" + std::to_string(i) + "\""), 1u) << i;
  // 6 links for each of S0 to S39 make 240. S40 has none, and the body's own reference to S0 is
  // not shown as a link.
  EXPECT_EQ(count(page, "<a class=\"ref-link\""), 6u * kLevels);
  // Each of S0..S39 prints 25 lines, S40 three.
  EXPECT_EQ(count(page, "<div class=\"sv-row"), 25u * kLevels + 3);
}

// Every description of the shared test data, never called and with every
// operation and parameter called, with suggestions: the page is built
// without an internal error, its markup is balanced and every attribute is
// one of the report's own with its value in double quotes.
TEST(HtmlPage, RealDescriptionsGiveWellFormedPages) {
  std::size_t pages = 0;
  for (const auto& file : std::filesystem::directory_iterator(std::string(VARNITEL_TESTDATA) + "/openapi")) {
    std::optional<Json> document = read_description(file.path());
    // Files that cannot be parsed are skipped without a failure; the minimum page count after the
    // loop keeps the test from passing when too many are.
    if (!document) continue;
    OperationsMap map = build_coverage_map(*document, std::nullopt, DocumentOrigin::file(file.path().string()));
    // Has to be rendered before the hits below, since they change this same map.
    std::string quiet = page_of(map);
    EXPECT_TRUE(well_formed(quiet)) << file.path();
    EXPECT_TRUE(attributes_safe(quiet)) << file.path();
    for (PathEntry& path : map.paths)
      for (auto& slot : path.item.operations)
        if (slot) {
          hit(*slot, 1);
          for (Parameter& p : slot->parameters) hit(p, 1);
        }
    std::string called = page_of(map, {.title = std::nullopt, .show_suggestions = true});
    EXPECT_TRUE(well_formed(called)) << file.path();
    EXPECT_TRUE(attributes_safe(called)) << file.path();
    // Recorded traffic may change what a row shows but not how many rows there are.
    EXPECT_EQ(count(called, "<div class=\"accordion\""), count(quiet, "<div class=\"accordion\"")) << file.path();
    pages += 1;
  }
  EXPECT_GE(pages, 8u);
}

}  // namespace
}  // namespace varnitel

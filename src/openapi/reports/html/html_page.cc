// The HTML report page: head with the inline style sheet, the icon sprite,
// the header, five metric cards, the tool bar, the path groups with their
// operation rows, the footer and the inline script.
//
// The rows' states and counts are taken first, because the tool bar and
// the group heads that stand above the rows show them; then every row is
// written once, straight into the page, group after group.
// Tested by tests/cpp/reports/html_page_test.cc.

#include <algorithm>      // std::sort
#include <unordered_map>  // std::unordered_map

#include "openapi/operations/operations_map.h"
#include "openapi/reports/html/html_assets.h"
#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_parts.h"
#include "openapi/reports/html/html_report.h"
#include "openapi/reports/version.h"
#include "openapi/reports/walk.h"
#include "support/panic.h"

namespace varnitel {
namespace {

using namespace html;

// The page is built in two passes over the operations. The first walks the map once and records
// for each operation its group, outcome, row number and first viewer number, while adding up the
// figures for groups, filter chips and cards. The second only appends to one string, taking groups
// in sorted order and rows by index, and sets the counters in the page context before each row.
// Nothing that shows a count may be written before the first pass has ended.
constexpr std::string_view kDefaultTitle = "Varnitel Report";

// The mark of the three bars as a data address, "#", "<" and ">" percent-encoded.
constexpr std::string_view kIconLink =
    "<link rel=\"icon\" href=\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'%3E"
    "%3Crect x='2' y='4.5' width='20' height='3' rx='1.5' fill='%2351cd78'/%3E"
    "%3Crect x='2' y='10.5' width='14' height='3' rx='1.5' fill='%23f5b74c'/%3E"
    "%3Crect x='2' y='16.5' width='9' height='3' rx='1.5' fill='%23f76f61'/%3E%3C/svg%3E\" type=\"image/svg+xml\">\n";

// Unlike the style sheet and script, which are inlined, these fonts are fetched from Google Fonts
// when the page is opened. The ampersand is written as an entity because the address stands in an
// attribute.
constexpr std::string_view kFontLinks =
    "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\">\n"
    "<link rel=\"preconnect\" href=\"https://fonts.gstatic.com\" crossorigin>\n"
    "<link rel=\"stylesheet\" href=\"https://fonts.googleapis.com/css2?family=Poppins:ital,wght@0,300;0,400;0,500;"
    "0,600;0,700;1,400;1,700&amp;display=swap\">\n";

// The first three add up to the number of rows, since each row has one state. `deprecated`
// overlaps them: a deprecated operation is counted in its state as well.
struct PageCounts {
  std::uint32_t covered = 0;
  std::uint32_t partial = 0;
  std::uint32_t uncovered = 0;
  std::uint32_t deprecated = 0;
};

// `name` serves as both the CSS class and the data-filter value, and neither it nor `label` is
// escaped, so callers must pass plain literals. `on` sets the class and aria-pressed together,
// which keeps the look and the announced state in step.
void write_chip(std::string& out, std::string_view name, std::string_view label, std::uint32_t count, bool on) {
  out += "<button type=\"button\" class=\"filter-chip ";
  out += name;
  out += on ? " on\" data-filter=\"" : "\" data-filter=\"";
  out += name;
  out += on ? "\" aria-pressed=\"true\">" : "\" aria-pressed=\"false\">";
  out += "<span class=\"dot\"></span>";
  out += label;
  out += "<span class=\"ct\">";
  append_count(out, count);
  out += "</span></button>";
}

void write_tool_bar(std::string& out, const PageCounts& counts) {
  out += "<div class=\"coverage-tools\"><div class=\"search-bar\">"
         "<svg class=\"search-icon\" width=\"13\" height=\"13\" aria-hidden=\"true\"><use href=\"#icon-search\"/></svg>"
         "<label for=\"search-input\" class=\"sr-only\">Search</label>"
         "<input type=\"text\" id=\"search-input\" class=\"search-input\" placeholder=\"Search operations...\" />"
         "<button type=\"button\" class=\"clear-btn\" aria-label=\"Clear search\">"
         "<svg width=\"10\" height=\"10\"><use href=\"#icon-close\"/></svg></button></div>\n"
         "<div class=\"filter-group\" role=\"group\" aria-label=\"Coverage filters\">"
         "<span class=\"filter-group-label\">Show</span>";
  write_chip(out, "covered", "Covered", counts.covered, true);
  write_chip(out, "partial", "Partial", counts.partial, true);
  write_chip(out, "uncovered", "Uncovered", counts.uncovered, true);
  // The divider goes with the chip, so a map without deprecated operations shows neither. This
  // chip starts off, while the three state chips start on.
  if (counts.deprecated > 0) {
    out += "<span class=\"filter-divider\" aria-hidden=\"true\"></span>";
    write_chip(out, "deprecated", "Deprecated", counts.deprecated, false);
  }
  out += "</div>\n<button type=\"button\" class=\"toggle-all-btn\" id=\"toggle-all\">"
         "<svg id=\"toggle-icon\" class=\"toggle-icon\" width=\"13\" height=\"13\"><use href=\"#icon-arrow\"/></svg>"
         "<span id=\"toggle-text\">Expand all</span></button></div>\n"
         "<div id=\"empty-state\" class=\"empty-state\" style=\"display:none\"><b id=\"empty-state-title\">"
         "Nothing to show</b><span id=\"empty-state-msg\">Turn on at least one filter to see operations.</span>"
         "</div>\n";
}

}  // namespace

// Takes the time as an argument so that a caller can fix the stamp on the page. The rows and the
// title borrow from `map` and `options`, which therefore have to stay unchanged until the page is
// returned.
std::string write_html_report(const OperationsMap& map, const HtmlReportOptions& options, UtcInstant generated_at) {
  std::string machine_time = format_utc_timestamp({generated_at.seconds, 0});
  // The readable time is the machine time without its last character and with the 'T' turned into
  // a space. Both steps rely on the shape of the formatted text: a one-character zone mark at the
  // end and a 'T' between date and time.
  std::string human_time = machine_time.substr(0, machine_time.size() - 1);
  human_time[human_time.find('T')] = ' ';
  // Only an unset title gets the default; a title set to an empty text stays empty.
  std::string_view title = options.title ? std::string_view(*options.title) : kDefaultTitle;

  // Every row's group, state and numbers first: the tool bar and each
  // group's head stand above rows whose counts they show, and rows and
  // viewers are numbered in map order while the page lists them by group.
  struct PlannedRow {
    HttpMethod method;
    std::string_view text;
    const Operation* operation;
    RowOutcome outcome;
    std::uint32_t number;        // 1, 2, ... in map order
    std::uint64_t first_viewer;  // the number of its first schema viewer
  };
  std::vector<PlannedRow> rows;
  // `groups` and `group_rows` run in parallel, in the order in which groups first appear, and
  // `group_index` maps a group key to the shared position. An entry added to one must be added to
  // all three.
  std::vector<PathGroup> groups;
  std::vector<std::vector<std::size_t>> group_rows;
  std::unordered_map<std::string, std::size_t> group_index;
  PageCounts counts;
  CardCounts card_counts;  // the statistic's figures, taken on the rows' walk
  std::uint64_t viewers = 0;
  std::size_t keyword_entries = 0;
  reports::for_each_operation(map, [&](HttpMethod method, std::string_view text, const Operation& operation) {
    GroupIdentity identity = group_identity(operation.tags, text);
    // The index offered is the position the new group would get. If the key is already there, the
    // stored index is kept and this operation's identity is dropped, so the first operation
    // decides the displayed name. The key is copied into the index, which is why the identity can
    // still be moved afterwards.
    auto [found, added] = group_index.try_emplace(identity.key, groups.size());
    if (added) {
      groups.emplace_back().identity = std::move(identity);
      group_rows.emplace_back();
    }
    // Taken only after a possible emplace_back, because growing the vector would leave an earlier
    // reference dangling.
    PathGroup& group = groups[found->second];
    RowOutcome outcome = row_outcome(operation, card_counts);
    group_rows[found->second].push_back(rows.size());
    // `viewers` is stored before this operation's parameters are added. Three operations with 2, 0
    // and 3 parameters get the row numbers 1, 2 and 3 and the first viewers 0, 2 and 2, and the
    // total ends at 5.
    rows.push_back({method, text, &operation, outcome, static_cast<std::uint32_t>(rows.size() + 1), viewers});
    viewers += operation.parameters.size();  // one viewer per parameter
    for (const Parameter& parameter : operation.parameters) keyword_entries += parameter.keywords().size();
    group.operations += 1;
    group.covered_keywords += outcome.covered_keywords;
    group.keywords += outcome.keywords;
    switch (outcome.state) {
      case RowState::Covered:
        group.covered += 1;
        counts.covered += 1;
        break;
      case RowState::Partial:
        group.partial += 1;
        counts.partial += 1;
        break;
      case RowState::Uncovered:
        group.uncovered += 1;
        counts.uncovered += 1;
        break;
    }
    if (outcome.deprecated) counts.deprecated += 1;
  });
  // Positions are sorted instead of the groups themselves, so `groups` and `group_rows` stay
  // aligned. Keys are unique here, which makes a plain sort enough for a fixed order; group_before
  // puts "other" last.
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return group_before(groups[a].identity.key, groups[b].identity.key);
  });

  // Has to follow the walk, which fills `card_counts` through row_outcome. The last text of each
  // cell replaces the "of" line when nothing is covered.
  const MetricCard cards[] = {
      {"Operations", "Operations called at least once",
       metric_cell(card_counts.operations.covered, card_counts.operations.total, "called", "no operations called")},
      {"Parameters", "Tested with valid and invalid values",
       metric_cell(card_counts.parameters.covered, card_counts.parameters.total, "covered", "no parameters covered")},
      {"Keywords", "Constraints tested both ways",
       metric_cell(card_counts.keywords.covered, card_counts.keywords.total, "covered", "no keywords covered")},
      {"Examples", "Schema examples sent in tests",
       metric_cell(card_counts.examples.covered, card_counts.examples.total, "used", "no examples used")},
      {"Responses", "Documented response codes hit",
       metric_cell(card_counts.responses.covered, card_counts.responses.total, "received", "no responses recorded")},
  };

  std::vector<Suggestion> catalogue;
  // Without suggestions the catalogue stays empty, and the work of building it is saved.
  if (options.show_suggestions) catalogue = build_suggestion_catalogue();
  PageContext page;
  page.catalogue = catalogue;
  page.show_suggestions = options.show_suggestions;

  // The schema viewers make most of the page: about 300 bytes for every
  // keyword entry of the parameters, which sizes the buffer once for most
  // pages (room reserved but never written costs no memory).
  std::string out;
  // An estimate, not a limit: a longer page just makes the string grow. For 10 rows and 200
  // keyword entries it comes to 32768 + 40960 + 64000 = 137728 bytes, plus the style sheet and the
  // script.
  out.reserve(32768 + 4096 * rows.size() + kStyleSheet.size() + kScript.size() + 320 * keyword_entries);

  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>";
  escape_html_text(out, title);
  out += "</title>\n";
  out += kIconLink;
  out += kFontLinks;
  out += "<style>\n";
  // Added as it is, because browsers do not decode entities inside style and script elements, so
  // escaping would change the code. The style sheet must therefore not contain its own closing
  // tag, and the same holds for the script at the end.
  out += kStyleSheet;
  // The three data-show attributes match the chips that write_tool_bar writes as pressed; changing
  // a chip's starting state means changing both places.
  out += "</style>\n</head>\n<body data-show-covered data-show-partial data-show-uncovered>\n";
  out += kIconSprite;

  out += "<header class=\"container\"><div class=\"header-title\"><div class=\"logotype\">"
         "<svg class=\"vl-header-mark\" aria-hidden=\"true\" viewBox=\"0 0 24 24\"><use href=\"#vl-mark\"/></svg>";
  escape_html_text(out, title);
  out += "</div><div class=\"subtitle\">API Coverage Report</div></div><div class=\"time\" data-iso=\"";
  out += machine_time;
  out += "\"><span class=\"rel\"></span><span class=\"abs\">";
  out += human_time;
  out += "</span></div></header>\n<div class=\"container\">\n<div class=\"charts\">\n";
  for (const MetricCard& card : cards) write_metric_card(out, card);
  out += "</div>\n";
  write_tool_bar(out, counts);
  out += "<div class=\"operation-list\">\n";
  // Groups follow the sorted order, but inside a group the rows keep map order, because the walk
  // appended their indexes that way.
  for (std::size_t g : order) {
    write_group_head(out, groups[g]);
    for (std::size_t r : group_rows[g]) {
      const PlannedRow& row = rows[r];
      // Both counters are set again for each row, since grouping breaks up the map order. If
      // operations 1 and 3 belong to "users" and 2 to "pets", the page lists 2, 1, 3, and each
      // still gets the numbers planned for it.
      page.rows_written = row.number - 1;
      page.viewers.viewer_counter = row.first_viewer;
      write_operation_row(out, page, row.text, row.method, *row.operation, row.outcome);
      // The plan gave this row one viewer number per parameter. If the writer used more or fewer,
      // its numbers would run into another row's or leave a gap, so the mismatch stops the report.
      if (page.viewers.viewer_counter != row.first_viewer + row.operation->parameters.size())
        panic("Failed to write HTML");
    }
    write_group_end(out);
  }
  out += "</div>\n</div>\n<footer class=\"report-footer\"><a class=\"report-footer-brand\" href=\"";
  out += kVarnitelSite;
  out += "\" target=\"_blank\" rel=\"noopener\"><svg class=\"vl-footer-mark\" aria-hidden=\"true\" "
         "viewBox=\"0 0 24 24\"><use href=\"#vl-mark\"/></svg>Varnitel <span class=\"report-footer-version\">v";
  out += kVarnitelVersion;
  out += "</span></a></footer>\n<script>\n";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

// Stamps the page with the current time and leaves everything else to the overload above.
std::string write_html_report(const OperationsMap& map, const HtmlReportOptions& options) {
  return write_html_report(map, options, utc_now());
}

}  // namespace varnitel

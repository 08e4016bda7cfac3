// The parameter sections of an operation row: one per location, a figure
// line and then every entry's name, its keyword figure and its schema
// viewer. Viewers are numbered across the page so their anchors are
// unique; the first viewer of each operation carries the column header.
// Tested by tests/cpp/reports/html_schema_view_test.cc.

#include "openapi/parameters/parameter.h"
#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_parts.h"
#include "openapi/reports/walk.h"

namespace varnitel::html {
namespace {

struct ItemFigure {
  std::uint64_t covered = 0;
  std::uint64_t total = 0;
};

ItemFigure item_figure(const Parameter& parameter) {
  ItemFigure figure;
  for (const auto& [path, entry] : parameter.keywords()) {
    if (entry.kind != EntryKind::Keyword || reports::is_root_ref(path)) continue;
    figure.total += 1;
    if (item_covered(entry)) figure.covered += 1;
  }
  return figure;
}

void write_viewer(std::string& out, ViewerState& viewers, const Parameter& parameter) {
  print_schema_lines(parameter.schema(), parameter.keywords(), viewers.printed);
  SchemaView view = split_referenced_components(viewers.printed, parameter.schema());
  write_schema_view(out, viewers.printed, view, !viewers.header_shown, viewers.viewer_counter);
  viewers.viewer_counter += 1;
  viewers.header_shown = true;
}

void write_section_head(std::string& out, std::string_view title) {
  out += "<div class=\"op-section\"><span>";
  escape_html_text(out, title);
  out += "</span>";
}

void write_item_name(std::string& out, const Parameter& parameter) {
  out += "<div class=\"op-item\"><span class=\"op-item-name\">";
  escape_html_text(out, reports::parameter_report_name(parameter));
  out += "</span>";
}

}  // namespace

void write_parameter_section(std::string& out, ViewerState& viewers, std::string_view title,
                             std::span<const Parameter* const> entries) {
  if (entries.empty()) return;
  std::vector<ItemFigure> figures;
  figures.reserve(entries.size());
  ItemFigure sum;
  for (const Parameter* parameter : entries) {
    figures.push_back(item_figure(*parameter));
    sum.covered += figures.back().covered;
    sum.total += figures.back().total;
  }
  write_section_head(out, title);
  out += "<span class=\"op-section-meta\"><b>";
  append_count(out, sum.covered);
  out += " of ";
  append_count(out, sum.total);
  out += "</b> keywords covered</span></div>";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ItemFigure& figure = figures[i];
    write_item_name(out, *entries[i]);
    out += "<span class=\"op-item-meta";
    out += figure.total == 0 ? " muted" : figure.covered == figure.total ? " ok" : " bad";
    out += "\">";
    if (figure.total == 0) {
      out += "no keywords";
    } else {
      append_count(out, figure.covered);
      out += " / ";
      append_count(out, figure.total);
    }
    out += "</span></div>";
    write_viewer(out, viewers, *entries[i]);
  }
}

void write_uncalled_parameter_section(std::string& out, ViewerState& viewers, std::string_view title,
                                      std::span<const Parameter* const> entries) {
  if (entries.empty()) return;
  write_section_head(out, title);
  out += "<span class=\"op-section-meta bad\">not covered</span></div>";
  for (const Parameter* parameter : entries) {
    write_item_name(out, *parameter);
    out += "<span class=\"op-item-meta bad\">no coverage data</span></div>";
    write_viewer(out, viewers, *parameter);
  }
}

}  // namespace varnitel::html

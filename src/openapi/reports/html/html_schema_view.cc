// The schema viewer: a schema's printed lines as a table with a valid and an
// invalid coverage cell per line, its local "$ref" values made links to the
// components listed below it (split off by html_schema_split.cc).
// Tested by tests/cpp/reports/html_schema_view_test.cc.

#include <charconv>  // std::to_chars
#include <cstring>   // std::memcpy

#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_parts.h"
#include "openapi/reports/walk.h"

namespace varnitel::html {
namespace {

char* put(char* out, std::string_view text) noexcept {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_count(char* out, std::uint64_t value) noexcept { return std::to_chars(out, out + 20, value).ptr; }

char* put_cell(char* out, std::string_view column, const CoverageCell& cell) noexcept {
  out = put(out, column);
  switch (cell.state) {
    case CellState::Hit:
      out = put(out, " hit\">");
      out = put_count(out, cell.count);
      break;
    case CellState::Miss: out = put(out, " miss\">0"); break;
    case CellState::NotApplicable: out = put(out, " na\">n/a"); break;
    case CellState::Empty: out = put(out, " empty\">"); break;
    case CellState::NotChecked: out = put(out, " nc\">n/c"); break;
  }
  return put(out, "</span>");
}

// The line's text, with its local "$ref" value, if any, made a link to the
// component of that name in the same viewer. The target is read from the
// decoded value, so it matches the component's id whatever the name holds.
char* put_code(char* out, std::string_view text, std::uint64_t viewer, std::string& ref) {
  std::size_t at = text.find("\"$ref\":");
  std::size_t open = at == std::string_view::npos ? at : text.find('"', at + 7);
  if (open != std::string_view::npos) {
    std::size_t length = read_json_string(text.substr(open), ref);
    std::string_view target = ref.size() >= 2 && ref.starts_with("#/") ? std::string_view(ref).substr(2) : "";
    if (std::size_t slash = target.rfind('/'); slash != std::string_view::npos) target.remove_prefix(slash + 1);
    if (length != 0 && !target.empty()) {
      std::size_t close = open + length - 1;
      out = escape_html_text(out, text.substr(0, open + 1));
      out = put(out, "<a class=\"ref-link\" href=\"#acc");
      out = put_count(out, viewer);
      out = put(out, "-ref-");
      out = escape_html_attribute(out, target);
      out = put(out, "\">");
      out = escape_html_text(out, text.substr(open + 1, close - open - 1));
      out = put(out, "</a>");
      return escape_html_text(out, text.substr(close));
    }
  }
  return escape_html_text(out, text);
}

// Writes the rows of one line table, numbered from 1. Each row is written
// straight into the page's buffer, sized for the longest markup the line
// can give: this is where the page spends most of its bytes.
class LineTable {
 public:
  LineTable(std::string& out, bool show_header, std::uint64_t viewer) : out_(out), viewer_(viewer) {
    out_ += "\n    <div class=\"sv\"><div class=\"sc\">";
    if (show_header)
      out_ += "\n      <div class=\"sv-head\"><span class=\"h-ln\">#</span><span class=\"h-v\">valid</span>"
              "<span class=\"h-i\">invalid</span><span class=\"h-code\">schema</span></div>";
  }
  LineTable(const LineTable&) = delete;  // one table, closed once
  LineTable& operator=(const LineTable&) = delete;
  ~LineTable() { out_ += "</div></div>"; }

  void row(std::string_view text, const KeywordEntry* entry) {
    // Fixed markup, three numbers, and the code: each of its bytes escaped
    // at most twice (the link's target and its text) to six bytes each.
    constexpr std::size_t kFixed = 400;
    std::size_t bound = kFixed + 2 * kHtmlEscapeGrowth * text.size();
    std::size_t size = out_.size();
    out_.resize_and_overwrite(size + bound, [&](char* data, std::size_t) {
      return static_cast<std::size_t>(write_row(data + size, text, entry) - data);
    });
  }

 private:
  char* write_row(char* out, std::string_view text, const KeywordEntry* entry) {
    auto [valid, invalid] = line_cells(entry);
    std::string_view row_class = line_class(valid, invalid);
    out = put(out, "\n<div class=\"sv-row");
    if (!row_class.empty()) {
      *out++ = ' ';
      out = put(out, row_class);
    }
    out = put(out, "\"><span class=\"ln\">");
    out = put_count(out, ++number_);
    out = put(out, "</span>");
    out = put_cell(out, "<span class=\"cell v", valid);
    out = put_cell(out, "<span class=\"cell i", invalid);
    out = put(out, "<span class=\"cl\">");
    out = put_code(out, text, viewer_, ref_);
    return put(out, "</span></div>");
  }

  std::string& out_;
  std::uint64_t viewer_;
  std::uint64_t number_ = 0;
  std::string ref_;  // the decoded "$ref" value of a line
};

void write_component_lines(std::string& out, const PrintedSchema& printed, const ReferencedComponent& component,
                           bool show_header, std::uint64_t viewer) {
  LineTable table(out, show_header, viewer);
  for_each_component_line(printed, component,
                          [&](std::string_view text, const KeywordEntry* entry) { table.row(text, entry); });
}

void write_component_head(std::string& out, std::string_view name) {
  out += "<div class=\"ic-h\"><svg class=\"ic-i\" width=\"14\" height=\"14\"><use href=\"#icon-ref\"/></svg>"
         "<span class=\"ic-n\">";
  escape_html_text(out, name);
  out += "</span></div>";
}

void write_components_section(std::string& out, const PrintedSchema& printed,
                              std::span<const ReferencedComponent> components, std::uint64_t viewer) {
  if (components.empty()) return;
  std::uint64_t complete = 0;
  for (const ReferencedComponent& c : components) complete += c.total > 0 && c.covered == c.total ? 1 : 0;
  out += "<details class=\"ref-components-section\"><summary class=\"ref-components-toggle\"><span>"
         "Referenced Components (";
  append_count(out, components.size());
  out += ")</span><span class=\"ref-components-summary\">";
  append_count(out, complete);
  out += " covered</span><svg class=\"toggle-icon\" width=\"12\" height=\"12\"><use href=\"#icon-arrow\"/></svg>"
         "</summary><div class=\"ref-components-list\">";
  for (const ReferencedComponent& c : components) {
    out += "<details class=\"ref-component\" id=\"acc";
    append_count(out, viewer);
    out += "-ref-";
    escape_html_attribute(out, c.name);
    out += "\"><summary class=\"ref-component-header\"><span class=\"ref-component-name\">";
    escape_html_text(out, c.name);
    out += "</span><span class=\"ref-component-stats\">";
    append_count(out, c.covered);
    out += " of ";
    append_count(out, c.total);
    out += " keywords</span><svg class=\"toggle-icon\" width=\"10\" height=\"10\"><use href=\"#icon-arrow\"/></svg>"
           "</summary><div class=\"ref-component-content\">";
    write_component_lines(out, printed, c, false, viewer);
    out += "</div></details>";
  }
  out += "</div></details>";
}

}  // namespace

bool strictly_covered(const KeywordEntry& entry) noexcept { return reports::keyword_covered(entry); }

bool item_covered(const KeywordEntry& entry) noexcept {
  if (entry.valid > 0 && entry.invalid > 0) return true;
  return entry.sat() != Satisfiability::Both && (entry.valid > 0 || entry.invalid > 0);
}

std::pair<CoverageCell, CoverageCell> line_cells(const KeywordEntry* entry) noexcept {
  auto count = [](std::uint64_t n) { return n > 0 ? CoverageCell{CellState::Hit, n} : CoverageCell{CellState::Miss}; };
  constexpr CoverageCell kNotApplicable{CellState::NotApplicable};
  if (entry == nullptr) return {CoverageCell{}, CoverageCell{}};
  switch (entry->kind) {
    case EntryKind::Unsupported:
      // A keyword the validator never evaluates says so; other unsupported ones are n/a.
      if (entry->reason() == UnsupportedReason::NotChecked)
        return {CoverageCell{CellState::NotChecked}, CoverageCell{CellState::NotChecked}};
      return {kNotApplicable, kNotApplicable};
    case EntryKind::Example: return {count(entry->valid), count(entry->invalid)};
    case EntryKind::Keyword:
    case EntryKind::Element:
    case EntryKind::Node: break;
  }
  return {entry->sat() == Satisfiability::NeedsInvalid ? kNotApplicable : count(entry->valid),
          entry->sat() == Satisfiability::NeedsValid ? kNotApplicable : count(entry->invalid)};
}

std::string_view line_class(const CoverageCell& valid, const CoverageCell& invalid) noexcept {
  if (valid.state == CellState::Empty && invalid.state == CellState::Empty) return "";
  int hits = (valid.state == CellState::Hit) + (invalid.state == CellState::Hit);
  int misses = (valid.state == CellState::Miss) + (invalid.state == CellState::Miss);
  if (hits == 0 && misses == 0) return "l-na";
  if (hits > 0 && misses > 0) return "l-p";
  return hits > 0 ? "l-f" : "l-n";
}

void write_schema_view(std::string& out, const PrintedSchema& printed, const SchemaView& view, bool show_header,
                       std::uint64_t viewer) {
  switch (view.kind) {
    case SchemaView::Kind::Plain: {
      LineTable table(out, show_header, viewer);
      for (const PrintedLine& line : printed.lines) table.row(printed.line_text(line), line.entry);
      return;
    }
    case SchemaView::Kind::SingleRef:
      out += "<div class=\"ic\">";
      write_component_head(out, view.root.name);
      write_component_lines(out, printed, view.root, show_header, viewer);
      out += "</div>";
      return;
    case SchemaView::Kind::MultiRef:
      out += "<div class=\"multi-ref-schema\"><div class=\"ic\">";
      write_component_head(out, view.root.name);
      write_component_lines(out, printed, view.root, show_header, viewer);
      out += "</div>";
      write_components_section(out, printed, view.components, viewer);
      out += "</div>";
      return;
    case SchemaView::Kind::WithComponents:
      out += "<div class=\"with-components-schema\">";
      {
        LineTable table(out, show_header, viewer);
        for (auto [begin, end] : view.main)
          for (std::uint32_t i = begin; i < end; ++i)
            table.row(printed.line_text(printed.lines[i]), printed.lines[i].entry);
      }
      write_components_section(out, printed, view.components, viewer);
      out += "</div>";
      return;
  }
}

}  // namespace varnitel::html

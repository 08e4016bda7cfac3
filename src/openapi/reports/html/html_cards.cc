// The five metric cards at the top of the page.
//
// The percent of a card is covered × 100 / total: multiplying first gives
// 2 of 3 the --pct 66.66666666666667 that the page shows elsewhere for the
// same share (dividing first would give 66.66666666666666).
// Tested by tests/cpp/reports/html_page_test.cc.

#include <cmath>  // std::floor

#include <fmt/format.h>

#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_parts.h"

namespace varnitel::html {
namespace {

// Each covered/total pair is classified once, by metric_cell; the state class, the big figure and
// the line under it then switch on the stored kind, so they cannot disagree. The unrounded percent
// goes into the --pct style, while a partial card's visible figure is cut to one decimal.
// write_metric_card joins these parts and escapes the title, the description and both texts.
std::size_t digit_count(std::uint64_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    digits += 1;
  }
  return digits;
}

}  // namespace

std::string_view MetricCell::state_class() const noexcept {
  switch (kind) {
    case MetricKind::Neutral: return "state-neutral";
    case MetricKind::Uncovered: return "state-uncovered";
    case MetricKind::Covered: return "state-covered";
    case MetricKind::Partial: return "state-partial";
  }
  return "state-neutral";
}

MetricCell metric_cell(std::uint64_t covered, std::uint64_t total, std::string_view noun,
                       std::string_view empty_text) {
  MetricCell cell{.covered = covered, .total = total, .noun = noun, .empty_text = empty_text};
  // Zero totals are caught first, which keeps the division below away from zero and shows "—" with
  // "not declared" rather than a failing 0.
  if (total == 0) {
    cell.kind = MetricKind::Neutral;
  } else if (covered == 0) {
    cell.kind = MetricKind::Uncovered;
  } else {
    cell.kind = covered == total ? MetricKind::Covered : MetricKind::Partial;
    cell.percent = static_cast<double>(covered) * 100.0 / static_cast<double>(total);
  }
  return cell;
}

std::string format_cell_figure(const MetricCell& cell) {
  switch (cell.kind) {
    case MetricKind::Neutral: return "—";
    case MetricKind::Uncovered: return "0";
    case MetricKind::Covered: return "100";
    case MetricKind::Partial: break;
  }
  // Cutting down instead of rounding keeps a near miss from reading as complete: 1999 of 2000 is
  // 99.95, which gives 999 tenths and "99.9". At the low end 1 of 2000 gives "0.0", still distinct
  // from the plain "0" of an uncovered cell.
  double tenths = std::floor(cell.percent * 10.0);
  auto whole = tenths <= 0.0 ? std::uint64_t{0} : static_cast<std::uint64_t>(tenths);
  return fmt::format("{}.{}", whole / 10, whole % 10);
}

std::string format_cell_sub(const MetricCell& cell) {
  switch (cell.kind) {
    case MetricKind::Neutral: return "not declared";
    case MetricKind::Uncovered: return std::string(cell.empty_text);
    case MetricKind::Covered:
    case MetricKind::Partial: break;
  }
  // Long pairs take the shorter slash form: 1234 and 5678 have 8 digits together and read "1234 of
  // 5678", while 1234 and 56789 have 9 and read "1234 / 56789".
  bool wide = digit_count(cell.covered) + digit_count(cell.total) >= 9;
  return fmt::format(fmt::runtime(wide ? "{} / {} {}" : "{} of {} {}"), cell.covered, cell.total, cell.noun);
}

void write_metric_card(std::string& out, const MetricCard& card) {
  out += "<div class=\"mc magnitude ";
  out += card.cell.state_class();
  out += "\" style=\"--pct: ";
  append_plain(out, card.cell.percent);
  out += "\"><div class=\"mc-head\"><span class=\"mc-title\">";
  escape_html_text(out, card.title);
  out += "</span><span class=\"mc-state\"></span></div><div class=\"mc-desc\">";
  escape_html_text(out, card.description);
  out += "</div><div class=\"mc-body\"><div class=\"mc-arc\"></div><div class=\"mc-num\"><span class=\"big\">";
  escape_html_text(out, format_cell_figure(card.cell));
  out += "<span class=\"unit\">%</span></span><span class=\"sub\">";
  escape_html_text(out, format_cell_sub(card.cell));
  out += "</span></div></div><div class=\"mc-accent\"><span class=\"fill\"></span></div></div>\n";
}

}  // namespace varnitel::html

#pragma once
// The HTML report: one self-contained page (style sheet, icon sprite and
// script inline) with five metric cards, a tool bar with search and state
// filters, and the operations in collapsible groups by tag or first path
// segment. Each operation row opens onto its parameter sections with
// annotated schemas, its responses, the statuses it returned undeclared,
// the examples of its schemas and, on request, suggested test inputs.
//
/// HtmlReportOptions options;
/// options.title = "Bookshelf";
/// std::string page = write_html_report(map, options);

#include <optional>  // std::optional
#include <string>    // std::string

#include "openapi/reports/timestamp.h"

namespace varnitel {

struct OperationsMap;

struct HtmlReportOptions {
  std::optional<std::string> title;  // "Varnitel Report" when absent
  /// Every called operation shows the suggestion catalogue after each of
  /// its parameter sections.
  bool show_suggestions = false;
};

/// Never fails; every text from the description or the traffic is escaped,
/// and the page script builds no markup from strings.
std::string write_html_report(const OperationsMap& map, const HtmlReportOptions& options,
                              UtcInstant generated_at);
std::string write_html_report(const OperationsMap& map, const HtmlReportOptions& options);  // now

}  // namespace varnitel

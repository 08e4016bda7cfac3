// One operation's accordion row: the label line (state, method, path,
// counts, keyword percent) and the body that opens under it: recorded
// errors, the parameter sections with their schema viewers and
// suggestions, the response table, the statuses returned undeclared and
// the examples. A row that was never called shows what it expects instead.
//
// The state: errors make a row uncovered whatever its counts; a row never
// called is partial when another template takes its requests (it could
// not have been called) and uncovered otherwise; a called row is covered
// when every keyword is, partial with some and uncovered with none.
// Tested by tests/cpp/reports/html_row_test.cc.

#include <cmath>  // std::floor, std::nearbyint

#include <fmt/format.h>

#include "openapi/operations/operations_map.h"
#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_parts.h"
#include "openapi/reports/walk.h"
#include "support/panic.h"

namespace varnitel::html {
namespace {

// Indexed by the slot that split_parameters_by_location fills: path, query, header, cookie, form
// data, body. A change of order there must be made here and in kKinds too, or a section appears
// under another location's title.
constexpr std::string_view kTitles[] = {"Path Parameters", "Query Parameters", "Headers",
                                        "Cookies",         "Form Parameters",  "Body"};
// The same slot order as kTitles. A slot cannot simply be cast to SuggestionKind, because that
// enum numbers Body 4 and FormData 5 while slot 4 holds form data and slot 5 the body.
constexpr SuggestionKind kKinds[] = {SuggestionKind::Path,   SuggestionKind::Query,    SuggestionKind::Header,
                                     SuggestionKind::Cookie, SuggestionKind::FormData, SuggestionKind::Body};

// The result goes into a class attribute without escaping, so it has to stay a plain literal.
// None, and a value outside the enumerators, leave the switch and end in the panic.
std::string_view method_class(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return "get";
    case HttpMethod::Put: return "put";
    case HttpMethod::Query: return "query";
    case HttpMethod::Post: return "post";
    case HttpMethod::Delete: return "delete";
    case HttpMethod::Options: return "options";
    case HttpMethod::Head: return "head";
    case HttpMethod::Patch: return "patch";
    case HttpMethod::Trace: return "trace";
    case HttpMethod::None: break;
  }
  panic("Invalid method index");
}

// The name is appended to "#icon-" in the label line, so a symbol with that id must exist in the
// page. The return after the switch serves values outside the enumerators.
std::string_view state_icon(RowState state) noexcept {
  switch (state) {
    case RowState::Covered: return "check";
    case RowState::Partial: return "half";
    case RowState::Uncovered: return "x";
  }
  return "x";
}

// The template with every "{...}" marked as a variable; an unclosed brace
// and what follows it stay plain text.
void write_template(std::string& out, std::string_view text) {
  // For "/users/{id}/x" the brace is found at 7 and its end at 10: "/users/" goes out plain,
  // "{id}" inside the span, and 11 characters are dropped, which leaves "/x" for the last call.
  while (!text.empty()) {
    std::size_t open = text.find('{');
    // The search for the end starts at the opening brace, so a stray "}" before it stays plain
    // text. Without an opening brace, close takes npos as well, and one test ends the loop in both
    // cases.
    std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) break;
    escape_html_text(out, text.substr(0, open));
    out += "<span class=\"var\">";
    escape_html_text(out, text.substr(open, close - open + 1));
    out += "</span>";
    text.remove_prefix(close + 1);
  }
  escape_html_text(out, text);
}

// Zero takes the plural and the dimmed style ("0 parameters"); exactly 1 takes the singular. Both
// words are appended unescaped, so callers must pass literals.
void write_stat(std::string& out, std::uint64_t count, std::string_view one, std::string_view many) {
  out += count == 0 ? "<div class=\"stat-stack dim\"><span class=\"n\">" : "<div class=\"stat-stack\"><span class=\"n\">";
  append_count(out, count);
  out += "</span><span class=\"l\">";
  out += count == 1 ? one : many;
  out += "</span></div>";
}

void write_errors(std::string& out, const std::set<std::string>& errors) {
  out += "<div class=\"op-errors\">";
  // Declared outside both loops so that the line break also separates one message from the next:
  // "a\r\nb" followed by "c" gives a, b and c with a break between neighbours and none at either
  // end.
  bool first = true;
  for (std::string_view message : errors) {
    // The loop stops once the rest is empty, so a line feed at the end of a message adds no blank
    // line, while one in the middle ("a\n\nb") does. An empty message writes nothing.
    while (!message.empty()) {
      std::size_t feed = message.find('\n');
      std::string_view line = message.substr(0, feed);
      // The carriage return is dropped only as part of a CR LF pair; one at the very end of a
      // message, with no line feed after it, is kept.
      if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      if (!first) out += "<br>";
      first = false;
      escape_html_text(out, line);
      message = feed == std::string_view::npos ? std::string_view() : message.substr(feed + 1);
    }
  }
  out += "</div>";
}

// Returns before the division when there are no hits. The fallback is whole markup, appended as it
// stands, so it must bring its own "avg" element to keep the row's columns in place.
void write_average(std::string& out, std::uint32_t hits, float elapsed_sum, std::string_view without_hits) {
  if (hits == 0) {
    out += without_hits;
    return;
  }
  // The factor 1000 turns seconds into the milliseconds of the printed unit. A sum of 0.125 over 2
  // hits gives 62.5, which is shown as 62.
  float average = elapsed_sum / static_cast<float>(hits) * 1000.0f;
  out += "<span class=\"avg\">";
  // The default rounding mode takes exact halves to the even neighbour.
  fmt::format_to(std::back_inserter(out), "{:.0f}", std::nearbyint(average));
  out += "<span class=\"unit\">ms</span></span>";
}

void write_response_columns(std::string& out) {
  out += "<div class=\"op-cols\"><span class=\"ch-c\">code</span><span class=\"ch-d\">description</span>"
         "<span class=\"ch-h\">hits</span><span class=\"ch-a\">avg</span></div>";
}

// Leaves two elements open, the row and its hits cell. The caller must append the count, close the
// span, write the average and close the div, in that order. The classes are not escaped; code and
// description are.
void write_response_start(std::string& out, std::string_view classes, std::string_view code,
                          std::string_view description) {
  out += "<div class=\"op-resp-row ";
  out += classes;
  out += "\"><span class=\"code\">";
  escape_html_text(out, code);
  out += "</span><span class=\"desc\" title=\"";
  // The description is written twice with different escaping: here for a quoted attribute, below
  // for element text.
  escape_html_attribute(out, description);
  out += "\">";
  escape_html_text(out, description);
  out += "</span><span class=\"hits\">";
}

// The default response is held apart from the list and counts as one more. The headings of called
// and uncalled rows both take their total from here.
std::uint64_t documented_responses(const Operation& operation) {
  return operation.responses.size() + (operation.has_default ? 1 : 0);
}

void write_called_body(std::string& out, PageContext& page, const Operation& operation) {
  auto locations = split_parameters_by_location(operation.parameters);
  // Must come before the first section, since the flag is shared by the page and would otherwise
  // still hold the value left by the previous operation.
  page.viewers.header_shown = false;
  bool suggest = page.show_suggestions && !page.catalogue.empty();
  for (std::size_t i = 0; i < locations.size(); ++i) {
    write_parameter_section(out, page.viewers, kTitles[i], locations[i]);
    // Suggestions follow directly after the section they belong to, and a location without
    // parameters gets none.
    if (suggest && !locations[i].empty()) write_suggestions_section(out, page.catalogue, kKinds[i]);
  }

  // Counts documented responses seen at least once, not hits: with 200 returned five times, 404
  // not at all and the default once, the heading reads "2 of 3". Undocumented statuses do not
  // enter either number.
  std::uint64_t received = 0;
  for (const ResponseEntry& response : operation.responses) received += response.hits > 0 ? 1 : 0;
  if (operation.has_default && operation.default_response.hits > 0) received += 1;
  out += "<div class=\"op-section\"><span>Responses</span><span class=\"op-section-meta\"><b>";
  append_count(out, received);
  out += " of ";
  append_count(out, documented_responses(operation));
  out += "</b> documented received</span></div>";
  write_response_columns(out);
  for (const ResponseEntry& response : operation.responses) {
    std::string status = reports::status_text(response.pattern);
    std::string classes(response_status_class(status));
    classes += response.hits == 0 ? " never" : " ";
    write_response_start(out, classes, status, response.description);
    append_count(out, response.hits);
    out += "</span>";
    write_average(out, response.hits, response.elapsed_sum, "<span class=\"avg\">never seen</span>");
    out += "</div>";
  }
  // default_response is read only under has_default, here as in the counts. Its row comes after
  // the listed statuses.
  if (operation.has_default) {
    const ResponseEntry& response = operation.default_response;
    write_response_start(out, "default ", "default", response.description);
    append_count(out, response.hits);
    out += "</span>";
    write_average(out, response.hits, response.elapsed_sum, "<span class=\"avg\">-</span>");
    out += "</div>";
  }

  if (!operation.unexpected_responses.empty()) {
    out += "<div class=\"op-subsection\">Undocumented <span class=\"hint\">- not in spec</span></div>";
    write_response_columns(out);
    for (const UnexpectedResponse& response : operation.unexpected_responses) {
      std::string code = std::to_string(response.status_code);
      std::string classes = "undocumented ";
      classes += response_status_class(code);
      // The description has no text to draw on for these statuses, so the standard phrase stands
      // in; for a code outside the table, such as 418, the cell is empty.
      write_response_start(out, classes, code, reason_phrase(response.status_code));
      append_count(out, response.hits);
      out += "</span>";
      write_average(out, response.hits, response.elapsed_sum, "<span class=\"avg\">-</span>");
      out += "</div>";
    }
  }

  write_examples_section(out, collect_example_rows(operation.parameters));
}

void write_uncalled_body(std::string& out, PageContext& page, const Operation& operation) {
  std::uint64_t documented = documented_responses(operation);
  // Without parameters and documented responses the row opens onto an empty body, or onto its
  // errors alone, as those are written before this call.
  if (operation.parameters.empty() && documented == 0) return;
  auto locations = split_parameters_by_location(operation.parameters);
  page.viewers.header_shown = false;
  for (std::size_t i = 0; i < locations.size(); ++i)
    write_uncalled_parameter_section(out, page.viewers, kTitles[i], locations[i]);
  if (documented == 0) return;
  out += "<div class=\"op-section\"><span>Expected Responses</span><span class=\"op-section-meta bad\"><b>0 of ";
  append_count(out, documented);
  out += "</b> documented received</span></div>";
  write_response_columns(out);
  for (const ResponseEntry& response : operation.responses) {
    std::string status = reports::status_text(response.pattern);
    std::string classes(response_status_class(status));
    classes += " never";
    write_response_start(out, classes, status, response.description);
    out += "0</span><span class=\"avg\">never seen</span></div>";
  }
}

}  // namespace

// The text is used both as the value of data-covered and as the end of the "state-" class, so
// changing a word here changes what the page's styles and filters can match.
std::string_view row_state_text(RowState state) noexcept {
  switch (state) {
    case RowState::Covered: return "covered";
    case RowState::Partial: return "partial";
    case RowState::Uncovered: return "uncovered";
  }
  return "uncovered";
}

// The vectors hold pointers into the given span, so the parameters must outlive the result and
// must not be moved while it is in use. Empty locations keep their slot, which lets callers index
// by position.
std::array<std::vector<const Parameter*>, 6> split_parameters_by_location(std::span<const Parameter> parameters) {
  std::array<std::vector<const Parameter*>, 6> out;
  for (const Parameter& parameter : parameters) {
    std::size_t slot = 5;
    switch (parameter.location) {
      case ParameterLocation::Path: slot = 0; break;
      case ParameterLocation::Query: slot = 1; break;
      case ParameterLocation::Header: slot = 2; break;
      case ParameterLocation::Cookie: slot = 3; break;
      case ParameterLocation::FormData: slot = 4; break;
      case ParameterLocation::Body: slot = 5; break;
    }
    out[slot].push_back(&parameter);
  }
  return out;
}

// Only the first character after trimming decides, so a pattern works like a code: "404" and "4XX"
// both give "client".
std::string_view response_status_class(std::string_view status) noexcept {
  status = trim_unicode_space(status);
  if (status.empty()) return "default";
  switch (status[0]) {
    case '1': return "info";
    case '2': return "success";
    case '3': return "redirect";
    case '4': return "client";
    case '5': return "server";
    default: return "default";  // "default" in any case among them
  }
}

std::string_view reason_phrase(std::uint16_t code) noexcept {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// Adds to the cards without clearing them, so one CardCounts can collect a whole page. Calling it
// twice for the same operation with the same cards counts that operation twice.
RowOutcome row_outcome(const Operation& operation, CardCounts& cards) {
  RowOutcome outcome{.deprecated = operation.deprecated};
  for (const Parameter& parameter : operation.parameters) {
    reports::ParameterTally tally = reports::tally_parameter(parameter);
    outcome.keywords += tally.keywords;
    outcome.covered_keywords += tally.covered_keywords;
    cards.parameters.total += 1;
    // A parameter counts as covered when it was traced and all its keywords are covered; the
    // keyword and example figures are added whether or not it was.
    if (reports::parameter_traced(parameter) && tally.all_keywords_covered()) cards.parameters.covered += 1;
    cards.keywords.total += tally.keywords;
    cards.keywords.covered += tally.covered_keywords;
    cards.examples.total += tally.examples;
    cards.examples.covered += tally.seen_examples;
  }
  for (const ResponseEntry& response : operation.responses) {
    cards.responses.total += 1;
    if (response.hits > 0) cards.responses.covered += 1;
  }
  if (operation.has_default) {
    cards.responses.total += 1;
    if (operation.default_response.hits > 0) cards.responses.covered += 1;
  }
  cards.operations.total += 1;
  // One call is enough for the card, even when the row itself ends up uncovered because of errors
  // or keywords.
  if (operation.hits > 0) cards.operations.covered += 1;
  // The order of the tests matters. Errors win even with 5 of 5 keywords covered. Equality is
  // tested before the count above zero, so a called operation with 0 of 0 keywords is covered; 2
  // of 5 is partial and 0 of 5 uncovered.
  if (!operation.errors.empty())
    outcome.state = RowState::Uncovered;
  else if (operation.hits == 0)
    outcome.state = operation.shadowed_by ? RowState::Partial : RowState::Uncovered;
  else if (outcome.covered_keywords == outcome.keywords)
    outcome.state = RowState::Covered;
  else
    outcome.state = outcome.covered_keywords > 0 ? RowState::Partial : RowState::Uncovered;
  return outcome;
}

RowOutcome write_operation_row(std::string& out, PageContext& page, std::string_view template_text,
                               HttpMethod method, const Operation& operation) {
  // These counts are thrown away. A caller that needs the card figures takes the outcome first and
  // passes it to the other overload.
  CardCounts cards;
  RowOutcome outcome = row_outcome(operation, cards);
  write_operation_row(out, page, template_text, method, operation, outcome);
  return outcome;
}

void write_operation_row(std::string& out, PageContext& page, std::string_view template_text, HttpMethod method,
                         const Operation& operation, const RowOutcome& outcome) {
  // No keywords means 100 and avoids dividing zero by zero. With 2 of 3 covered the value is about
  // 66.67.
  float percent = outcome.keywords == 0 ? 100.0f
                                        : static_cast<float>(outcome.covered_keywords) * 100.0f /
                                              static_cast<float>(outcome.keywords);
  std::string_view state = row_state_text(outcome.state);
  // Incremented before use, so the first row is 1. The number makes the checkbox id unique in the
  // page, and the label must repeat it exactly for a click on the label line to toggle that
  // checkbox.
  std::uint32_t row = ++page.rows_written;
  out += "<div class=\"accordion\" data-covered=\"";
  out += state;
  out += operation.deprecated ? "\" data-deprecated=\"true\">" : "\">";
  out += "<input type=\"checkbox\" id=\"acc-toggle";
  append_count(out, row);
  out += "\"><label for=\"acc-toggle";
  append_count(out, row);
  out += "\" class=\"accordion-header magnitude state-";
  out += state;
  if (operation.deprecated) out += " deprecated";
  out += "\" style=\"--pct: ";
  // An uncovered row passes 0 to the style whatever its keywords say, for example when errors made
  // it uncovered with 2 of 3 covered. The printed figure further down still comes from the
  // keywords.
  append_plain(out, outcome.state == RowState::Uncovered ? 0.0f : percent);
  out += "\"><span class=\"row-status\" aria-hidden=\"true\"><svg width=\"11\" height=\"11\"><use href=\"#icon-";
  out += state_icon(outcome.state);
  out += "\"/></svg></span><span class=\"method ";
  out += method_class(method);
  out += "\">";
  out += method_name(method);
  // The attribute keeps the template in one piece, while the visible text is split by the spans
  // around its variables.
  out += "</span><span class=\"operation path\" data-search=\"";
  escape_html_attribute(out, template_text);
  out += "\" title=\"";
  escape_html_attribute(out, template_text);
  out += "\">";
  write_template(out, template_text);
  out += "</span>";
  write_stat(out, operation.parameters.size(), "parameter", "parameters");
  write_stat(out, outcome.keywords, "keyword", "keywords");
  // Cut down, not rounded, so 66.67 shows as 66 and 99.9 does not read as 100. The bounds keep the
  // conversion defined, since casting a floating value outside the range of the integer type is
  // undefined behaviour.
  double floor_percent = std::floor(static_cast<double>(percent));
  std::uint32_t shown = floor_percent <= 0.0           ? 0u
                        : floor_percent >= 4294967295.0 ? 4294967295u
                                                        : static_cast<std::uint32_t>(floor_percent);
  out += "<div class=\"coverage-cell\"><div class=\"progress-bar\"><div class=\"progress-fill\"></div></div>"
         "<span class=\"progress-text\">";
  append_count(out, shown);
  out += "<span class=\"unit\">%</span></span></div><span class=\"accordion-arrow\" aria-hidden=\"true\">"
         "<svg width=\"12\" height=\"12\"><use href=\"#icon-arrow\"/></svg></span></label>\n"
         "<div class=\"accordion-content\"><div class=\"op-detail\">";
  // Errors are independent of hits, so they come before either body.
  if (!operation.errors.empty()) write_errors(out, operation.errors);
  if (operation.hits > 0)
    write_called_body(out, page, operation);
  else
    write_uncalled_body(out, page, operation);
  out += "</div></div></div>\n";
}

}  // namespace varnitel::html

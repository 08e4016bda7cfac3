#include <gtest/gtest.h>

#include "json/writer.h"
#include "openapi/reports/html/html_parts.h"
#include "html_test_util.h"

namespace varnitel {
namespace {

using namespace testing;
using html::Polarity;
using html::SuggestionKind;

std::string block(SuggestionKind kind) {
  static const std::vector<html::Suggestion> catalogue = html::build_suggestion_catalogue();
  std::string out;
  html::write_suggestions_section(out, catalogue, kind);
  return out;
}

TEST(HtmlSuggestions, Catalogue) {
  std::vector<html::Suggestion> catalogue = html::build_suggestion_catalogue();
  ASSERT_EQ(catalogue.size(), 13u);
  std::string polarities, kinds, lines;
  for (const html::Suggestion& s : catalogue) {
    polarities += s.polarity == Polarity::Valid ? 'V' : 'I';
    kinds += static_cast<char>('0' + static_cast<int>(s.kind));
    std::string text = to_json_pretty(s.value);
    lines += std::to_string(std::count(text.begin(), text.end(), '\n') + 1) + " ";
  }
  EXPECT_EQ(polarities, "VIVIVIVIVIVVI");
  EXPECT_EQ(kinds, "0011223344455");
  EXPECT_EQ(lines, "3 3 5 4 4 3 3 3 5 4 29 4 3 ");
  // Members print in name order.
  EXPECT_EQ(to_json_pretty(catalogue[4].value),
            "{\n  \"Authorization\": \"Bearer Tq4wNx8bPz2kLr6sVm0dHf3jCy7gRa5uWe1o...\",\n"
            "  \"X-Request-ID\": \"req-123-456\"\n}");
  EXPECT_EQ(catalogue[4].value.find("Authorization")->str().size(), 46u);
  EXPECT_EQ(catalogue[6].value.find("session_id")->str().size(), 17u);
  EXPECT_EQ(to_json_pretty(catalogue[2].value), "{\n  \"limit\": 10,\n  \"offset\": 0,\n  \"status\": \"active\"\n}");
}

TEST(HtmlSuggestions, Blocks) {
  const std::pair<SuggestionKind, std::string_view> counts[] = {
      {SuggestionKind::Path, "2"},   {SuggestionKind::Query, "2"}, {SuggestionKind::Header, "2"},
      {SuggestionKind::Cookie, "2"}, {SuggestionKind::Body, "3"},  {SuggestionKind::FormData, "2"}};
  for (auto [kind, n] : counts) {
    std::string out = block(kind);
    EXPECT_TRUE(well_formed(out));
    EXPECT_TRUE(out.starts_with("<div class=\"suggestions-section\"><div class=\"suggestions-header\">Uncovered Scenarios "
                                "<span class=\"suggestions-count\">" +
                                std::string(n) + "</span></div><div class=\"suggestions-list\">"));
  }

  std::string cookie = block(SuggestionKind::Cookie);
  EXPECT_TRUE(has(cookie, "<div class=\"suggestion-item suggestion-negative\"><div class=\"suggestion-label\">"
                          "<span class=\"suggestion-polarity\">Invalid</span></div><div class=\"suggestion-value-container\">"
                          "<button class=\"suggestion-copy\" type=\"button\" data-value=\"{\n  &quot;session_id&quot;: "
                          "&quot;&quot;\n}\"><svg><use href=\"#icon-copy\"/></svg></button><pre class=\"suggestion-value\">"
                          "{\n  \"session_id\": \"\"\n}</pre></div></div>"));
  EXPECT_TRUE(has(cookie, "<div class=\"suggestion-item suggestion-positive\">"));
  EXPECT_TRUE(lacks(cookie, "truncated"));

  // The long body suggestion is cut after its 15th line, which opens
  // "metadata"; the copy button and the hidden full view hold all of it.
  std::string body = block(SuggestionKind::Body);
  EXPECT_EQ(count(body, "suggestion-value-wrapper truncated"), 1u);
  std::string_view cut = between(body, "<pre class=\"suggestion-value truncated\">", "</pre>");
  EXPECT_EQ(std::count(cut.begin(), cut.end(), '\n'), 15);
  EXPECT_TRUE(cut.ends_with("\"metadata\": {\n")) << cut;
  std::string_view full = between(body, "<pre class=\"suggestion-value-full\" style=\"display:none\">", "</pre>");
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 28);
  EXPECT_TRUE(full.ends_with("  }\n}"));  // "user" prints last
  EXPECT_TRUE(has(body, "</pre><button class=\"suggestion-expand\" type=\"button\"><svg viewBox=\"0 0 12 12\">"
                        "<use href=\"#icon-arrow\"/></svg>Show more</button></div></div>"));
  std::string_view copy = between(body, "data-value=\"{\n  &quot;settings&quot;", "\">");
  EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), 28);

  std::string none;
  html::write_suggestions_section(none, {}, SuggestionKind::Body);
  EXPECT_EQ(none, "");
}

TEST(HtmlSuggestions, FollowEverySectionOfACalledOperation) {
  OperationsMap map = pets_with_traffic();
  html::PageContext page;
  std::vector<html::Suggestion> catalogue = html::build_suggestion_catalogue();
  page.catalogue = catalogue;
  page.show_suggestions = true;
  std::string get;
  html::write_operation_row(get, page, "/pets", HttpMethod::Get, *find_operation(map, "/pets", HttpMethod::Get));
  // Query and header sections, each followed by its block; no path, cookie or body block.
  EXPECT_EQ(count(get, "suggestions-section"), 2u);
  EXPECT_LT(get.find("Query Parameters"), get.find("&quot;limit&quot;: 10"));
  EXPECT_LT(get.find("&quot;limit&quot;: 10"), get.find("<span>Headers</span>"));
  EXPECT_TRUE(has(get, "&quot;X-Request-ID&quot;"));

  // Never for an operation that was not called.
  Operation& post = operation(map, "/pets", HttpMethod::Post);
  post.hits = 0;
  std::string uncalled;
  html::write_operation_row(uncalled, page, "/pets", HttpMethod::Post, post);
  EXPECT_TRUE(lacks(uncalled, "suggestions-section"));
}

}  // namespace
}  // namespace varnitel

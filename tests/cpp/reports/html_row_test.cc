/*
 * Checks the HTML of single operation rows in the coverage report by comparing markup fragments
 * byte for byte, together with the outcome returned for the same row. A test builds an operations
 * map, in some cases changes hits, errors or keyword entries in place, and renders through row_of,
 * which looks the operation up again in that map. Changes therefore have to be made before the
 * call that should show them. Other tests leave the row out and call the helpers for status
 * classes, reason phrases, example sources and example sorting directly.
 */
#include <gtest/gtest.h>

#include "openapi/reports/html/html_parts.h"
#include "html_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// Keeps the text of a row beside its outcome, so that markup, state and keyword counts can be
// checked against one and the same rendering.
struct Row {
  std::string markup;
  html::RowOutcome outcome;
};

// Renders into a page owned by the caller, so the numbering carries on over several calls. A path
// or method that is not in the map throws before the pointer is used; by default GoogleTest
// reports the exception as a failure of that one test, where a null dereference would end the
// whole run.
Row row_of(const OperationsMap& map, std::string_view path, HttpMethod method, html::PageContext& page) {
  Row row;
  const Operation* op = find_operation(map, path, method);
  if (op == nullptr) throw std::runtime_error("no operation");
  row.outcome = html::write_operation_row(row.markup, page, path, method, *op);
  return row;
}

// Gives the row a page of its own, so its toggle id starts at acc-toggle1 whatever was rendered
// before. Tests that compare that id depend on this.
Row row_of(const OperationsMap& map, std::string_view path, HttpMethod method) {
  html::PageContext page;
  return row_of(map, path, method, page);
}

// One parameter is complete and one is not: limit has 2 of 2 keywords covered and X-Trace 0 of 1.
// Together that is 2 of 3, hence the state Partial.
TEST(HtmlRow, CalledPartialRow) {
  OperationsMap map = pets_with_traffic();
  Row get = row_of(map, "/pets", HttpMethod::Get);
  EXPECT_TRUE(well_formed(get.markup));
  EXPECT_EQ(get.outcome.state, html::RowState::Partial);
  EXPECT_EQ(get.outcome.keywords, 3u);  // limit: type, minimum; X-Trace: type
  EXPECT_EQ(get.outcome.covered_keywords, 2u);
  // The prefix is compared as a whole, so attribute order and spacing count too. The share 2 / 3
  // appears twice: as 66.666664, the single-precision value nearest to 200 / 3, and as 66 in the
  // progress text, where the fraction is cut off; rounding would give 67.
  EXPECT_TRUE(get.markup.starts_with(
      "<div class=\"accordion\" data-covered=\"partial\"><input type=\"checkbox\" id=\"acc-toggle1\">"
      "<label for=\"acc-toggle1\" class=\"accordion-header magnitude state-partial\" style=\"--pct: 66.666664\">"
      "<span class=\"row-status\" aria-hidden=\"true\"><svg width=\"11\" height=\"11\"><use href=\"#icon-half\"/></svg>"
      "</span><span class=\"method get\">GET</span><span class=\"operation path\" data-search=\"/pets\" title=\"/pets\">"
      "/pets</span><div class=\"stat-stack\"><span class=\"n\">2</span><span class=\"l\">parameters</span></div>"
      "<div class=\"stat-stack\"><span class=\"n\">3</span><span class=\"l\">keywords</span></div>"
      "<div class=\"coverage-cell\"><div class=\"progress-bar\"><div class=\"progress-fill\"></div></div>"
      "<span class=\"progress-text\">66<span class=\"unit\">%</span></span></div><span class=\"accordion-arrow\" "
      "aria-hidden=\"true\"><svg width=\"12\" height=\"12\"><use href=\"#icon-arrow\"/></svg></span></label>"));
  // Sections in location order, the column header only in the first viewer.
  EXPECT_TRUE(has(get.markup, "<div class=\"op-section\"><span>Query Parameters</span><span class=\"op-section-meta\">"
                              "<b>2 of 2</b> keywords covered</span></div><div class=\"op-item\"><span class=\"op-item-name\">"
                              "limit</span><span class=\"op-item-meta ok\">2 / 2</span></div>"));
  EXPECT_TRUE(has(get.markup, "<span>Headers</span><span class=\"op-section-meta\"><b>0 of 1</b> keywords covered"));
  EXPECT_TRUE(has(get.markup, "<span class=\"op-item-name\">X-Trace</span><span class=\"op-item-meta bad\">0 / 1</span>"));
  // find returns npos, the largest size_t, for text that is not there, so a missing "Headers"
  // would pass this comparison. The check for the Headers section above rules that out.
  EXPECT_LT(get.markup.find("Query Parameters"), get.markup.find("Headers"));
  // The row holds two viewers, one for limit and one for X-Trace, but a single column header.
  EXPECT_EQ(count(get.markup, "class=\"sv-head\""), 1u);
  // Responses: one of two received; 3 hits in 0.75 s average 250 ms.
  EXPECT_TRUE(has(get.markup, "<div class=\"op-section\"><span>Responses</span><span class=\"op-section-meta\"><b>1 of 2"
                              "</b> documented received</span></div><div class=\"op-cols\"><span class=\"ch-c\">code</span>"
                              "<span class=\"ch-d\">description</span><span class=\"ch-h\">hits</span>"
                              "<span class=\"ch-a\">avg</span></div>"));
  // The space after "success" is part of the expected text: the class list has a last slot that
  // holds "never" for a response without hits and stays empty otherwise.
  EXPECT_TRUE(has(get.markup, "<div class=\"op-resp-row success \"><span class=\"code\">200</span><span class=\"desc\" "
                              "title=\"ok\">ok</span><span class=\"hits\">3</span><span class=\"avg\">250<span "
                              "class=\"unit\">ms</span></span></div>"));
  EXPECT_TRUE(has(get.markup, "<div class=\"op-resp-row client never\"><span class=\"code\">404</span><span class=\"desc\" "
                              "title=\"missing\">missing</span><span class=\"hits\">0</span><span class=\"avg\">never seen"
                              "</span></div>"));
  // A section with nothing to list is left out together with its heading, not written with an
  // empty body.
  EXPECT_TRUE(lacks(get.markup, "Undocumented"));
  EXPECT_TRUE(lacks(get.markup, "<span>Examples</span>"));
  EXPECT_TRUE(lacks(get.markup, "op-errors"));
  // The three closing tags belong to op-detail, accordion-content and accordion. ExamplesSection
  // uses the same ending to find where the row stops.
  EXPECT_TRUE(get.markup.ends_with("</div></div></div>\n"));
}

// Recorded errors outweigh the traffic: the operation has hits and half of its keywords covered,
// and the row still counts as uncovered.
TEST(HtmlRow, ErrorsMakeARowUncovered) {
  OperationsMap map = pets_with_traffic();
  Operation& post = operation(map, "/pets", HttpMethod::Post);
  // The three texts cover order and line breaks. They come out sorted, with "a" before "b"; "\r\n"
  // gives one break, the newline that ends the "a" text adds none of its own, and the blank line
  // inside the last text survives as two breaks.
  post.errors = {"b", "a\r\nsecond\n", "c\n\nd"};
  Row row = row_of(map, "/pets", HttpMethod::Post);
  EXPECT_TRUE(well_formed(row.markup));
  EXPECT_EQ(row.outcome.state, html::RowState::Uncovered);
  EXPECT_TRUE(has(row.markup, "<div class=\"accordion\" data-covered=\"uncovered\">"));
  // --pct 0, but the progress text keeps the share: "required" of type and required.
  EXPECT_TRUE(has(row.markup, "class=\"accordion-header magnitude state-uncovered\" style=\"--pct: 0\">"));
  EXPECT_TRUE(has(row.markup, "<use href=\"#icon-x\"/>"));
  EXPECT_TRUE(has(row.markup, "<span class=\"progress-text\">50<span"));
  EXPECT_TRUE(has(row.markup, "<div class=\"accordion-content\"><div class=\"op-detail\"><div class=\"op-errors\">"
                              "a<br>second<br>b<br>c<br><br>d</div>"));
  // The default without hits shows "-" and no "never"; 418 is undocumented.
  EXPECT_TRUE(has(row.markup, "<div class=\"op-resp-row default \"><span class=\"code\">default</span><span class=\"desc\" "
                              "title=\"error\">error</span><span class=\"hits\">0</span><span class=\"avg\">-</span></div>"));
  EXPECT_TRUE(has(row.markup, "<div class=\"op-resp-row success \"><span class=\"code\">201</span><span class=\"desc\" "
                              "title=\"created\">created</span><span class=\"hits\">1</span><span class=\"avg\">100"));
  // The undocumented codes form a subsection with its own column header, apart from the documented
  // rows.
  EXPECT_TRUE(has(row.markup, "<div class=\"op-subsection\">Undocumented <span class=\"hint\">- not in spec</span></div>"
                              "<div class=\"op-cols\">"));
  // 418 takes both the undocumented class and the class of its 4xx range. Its description is
  // empty, in line with reason_phrase, which has no text for 418.
  EXPECT_TRUE(has(row.markup, "<div class=\"op-resp-row undocumented client\"><span class=\"code\">418</span>"
                              "<span class=\"desc\" title=\"\"></span><span class=\"hits\">2</span><span class=\"avg\">250"
                              "<span class=\"unit\">ms</span></span></div>"));
  // Only documented responses enter this figure: 201 was received and default was not, while the
  // two hits on 418 change neither number.
  EXPECT_TRUE(has(row.markup, "<b>1 of 2</b> documented received"));
  EXPECT_TRUE(has(row.markup, "<span>Body</span>"));
}

// Covers operations that were never called, where the sections carry other headings and notes than
// in a called row.
TEST(HtmlRow, UncalledRows) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{
    "/a":{"post":{"parameters":[{"name":"q","in":"query","schema":{"type":"integer"}}],
                  "responses":{"201":{"description":"created"},"default":{"description":"err"}}},
          "get":{"responses":{}}}}})");
  Operation& post = operation(map, "/a", HttpMethod::Post);
  // An unexpected response is recorded although the operation has no call of its own. The row must
  // stay uncovered, and the checks below make sure no Undocumented section appears.
  post.unexpected_responses.push_back({.status_code = 500, .hits = 1});
  Row plain = row_of(map, "/a", HttpMethod::Post);
  EXPECT_TRUE(well_formed(plain.markup));
  EXPECT_EQ(plain.outcome.state, html::RowState::Uncovered);
  EXPECT_TRUE(has(plain.markup, "style=\"--pct: 0\"><span class=\"row-status\" aria-hidden=\"true\"><svg width=\"11\" "
                                "height=\"11\"><use href=\"#icon-x\"/>"));
  EXPECT_TRUE(has(plain.markup, "<div class=\"op-section\"><span>Query Parameters</span><span class=\"op-section-meta bad\">"
                                "not covered</span></div><div class=\"op-item\"><span class=\"op-item-name\">q</span>"
                                "<span class=\"op-item-meta bad\">no coverage data</span></div>"));
  // The total of 2 includes the default response, but only 201 gets a row; the loop below checks
  // that default is not listed.
  EXPECT_TRUE(has(plain.markup, "<div class=\"op-section\"><span>Expected Responses</span><span class=\"op-section-meta bad\">"
                                "<b>0 of 2</b> documented received</span></div><div class=\"op-cols\">"));
  EXPECT_TRUE(has(plain.markup, "<div class=\"op-resp-row success never\"><span class=\"code\">201</span><span "
                                "class=\"desc\" title=\"created\">created</span><span class=\"hits\">0</span><span "
                                "class=\"avg\">never seen</span></div>"));
  for (std::string_view absent : {"<span>Responses</span>", "Undocumented", "<span>Examples</span>", ">default<"})
    EXPECT_TRUE(lacks(plain.markup, absent));

  // Shadowed by another template: partial, with the half icon.
  post.shadowed_by = "/{x}";
  Row shadowed = row_of(map, "/a", HttpMethod::Post);
  EXPECT_EQ(shadowed.outcome.state, html::RowState::Partial);
  // Being shadowed changes the state and the icon only. The bar stays at 0, because no keyword was
  // covered.
  EXPECT_TRUE(has(shadowed.markup, "state-partial\" style=\"--pct: 0\"><span class=\"row-status\" aria-hidden=\"true\">"
                                   "<svg width=\"11\" height=\"11\"><use href=\"#icon-half\"/>"));

  // Nothing to show: the body stays empty.
  Row empty = row_of(map, "/a", HttpMethod::Get);
  EXPECT_TRUE(has(empty.markup, "</label>\n<div class=\"accordion-content\"><div class=\"op-detail\"></div></div></div>"));
}

TEST(HtmlRow, CountsWordsAndTemplates) {
  // In the first path {id} is a complete placeholder, while "{postId" lacks its closing brace. The
  // first is wrapped in a var span and the second stays ordinary text; the title holds the path
  // without any wrapping.
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{
    "/users/{id}/posts/{postId":{"get":{"responses":{}}},
    "/bare":{"get":{"responses":{}}},
    "/one":{"get":{"parameters":[{"name":"q","in":"query","schema":{"maxLength":3}}],"responses":{}}}}})");
  Row posts = row_of(map, "/users/{id}/posts/{postId", HttpMethod::Get);
  EXPECT_TRUE(has(posts.markup, "title=\"/users/{id}/posts/{postId\">/users/<span class=\"var\">{id}</span>/posts/{postId"
                                "</span>"));

  // Once called, an operation without keywords counts as fully covered. There is no share to work
  // out from 0 of 0, so the expected result is 100 and the check icon.
  hit(operation(map, "/bare", HttpMethod::Get), 1);
  Row bare = row_of(map, "/bare", HttpMethod::Get);
  EXPECT_EQ(bare.outcome.state, html::RowState::Covered);
  EXPECT_TRUE(has(bare.markup, "style=\"--pct: 100\""));
  EXPECT_TRUE(has(bare.markup, "<use href=\"#icon-check\"/>"));
  // A count of zero is dimmed and takes the plural word; the /one row below shows the singular for
  // a count of 1.
  EXPECT_TRUE(has(bare.markup, "<div class=\"stat-stack dim\"><span class=\"n\">0</span><span class=\"l\">parameters"
                               "</span></div><div class=\"stat-stack dim\"><span class=\"n\">0</span><span class=\"l\">"
                               "keywords</span></div>"));
  EXPECT_TRUE(has(bare.markup, "<span class=\"progress-text\">100<span"));

  Row one = row_of(map, "/one", HttpMethod::Get);
  EXPECT_TRUE(has(one.markup, "<div class=\"stat-stack\"><span class=\"n\">1</span><span class=\"l\">parameter</span>"
                              "</div><div class=\"stat-stack\"><span class=\"n\">1</span><span class=\"l\">keyword</span>"));

  // Rows of one page are numbered on.
  html::PageContext page;
  // The returned row is dropped on purpose: the call is there to use up number 1 of the shared
  // page. The id and the label's "for" must then both say 2, as a label works the checkbox whose
  // id it names.
  row_of(map, "/one", HttpMethod::Get, page);
  Row second = row_of(map, "/one", HttpMethod::Get, page);
  EXPECT_TRUE(has(second.markup, "<input type=\"checkbox\" id=\"acc-toggle2\"><label for=\"acc-toggle2\""));
}

TEST(HtmlRow, StatusClassesAndPhrases) {
  // Letter case and surrounding blanks do not matter, and a range such as 5XX is classed like a
  // code within it. Whatever does not fall into 1xx to 5xx, such as 600, 0, XXX or the empty text,
  // ends up as "default".
  const std::pair<std::string_view, std::string_view> classes[] = {
      {"", "default"},      {"DeFault", "default"}, {"1XX", "info"},    {"200", "success"}, {" 3XX ", "redirect"},
      {"404", "client"},    {"5XX", "server"},      {"600", "default"}, {"0", "default"},   {"XXX", "default"}};
  for (auto [status, expected] : classes) EXPECT_EQ(html::response_status_class(status), expected) << status;
  EXPECT_EQ(html::reason_phrase(404), "Not Found");
  EXPECT_EQ(html::reason_phrase(422), "Unprocessable Entity");
  // A code without a known phrase gives an empty text, not a placeholder.
  EXPECT_EQ(html::reason_phrase(418), "");
  EXPECT_EQ(html::reason_phrase(999), "");
}

TEST(HtmlRow, BodyExampleSources) {
  // Property names and the name under /components/schemas are joined with dots, followed by the
  // final keyword. Steps such as items or allOf/0 are skipped, and so is the name under
  // /definitions. A default with no name before it is shown as "example", a key under /examples
  // gives the name of that example, and a key ending in another keyword, like enum, gives that
  // keyword alone.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/properties/address/properties/city/example", "address.city.example"},
      {"/components/schemas/User/properties/name/default", "User.name.default"},
      {"/example", "example"},
      {"", "example"},
      {"/default", "example"},
      {"/items/default", "example"},
      {"/examples/first/value", "first"},
      {"/examples/", ""},
      {"/properties/tags/items/example", "tags.example"},
      {"/allOf/0/properties/id/default", "id.default"},
      {"/definitions/Pet/example", "example"},
      {"/properties/x/enum", "enum"},
  };
  for (auto [key, source] : cases) EXPECT_EQ(html::body_example_source(key), source) << key;
}

// Four values count as examples here: the example of limit, the default of X-A, the nested city
// example and the example of the whole body. Only the one of limit is marked as seen, hence 1 / 4.
TEST(HtmlRow, ExamplesSection) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/people":{"post":{
    "parameters":[{"name":"limit","in":"query","schema":{"type":"integer","example":5}},
                  {"name":"X-A","in":"header","schema":{"type":"string","default":"a<b"}}],
    "requestBody":{"content":{"application/json":{"schema":{"type":"object",
      "properties":{"address":{"type":"object","properties":{"city":{"type":"string","example":"Paris"}}}},
      "example":{"address":{"city":"Rome"}}}}}},
    "responses":{}}}}})");
  Operation& post = operation(map, "/people", HttpMethod::Post);
  hit(post, 1);
  entry(parameter(post, "limit"), "/example").valid = 1;

  Row row = row_of(map, "/people", HttpMethod::Post);
  EXPECT_TRUE(well_formed(row.markup));
  // The result is a view and owns no text, so row has to stay alive and unchanged while examples
  // is in use.
  std::string_view examples = between(row.markup, "<span>Examples</span>", "</div></div></div>\n");
  EXPECT_TRUE(has(examples, "<span class=\"op-section-meta\">1 / 4 used</span>"));
  // Groups by label, bytewise: the body first.
  std::size_t body = examples.find("<div class=\"op-examples-group-head\">Body: <b>application/json</b></div>");
  std::size_t header = examples.find("<div class=\"op-examples-group-head\"><b>Header</b></div>");
  std::size_t query = examples.find("<div class=\"op-examples-group-head\"><b>Query</b></div>");
  ASSERT_NE(body, std::string::npos);
  EXPECT_LT(body, header);
  EXPECT_LT(header, query);
  // This also covers the order checks above: a missing Query heading would give npos and still
  // compare greater than header.
  EXPECT_EQ(count(examples, "op-examples-group-head"), 3u);
  // Quotes are escaped in the title attribute but left alone in the element text. The title of the
  // source keeps the full path, while the visible part drops the final "example" and sets off
  // "city" as the leaf.
  EXPECT_TRUE(has(examples, "<div class=\"op-example unused\"><span class=\"dot\"></span><span class=\"value\" "
                            "title=\"&quot;Paris&quot;\">\"Paris\"</span><span class=\"source\" "
                            "title=\"address.city.example\">address.<span class=\"leaf\">city</span></span></div>"));
  // The title holds the value as compact JSON and the element shows it indented. With no name in
  // front of it, "example" itself becomes the leaf.
  EXPECT_TRUE(has(examples, "<span class=\"value\" title=\"{&quot;address&quot;:{&quot;city&quot;:&quot;Rome&quot;}}\">"
                            "{\n  \"address\": {\n    \"city\": \"Rome\"\n  }\n}</span>"
                            "<span class=\"source\" title=\"example\"><span class=\"leaf\">example</span></span>"));
  // For a parameter the source is the parameter's name, not the keyword. A used example has no
  // "unused" class.
  EXPECT_TRUE(has(examples, "<div class=\"op-example\"><span class=\"dot\"></span><span class=\"value\" title=\"5\">5"
                            "</span><span class=\"source\" title=\"limit\"><span class=\"leaf\">limit</span></span></div>"));
  EXPECT_TRUE(has(examples, "title=\"&quot;a&lt;b&quot;\">\"a&lt;b\"</span>"));

  // All used, none used.
  for (Parameter& p : post.parameters)
    for (auto& [key, e] : p.keywords())
      if (e.kind == EntryKind::Example) e.valid = 1;
  EXPECT_TRUE(has(row_of(map, "/people", HttpMethod::Post).markup, "<span class=\"op-section-meta ok\">4 / 4 used</span>"));
  for (Parameter& p : post.parameters)
    for (auto& [key, e] : p.keywords()) e.valid = 0;
  EXPECT_TRUE(has(row_of(map, "/people", HttpMethod::Post).markup, "<span class=\"op-section-meta bad\">0 / 4 used</span>"));
}

// Each source holds the starting index, so the joined sources show the new order. Sorted by label,
// "Body: " (3) comes before "Body: a" (1), and the two Query rows keep their order 0, 2, which
// gives "3102".
TEST(HtmlRow, ExampleRowsSortStably) {
  std::vector<html::ExampleRow> rows(4);
  const char* labels[] = {"Query", "Body: a", "Query", "Body: "};
  for (int i = 0; i < 4; ++i) {
    rows[i].label = labels[i];
    rows[i].source = std::to_string(i);
  }
  html::sort_example_rows(rows);
  std::string order;
  for (const auto& row : rows) order += row.source;
  EXPECT_EQ(order, "3102");
  // A label that is exactly "Body: " is shown whole.
  std::string out;
  // Normally the text after "Body: " is set in bold. Here nothing follows the prefix, so the label
  // as a whole is.
  html::write_examples_section(out, rows);
  EXPECT_TRUE(has(out, "<div class=\"op-examples-group-head\"><b>Body: </b></div>"));
}

}  // namespace
}  // namespace varnitel

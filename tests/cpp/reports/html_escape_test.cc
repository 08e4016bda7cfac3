#include <gtest/gtest.h>

#include "openapi/recorders/core.h"
#include "openapi/reports/html_escape.h"
#include "openapi/reports/html_report.h"
#include "html_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

TEST(HtmlEscape, TextAndAttribute) {
  struct Case {
    std::string_view in, text, attribute;
  };
  const Case cases[] = {
      {"", "", ""},
      {"plain text, é and Ü", "plain text, é and Ü", "plain text, é and Ü"},
      {"\"<", "&quot;&lt;", "&quot;&lt;"},
      {"a > b & c", "a &gt; b &amp; c", "a &gt; b &amp; c"},
      {"it's", "it&#39;s", "it&#39;s"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},  // escaped again
      {"1\u00a02", "1&nbsp;2", "1\u00a02"},
      {"\xC2", "\xC2", "\xC2"},            // a lone lead byte is no U+00A0
      {"\xC2\xA9 \xC2\xA0", "\xC2\xA9 &nbsp;", "\xC2\xA9 \xC2\xA0"},
  };
  for (const Case& c : cases) {
    std::string text = "[";
    std::string attribute = "[";
    escape_html_text(text, c.in);
    escape_html_attribute(attribute, c.in);
    EXPECT_EQ(text, "[" + std::string(c.text)) << c.in;
    EXPECT_EQ(attribute, "[" + std::string(c.attribute)) << c.in;
  }
}

// Every text a description or the traffic can put on the page, each holding
// markup, both quotes and an ampersand between two "MK" markers.
constexpr std::string_view kHostileDocument = R"doc({"openapi":"3.0.0","info":{"title":"t","version":"1"},
 "paths":{"/MK<script>\"'&MK/{id}":{
  "get":{"tags":["MK<script>\"'&MK"],
   "parameters":[
     {"name":"MK<script>\"'&MK","in":"query","schema":{"type":"string","example":"MK<script>\"'&MK",
                                                      "enum":["MK<script>\"'&MK"]}},
     {"name":"id","in":"path","required":true,"schema":{"type":"string"}},
     {"name":"X-MK<script>\"'&MK","in":"header","schema":{"type":"string"}}],
   "responses":{"200":{"description":"MK<script>\"'&MK"},
                "404":{"description":"\"><img src=x onerror=alert(1)>"}}},
  "post":{"deprecated":true,
   "requestBody":{"content":{
     "application/json":{"schema":{"type":"object","properties":{
        "x":{"$ref":"#/components/schemas/MK<script>\"'&MK"}}}},
     "text/plain; x=\"MK<script>'&MK\"":{"schema":{"type":"string"}}}},
   "responses":{"default":{"description":"<script>alert(1)</script>"}}}}},
 "components":{"schemas":{
   "MK<script>\"'&MK":{"type":"object","description":"<script>alert(1)</script>",
     "properties":{"MK<script>\"'&MK":{"type":"string","default":"MK<script>\"'&MK"},
                   "other":{"$ref":"#/components/schemas/Other"}}},
   "Other":{"type":"string","example":"' onmouseover='alert(1)"}}}})doc";

TEST(HtmlEscape, HostileDescriptionAndTrafficStayInert) {
  OperationsMap map = build(kHostileDocument);
  Operation& get = operation(map, "/MK<script>\"'&MK/{id}", HttpMethod::Get);
  Operation& post = operation(map, "/MK<script>\"'&MK/{id}", HttpMethod::Post);
  hit(get, 2);
  hit(post, 1);
  for (Parameter& p : get.parameters) hit(p, 1);
  for (Parameter& p : post.parameters) hit(p, 1);
  get.errors = {"MK<script>\"'&MK", "\"><img src=x onerror=alert(1)>\r\nsecond line"};
  get.unexpected_responses.push_back({.status_code = 999, .hits = 1, .elapsed_sum = 0.1f});
  get.unexpected_responses.push_back({.status_code = 0, .hits = 1});
  get.unexpected_responses.push_back({.status_code = 418, .hits = 1});

  HtmlReportOptions options{.title = "MK<script>\"'&MK", .show_suggestions = true};
  std::string page = write_html_report(map, options, kReportTime);

  EXPECT_TRUE(well_formed(page));
  EXPECT_EQ(count(page, "<script"), 1u);  // the page's own
  EXPECT_TRUE(lacks(page, "<img"));
  EXPECT_TRUE(lacks(page, "' onmouseover"));

  // Between every pair of markers stands the payload escaped, as a text or
  // as a JSON string (schema lines, example values).
  std::size_t pairs = 0;
  for (std::size_t at = page.find("MK"); at != std::string::npos; at = page.find("MK", at)) {
    std::size_t end = page.find("MK", at + 2);
    ASSERT_NE(end, std::string::npos) << page.substr(at, 80);
    std::string_view inside = std::string_view(page).substr(at + 2, end - at - 2);
    EXPECT_TRUE(inside == "&lt;script&gt;&quot;&#39;&amp;" || inside == "&lt;script&gt;\\&quot;&#39;&amp;" ||
                inside == "&lt;script&gt;&#39;&amp;")
        << inside;
    pairs += 1;
    at = end + 2;
  }
  // Title twice; path in search text, title and label; tag; parameter and
  // header names; example value, source and title; errors; descriptions;
  // the component's name, link and id.
  EXPECT_GT(pairs, 20u);
  EXPECT_TRUE(has(page, "<title>MK&lt;script&gt;&quot;&#39;&amp;MK</title>"));
  EXPECT_TRUE(has(page, "<div class=\"op-errors\">&quot;&gt;&lt;img src=x onerror=alert(1)&gt;<br>second line<br>"
                        "MK&lt;script&gt;&quot;&#39;&amp;MK</div>"));
  EXPECT_TRUE(has(page, "<span class=\"desc\" title=\"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">"));
  EXPECT_TRUE(has(page, "<div class=\"op-resp-row undocumented default\"><span class=\"code\">999</span>"
                        "<span class=\"desc\" title=\"\"></span><span class=\"hits\">1</span>"
                        "<span class=\"avg\">100<span class=\"unit\">ms</span></span></div>"));
  EXPECT_TRUE(has(page, "<span class=\"code\">0</span>"));
  // The link to the hostile component (the fifth viewer) reaches its id.
  EXPECT_TRUE(has(page, "href=\"#acc4-ref-MK&lt;script&gt;&quot;&#39;&amp;MK\""));
  EXPECT_TRUE(has(page, "id=\"acc4-ref-MK&lt;script&gt;&quot;&#39;&amp;MK\""));
}

}  // namespace
}  // namespace varnitel

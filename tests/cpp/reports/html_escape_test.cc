#include <gtest/gtest.h>

#include "openapi/recorders/core.h"
#include "openapi/reports/html/html_assets.h"
#include "openapi/reports/html/html_escape.h"
#include "openapi/reports/html/html_report.h"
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
      // A quote is plain text in element content and ends a value in an attribute.
      {"\"<", "\"&lt;", "&quot;&lt;"},
      {"a > b & c", "a &gt; b &amp; c", "a &gt; b &amp; c"},
      // Attribute values always stand in double quotes, so a single quote stays.
      {"it's", "it's", "it's"},
      {"' onmouseover='x()", "' onmouseover='x()", "' onmouseover='x()"},
      {"\"><img src=x onerror=x()>", "\"&gt;&lt;img src=x onerror=x()&gt;",
       "&quot;&gt;&lt;img src=x onerror=x()&gt;"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},  // escaped again
      {"&quot;", "&amp;quot;", "&amp;quot;"},
      {"1\u00a02", "1&nbsp;2", "1\u00a02"},
      {"\xC2", "\xC2", "\xC2"},  // a lone lead byte is no U+00A0
      {"\xC2\xA9 \xC2\xA0", "\xC2\xA9 &nbsp;", "\xC2\xA9 \xC2\xA0"},
      {"\u00a0\"\u00a0", "&nbsp;\"&nbsp;", "\u00a0&quot;\u00a0"},
      // Control characters show as the text report shows them; white space stays.
      {std::string_view("\x1b]0;t\x07\x1b[2J\x00\x7f", 12), "\\x1b]0;t\\x07\\x1b[2J\\x00\\x7f",
       "\\x1b]0;t\\x07\\x1b[2J\\x00\\x7f"},
      {"\x01\x0b\x0c\x1f", "\\x01\\x0b\\x0c\\x1f", "\\x01\\x0b\\x0c\\x1f"},
      {"a\tb\nc\r\n", "a\tb\nc\r\n", "a\tb\nc\r\n"},
      {"\xC2\x80<\xC2\x9b\xC2\x9f\xC2", "\\u0080&lt;\\u009b\\u009f\xC2", "\\u0080&lt;\\u009b\\u009f\xC2"},
      // So do the bidirectional format characters; what shares their lead
      // bytes is copied, a sequence cut short at the end included.
      {"/f/\u202egpj.exe\u2069\u200e\u200f", R"(/f/\u202egpj.exe\u2069\u200e\u200f)",
       R"(/f/\u202egpj.exe\u2069\u200e\u200f)"},
      {"\u061c\u202a\u202b\u202c\u202d\u2066\u2067\u2068", R"(\u061c\u202a\u202b\u202c\u202d\u2066\u2067\u2068)",
       R"(\u061c\u202a\u202b\u202c\u202d\u2066\u2067\u2068)"},
      {"\u061b\u0628\u200d\u2010\u2029\u202f\u2065\u206a\xE2\x80",
       "\u061b\u0628\u200d\u2010\u2029\u202f\u2065\u206a\xE2\x80",
       "\u061b\u0628\u200d\u2010\u2029\u202f\u2065\u206a\xE2\x80"},
  };
  for (const Case& c : cases) {
    std::string text = "[";
    std::string attribute = "[";
    escape_html_text(text, c.in);
    escape_html_attribute(attribute, c.in);
    EXPECT_EQ(std::string_view(text).substr(1), c.text) << c.in;
    EXPECT_EQ(std::string_view(attribute).substr(1), c.attribute) << c.in;
  }
}

// The markup-breaking text that the description and the traffic put
// everywhere below, between two "MK" markers: an element, both quotes, an
// ampersand, an attempt to end an attribute in double quotes and one to end
// it in single quotes.
constexpr std::string_view kPayload = R"(<script>"'&"><img src=x onerror=alert(1)>' onmouseover='alert(2))";

// Each writer puts a text into element content or into an attribute value;
// the expected forms follow the two rules, one character at a time.
std::string reference_escape(std::string_view text, bool attribute) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      default: out += c;
    }
  }
  return out;
}

std::string json_inner(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string without_double_quotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

// "M" stands for the payload as a JSON string's content, "Q" for it
// without double quotes (a media type parameter cannot hold one), and
// "#/components/schemas/R" for a reference to the component named
// MK<payload>MK, every byte of the name percent-encoded (a reference is a
// URI: the payload's characters are not allowed in it as they are).
std::string hostile_document() {
  std::string_view text = R"doc({"openapi":"3.0.0","info":{"title":"t","version":"1"},
 "paths":{"/MKMMK/{id}":{
  "get":{"tags":["MKMMK"],
   "parameters":[
     {"name":"MKMMK","in":"query","schema":{"type":"string","example":"MKMMK","enum":["MKMMK"]}},
     {"name":"id","in":"path","required":true,"schema":{"type":"string"}},
     {"name":"X-MKMMK","in":"header","schema":{"type":"string"}},
     {"name":"MKMMK","in":"cookie","schema":{"$ref":"#/components/schemas/Hostile"}}],
   "responses":{"200":{"description":"MKMMK"},
                "404":{"description":"\"><img src=x onerror=alert(1)>"}}},
  "post":{"deprecated":true,
   "requestBody":{"content":{
     "application/json":{"schema":{"type":"object","properties":{
        "x":{"$ref":"#/components/schemas/R"}}}},
     "text/plain; x=\"MKQMK\"":{"schema":{"type":"string"}}}},
   "responses":{"default":{"description":"<script>alert(1)</script>"}}}}},
 "components":{"schemas":{
   "Hostile":{"$ref":"#/components/schemas/R"},
   "MKMMK":{"type":"object","description":"<script>alert(1)</script>",
     "properties":{"MKMMK":{"type":"string","default":"MKMMK"},
                   "other":{"$ref":"#/components/schemas/Other"}}},
   "Other":{"type":"string","example":"MKMMK"}}}})doc";
  std::string encoded;
  for (char c : "MK" + std::string(kPayload) + "MK") {
    static const char kHex[] = "0123456789ABCDEF";
    encoded += '%';
    encoded += kHex[static_cast<unsigned char>(c) >> 4];
    encoded += kHex[static_cast<unsigned char>(c) & 15];
  }
  std::string out;
  for (char c : text) {
    if (c == 'R' && out.ends_with("schemas/")) {
      out += encoded;
    } else if (c == 'M' && !out.empty() && out.back() == 'K') {
      out += json_inner(kPayload);
    } else if (c == 'Q' && !out.empty() && out.back() == 'K') {
      out += without_double_quotes(kPayload);
    } else {
      out += c;
    }
  }
  return out;
}

TEST(HtmlEscape, HostileDescriptionAndTrafficStayInert) {
  std::string document = hostile_document();
  OperationsMap map = build(document);
  EXPECT_TRUE(map.build_issues.empty());
  std::string path = "/MK" + std::string(kPayload) + "MK/{id}";
  Operation& get = operation(map, path, HttpMethod::Get);
  Operation& post = operation(map, path, HttpMethod::Post);
  hit(get, 2);
  hit(post, 1);
  for (Parameter& p : get.parameters) hit(p, 1);
  for (Parameter& p : post.parameters) hit(p, 1);
  get.errors = {"MK" + std::string(kPayload) + "MK", "\"><img src=x onerror=alert(1)>\r\nsecond line"};
  get.unexpected_responses.push_back({.status_code = 999, .hits = 1, .elapsed_sum = 0.1f});
  get.unexpected_responses.push_back({.status_code = 0, .hits = 1});
  get.unexpected_responses.push_back({.status_code = 418, .hits = 1});

  HtmlReportOptions options{.title = "MK" + std::string(kPayload) + "MK", .show_suggestions = true};
  std::string page = write_html_report(map, options, kReportTime);

  EXPECT_TRUE(well_formed(page));
  EXPECT_TRUE(attributes_safe(page));
  EXPECT_EQ(count(page, "<script"), 1u);  // the page's own
  EXPECT_EQ(count(page, "<style"), 1u);
  EXPECT_TRUE(lacks(page, "<img"));
  // Nothing from the map reaches the inline style sheet or script.
  EXPECT_EQ(between(page, "<style>\n", "</style>"), "<style>\n" + std::string(html::kStyleSheet));
  EXPECT_EQ(between(page, "<script>\n", "</script>"), "<script>\n" + std::string(html::kScript));

  // Between every pair of markers stands the payload escaped for where it
  // is: inside a tag (an attribute value) or outside (element content), as
  // the text itself or as a JSON string (schema lines, example values).
  std::vector<std::string> in_attribute, in_text;
  for (bool attribute : {true, false}) {
    auto& forms = attribute ? in_attribute : in_text;
    for (const std::string& raw : {std::string(kPayload), json_inner(kPayload), without_double_quotes(kPayload)})
      forms.push_back(reference_escape(raw, attribute));
  }
  std::size_t attributes = 0;
  std::size_t texts = 0;
  for (std::size_t at = page.find("MK"); at != std::string::npos; at = page.find("MK", at)) {
    std::size_t end = page.find("MK", at + 2);
    ASSERT_NE(end, std::string::npos) << page.substr(at, 80);
    std::string_view inside = std::string_view(page).substr(at + 2, end - at - 2);
    std::size_t tag_open = page.rfind('<', at);
    std::size_t tag_close = page.rfind('>', at);
    bool attribute = tag_open != std::string::npos && (tag_close == std::string::npos || tag_open > tag_close);
    const auto& forms = attribute ? in_attribute : in_text;
    EXPECT_NE(std::find(forms.begin(), forms.end(), inside), forms.end())
        << (attribute ? "attribute: " : "text: ") << inside;
    (attribute ? attributes : texts) += 1;
    at = end + 2;
  }
  // Title twice; path in search text, title and label; tag; parameter,
  // header and cookie names; example values, sources and titles; errors;
  // descriptions; the component's name, links and ids.
  EXPECT_GT(texts, 20u);
  EXPECT_GT(attributes, 10u);

  std::string text = reference_escape(kPayload, false);
  std::string attribute = reference_escape(kPayload, true);
  EXPECT_TRUE(has(page, "<title>MK" + text + "MK</title>"));
  EXPECT_TRUE(has(page, "<use href=\"#vl-mark\"/></svg>MK" + text + "MK</div>"));
  EXPECT_TRUE(has(page, "<span class=\"operation path\" data-search=\"/MK" + attribute + "MK/{id}\" title=\"/MK" +
                            attribute + "MK/{id}\">/MK" + text + "MK/<span class=\"var\">{id}</span></span>"));
  EXPECT_TRUE(has(page, "<span class=\"group-name\">MK" + text + "MK</span>"));
  EXPECT_TRUE(has(page, "aria-label=\"Link to MK" + attribute + "MK\""));
  EXPECT_TRUE(has(page, "<div class=\"op-errors\">\"&gt;&lt;img src=x onerror=alert(1)&gt;<br>second line<br>MK" +
                            text + "MK</div>"));
  EXPECT_TRUE(has(page, "<span class=\"desc\" title=\"&quot;&gt;&lt;img src=x onerror=alert(1)&gt;\">"
                        "\"&gt;&lt;img src=x onerror=alert(1)&gt;</span>"));
  EXPECT_TRUE(has(page, "<span class=\"desc\" title=\"&lt;script&gt;alert(1)&lt;/script&gt;\">"
                        "&lt;script&gt;alert(1)&lt;/script&gt;</span>"));
  EXPECT_TRUE(has(page, "<div class=\"op-resp-row undocumented default\"><span class=\"code\">999</span>"
                        "<span class=\"desc\" title=\"\"></span><span class=\"hits\">1</span>"
                        "<span class=\"avg\">100<span class=\"unit\">ms</span></span></div>"));
  EXPECT_TRUE(has(page, "<span class=\"code\">0</span>"));
  // The links reach their components' ids, and the hostile component's id
  // is escaped. A link names its target as the reference writes it, so the
  // percent-encoded reference to the hostile name links to no id.
  std::size_t links = 0;
  for (std::size_t at = page.find("<a class=\"ref-link\" href=\"#acc"); at != std::string::npos;
       at = page.find("<a class=\"ref-link\" href=\"#acc", at + 1)) {
    std::size_t start = at + std::string_view("<a class=\"ref-link\" href=\"").size();
    std::string target = page.substr(start + 1, page.find('"', start) - start - 1);
    if (target.find('%') != std::string::npos) continue;
    EXPECT_TRUE(has(page, "id=\"" + target + "\"")) << target;
    links += 1;
  }
  EXPECT_GE(links, 1u);
  EXPECT_TRUE(has(page, "-ref-MK" + attribute + "MK\""));
}

// Texts of the description and the traffic that hold control characters
// reach the page as escapes wherever they stand: no NUL or ESC for a
// terminal or a pull-request bot that prints the file.
TEST(HtmlEscape, ControlCharactersAreVisibleEscapes) {
  constexpr std::string_view kControls = R"(\u001b]0;t\u0007\u001b[2J\u0000\u007f\u009b)";
  std::string document = R"({"openapi":"3.0.0","info":{"title":"t","version":"1"},"paths":{"/p)" +
                         std::string(kControls) + R"(":{"get":{"tags":["g)" + std::string(kControls) +
                         R"("],"parameters":[{"name":"q)" + std::string(kControls) +
                         R"(","in":"query","schema":{"type":"string","example":"e)" + std::string(kControls) +
                         R"("}}],"responses":{"200":{"description":"d)" + std::string(kControls) + R"("}}}}}})";
  OperationsMap map = build(document);
  ASSERT_TRUE(map.build_issues.empty());
  const std::string raw = "\x1b]0;t\x07\x1b[2J" + std::string(1, '\0') + "\x7f\xC2\x9b";
  Operation& get = operation(map, "/p" + raw, HttpMethod::Get);
  hit(get, 1);
  get.errors = {"r" + raw};
  std::string page = write_html_report(map, {.title = "T" + raw}, kReportTime);

  std::size_t controls = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    auto c = static_cast<unsigned char>(page[i]);
    bool c1 = c == 0xC2 && i + 1 < page.size() && static_cast<unsigned char>(page[i + 1]) < 0xA0;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c1) controls += 1;
  }
  EXPECT_EQ(controls, 0u);
  const std::string shown = R"(\x1b]0;t\x07\x1b[2J\x00\x7f\u009b)";
  EXPECT_TRUE(has(page, "<title>T" + shown + "</title>"));
  EXPECT_TRUE(has(page, "title=\"/p" + shown + "\">/p" + shown + "</span>"));
  for (std::string_view head : {">g", ">q", ">d", ">r"}) EXPECT_TRUE(has(page, std::string(head) + shown)) << head;
}

}  // namespace
}  // namespace varnitel

/*
 * Checks the text coverage table and the width, line-breaking and escaping functions used for
 * terminal output. The report tests build their own operations map from a JSON description, move
 * its counters with the helpers as traffic would, then render it with options set by name. Whole
 * tables are compared where the layout matters, and single cells or lines are searched for
 * elsewhere. Many widths are chosen to match the natural width of the table, so that no column has
 * to shrink or grow. That natural width depends on the longest Cover text: 66 columns for "-", 67
 * for "50.00%" and 68 for "100.00%".
 */
#include <gtest/gtest.h>

#include "openapi/reports/text_report.h"
#include "openapi/reports/text_table.h"
#include "reports_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// The columns are 30, 6, 6, 7 and 6 wide with four gaps of three: 55 + 12 = 67. A partial
// parameter is not missed, but it is not covered either, so POST /pets shows 0.00% and the total
// is 1 of 3.
constexpr std::string_view kPetsTable =
    "Operation                        Params   Missed   Partial    Cover\n"
    "-------------------------------------------------------------------\n"
    "GET /pets                             2        1         0   50.00%\n"
    "POST /pets                            1        0         1    0.00%\n"
    "-------------------------------------------------------------------\n"
    "TOTAL                                 3        1         1   33.33%";

TEST(TextReport, WorkedExample) {
  OperationsMap map = pets_with_traffic();
  EXPECT_EQ(write_text_report(map, {.width = 67}), kPetsTable);
  // Only parameters that were never sent are listed. The POST body is partial, so POST /pets gets
  // no entry.
  EXPECT_EQ(write_text_report(map, {.width = 67, .show_missing_parameters = true}),
            std::string(kPetsTable) + "\n\nUncovered Parameters:\nGET /pets:\n    header: X-Trace");

  // A wider terminal gives the surplus to the Operation column.
  std::string wide = write_text_report(map, {.width = 72});
  // The surplus is 72 - 67 = 5, which takes the Operation column from 30 to 35.
  EXPECT_EQ(wide.substr(0, wide.find('\n')),
            "Operation                             Params   Missed   Partial    Cover");
  for (std::string_view line : {"GET /pets", "-----", "TOTAL"}) EXPECT_NE(wide.find(line), std::string::npos);
  std::size_t start = 0;
  // The last line has no line break, so its end is the end of the text. The <= matters: a trailing
  // line break would give one more, empty line, and the width check would fail.
  while (start <= wide.size()) {
    std::size_t end = wide.find('\n', start);
    if (end == std::string::npos) end = wide.size();
    EXPECT_EQ(end - start, 72u) << wide.substr(start, end - start);
    start = end + 1;
  }
}

TEST(TextReport, Colours) {
  OperationsMap map = pets_with_traffic();
  // The colour sequences wrap the cell's text only. The padding stays outside them and is the same
  // as in the plain table, so the columns still line up.
  std::string text = write_text_report(map, {.width = 67, .colored = true});
  // All three rows are below 80%: red Missed, Partial and Cover cells.
  EXPECT_NE(text.find("GET /pets                             2        \x1b[31m1\x1b[0m         \x1b[31m0\x1b[0m"
                      "   \x1b[31m50.00%\x1b[0m\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("TOTAL                                 3        \x1b[31m1\x1b[0m         \x1b[31m1\x1b[0m"
                      "   \x1b[31m33.33%\x1b[0m"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\x1b[31mOperation"), std::string::npos);

  // Green at 100%, yellow from 80%, red below; "-" stays plain.
  OperationsMap many = build(R"({"openapi":"3.0.0","paths":{
    "/full":{"get":{"parameters":[{"name":"a","in":"query","schema":{}}]}},
    "/none":{"get":{}}}})");
  // The schema is empty, so there are no keywords left to cover and one hit makes the parameter
  // fully covered.
  hit(parameter(operation(many, "/full", HttpMethod::Get), "a"), 1);
  std::string colours = write_text_report(many, {.width = 80, .colored = true});
  EXPECT_NE(colours.find("\x1b[32m0\x1b[0m"), std::string::npos) << colours;
  EXPECT_NE(colours.find("\x1b[32m100.00%\x1b[0m"), std::string::npos) << colours;
  EXPECT_NE(colours.find("   -"), std::string::npos);
  EXPECT_EQ(colours.find("\x1b[3"), colours.find("\x1b[32m0"));  // the /full row is the first coloured one
}

// Rows of the given sizes: covered parameters out of params, one row each.
OperationsMap map_with_covers(std::initializer_list<std::pair<int, int>> rows) {
  // The first pass writes the paths /r0, /r1 and so on, and the second must number them the same
  // way to find them again. Every schema is empty, so a hit parameter counts as covered.
  std::string document = R"({"openapi":"3.0.0","paths":{)";
  int index = 0;
  for (auto [covered, params] : rows) {
    if (index > 0) document += ",";
    document += "\"/r" + std::to_string(index++) + "\":{\"get\":{\"parameters\":[";
    for (int p = 0; p < params; ++p)
      document += (p ? "," : "") + ("{\"name\":\"p" + std::to_string(p) + "\",\"in\":\"query\",\"schema\":{}}");
    document += "]}}";
  }
  document += "}}";
  OperationsMap map = build(document);
  index = 0;
  for (auto [covered, params] : rows) {
    Operation& op = operation(map, "/r" + std::to_string(index++), HttpMethod::Get);
    // The index is not checked, so a row must not ask for more covered parameters than it has.
    for (int p = 0; p < covered; ++p) hit(op.parameters[p], 1);
  }
  return map;
}

TEST(TextReport, CoverTextsAndColourThresholds) {
  // The colour is the terminal code: 31 red, 32 green, 33 yellow. 4 of 5 pins the yellow limit as
  // inclusive, and 7 of 9 lies just below it. 1 of 32 is exactly 3.125%, a tie that is written as
  // 3.12%.
  struct Case {
    int covered, params;
    const char* cover;
    int colour;
  } cases[] = {{2, 3, "66.67%", 31}, {1, 8, "12.50%", 31}, {1, 32, "3.12%", 31},
               {3, 3, "100.00%", 32}, {4, 5, "80.00%", 33}, {7, 9, "77.78%", 31}};
  for (const Case& c : cases) {
    OperationsMap map = map_with_covers({{c.covered, c.params}});
    std::string text = write_text_report(map, {.width = 80, .colored = true});
    // The cover text follows the "m" of the colour code directly, so a longer number that merely
    // ends in the same digits does not match.
    std::string cell = "\x1b[" + std::to_string(c.colour) + "m" + c.cover + "\x1b[0m";
    EXPECT_NE(text.find(cell), std::string::npos) << c.covered << "/" << c.params << "\n" << text;
  }
}

TEST(TextReport, EmptyMap) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{}})");
  // Without rows there is one rule instead of two, and Cover is as wide as its heading: 30 + 6 + 6
  // + 7 + 5 + 12 = 66.
  const std::string table =
      "Operation                        Params   Missed   Partial   Cover\n"
      "------------------------------------------------------------------\n"
      "TOTAL                                 0        0         0       -";
  EXPECT_EQ(write_text_report(map, {.width = 0 + 66}), table);
  // Asking for colours and the missing list changes nothing here: "-" and the zeros of an empty
  // total stay plain, and no heading is written for an empty list.
  EXPECT_EQ(write_text_report(map, {.width = 66, .show_missing_parameters = true, .colored = true}), table);
}

TEST(TextReport, SkipCoveredAndSkipEmpty) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{
    "/covered":{"get":{"parameters":[{"name":"a","in":"query","schema":{}},{"name":"b","in":"query","schema":{}},
                                     {"name":"c","in":"query","schema":{}},{"name":"d","in":"query","schema":{}}]}},
    "/never":{"get":{"parameters":[{"name":"x","in":"query","schema":{}},{"name":"y","in":"header","schema":{}},
                                   {"name":"z","in":"query","schema":{}}]}},
    "/half":{"get":{"parameters":[{"name":"h","in":"query","schema":{}},{"name":"m","in":"query","schema":{}}]}},
    "/bare":{"get":{}}}})");
  for (Parameter& p : operation(map, "/covered", HttpMethod::Get).parameters) hit(p, 1);
  hit(parameter(operation(map, "/half", HttpMethod::Get), "h"), 1);

  // Fully covered operations and those without parameters lose their rows, but the total still
  // counts them: 4 + 3 + 2 = 9 parameters, 5 covered, 55.56%. Rows are ordered by label, so /half
  // comes before /never although the document declares it later.
  EXPECT_EQ(write_text_report(map, {.width = 67, .skip_covered = true}),
            "Operation                        Params   Missed   Partial    Cover\n"
            "-------------------------------------------------------------------\n"
            "GET /half                             2        1         0   50.00%\n"
            "GET /never                            3        3         0    0.00%\n"
            "-------------------------------------------------------------------\n"
            "TOTAL                                 9        4         0   55.56%");
  // Here the dropped operations leave the total as well. /never has no parameter hit and /bare has
  // none at all, so 4 + 2 = 6 parameters remain with 5 covered, 83.33%. The uncovered list omits
  // /never too.
  EXPECT_EQ(write_text_report(map, {.width = 68, .show_missing_parameters = true, .skip_empty = true}),
            "Operation                        Params   Missed   Partial     Cover\n"
            "--------------------------------------------------------------------\n"
            "GET /covered                          4        0         0   100.00%\n"
            "GET /half                             2        1         0    50.00%\n"
            "--------------------------------------------------------------------\n"
            "TOTAL                                 6        1         0    83.33%\n"
            "\n"
            "Uncovered Parameters:\n"
            "GET /half:\n"
            "    query: m");
}

TEST(TextReport, MissingParametersGroupByLocation) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"post":{
    "parameters":[{"name":"q1","in":"query","schema":{}},{"name":"h","in":"header","schema":{}},
                  {"name":"q2","in":"query","schema":{}}],
    "requestBody":{"content":{"application/json":{"schema":{}}}}}}}})");
  std::string text = write_text_report(map, {.width = 0, .show_missing_parameters = true});
  // q2 joins q1 on one line although h is declared between them, and a body is named by its media
  // type. Width 0 squeezes the table only; the list is not broken to fit.
  EXPECT_TRUE(text.ends_with(
      "\n\nUncovered Parameters:\nPOST /a:\n    query: q1, q2\n    header: h\n    body: application/json"))
      << text;
}

TEST(TextReport, ParameterClasses) {
  // Hit with only the root reference: covered. Hit with a keyword seen
  // valid only that needs both outcomes: partial.
  OperationsMap map = build(R"({"openapi":"3.0.0","components":{"schemas":{"S":{}}},"paths":{"/a":{"get":{
    "parameters":[{"name":"r","in":"query","schema":{"$ref":"#/components/schemas/S"}},
                  {"name":"k","in":"query","schema":{"minimum":1}}]}}}})");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  hit(op.parameters[0], 1);
  hit(op.parameters[1], 1);
  // Two valid values and no invalid one leave "minimum" half covered, so k is partial and only r
  // counts: 1 of 2.
  set_counts(entry(op.parameters[1], "/minimum"), 2, 0);
  EXPECT_NE(write_text_report(map, {.width = 67}).find("GET /a                                2        0         1   50.00%"),
            std::string::npos);
}

TEST(TextReport, WidthFitting) {
  OperationsMap map = pets_with_traffic();
  // Width 0: every column at its floor, labels broken one character a
  // line, never cut.
  std::string narrow = write_text_report(map, {.width = 0});
  // Each column keeps one character and the gaps stay three wide, so a line of text takes 5 + 12 =
  // 17 columns.
  EXPECT_TRUE(narrow.starts_with("O   P   M   P   C\np   a   i   a   o\n")) << narrow.substr(0, 80);
  // The rule is 12 dashes here, as many as the four gaps have columns.
  EXPECT_NE(narrow.find("\n------------\n"), std::string::npos);

  // 60 columns: the number columns shrink first, narrowest and rightmost
  // first, so Cover goes to its floor and Missed loses one.
  std::string sixty = write_text_report(map, {.width = 60});
  // Cut letters wrap to the next line, right-aligned in their column. The 46 spaces are the 39
  // columns up to the end of Params, a gap of 3, and 4 of padding in the five-wide Missed.
  EXPECT_TRUE(sixty.starts_with("Operation                        Params   Misse   Partial   C\n" + std::string(46, ' ') +
                                "d" + std::string(13, ' ') + "o\n"))
      << sixty;

  // A long label widens its column when the width allows.
  OperationsMap long_path = build(
      R"({"openapi":"3.0.0","paths":{"/a/very/long/path/that/exceeds/thirty":{"get":{}}}})");
  // The label is 41 columns and the rest of the row takes 36, so 77 is the smallest width that
  // keeps it on one line.
  std::string wide = write_text_report(long_path, {.width = 77});
  EXPECT_NE(wide.find("\nGET /a/very/long/path/that/exceeds/thirty        0        0         0       -\n"),
            std::string::npos)
      << wide;

  // Absurd widths are clamped: the lines stop at 1024 columns.
  std::string huge = write_text_report(map, {.width = 1'000'000'000'000ull});
  // The first line break sits at the length of the header line. The table has six lines, so the
  // size stays below seven full ones.
  EXPECT_EQ(huge.find('\n'), reports::kMaxTableWidth);
  EXPECT_LT(huge.size(), 7 * (reports::kMaxTableWidth + 1));
}

TEST(TextTable, DisplayWidths) {
  EXPECT_EQ(reports::display_width("abc"), 3u);
  // Colour sequences and combining marks take no columns, CJK characters take two, and an
  // ill-formed byte takes one.
  EXPECT_EQ(reports::display_width("\x1b[31mab\x1b[0m"), 2u);
  EXPECT_EQ(reports::display_width("日本"), 4u);
  EXPECT_EQ(reports::display_width("e\u0301"), 1u);
  EXPECT_EQ(reports::display_width("\xff"), 1u);
  // A second character would reach column 4, so each piece holds one and leaves a column unused.
  EXPECT_EQ(reports::break_text("日本語", 3), (std::vector<std::string_view>{"日", "本", "語"}));
  // A sequence has no width, so it stays with the piece before it instead of opening a new one.
  EXPECT_EQ(reports::break_text("ab\x1b[31mcd\x1b[0m", 2),
            (std::vector<std::string_view>{"ab\x1b[31m", "cd\x1b[0m"}));
  // Even at width 0 each piece takes one character; otherwise the breaking could not advance.
  EXPECT_EQ(reports::break_text("abc", 0), (std::vector<std::string_view>{"a", "b", "c"}));
}

TEST(TextReport, WideCharactersInPaths) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/日本":{"get":{}}}})");
  // Padding has to follow terminal columns, not bytes: each of the two CJK characters is three
  // bytes long but two columns wide.
  std::string text = write_text_report(map, {.width = 66});
  // "GET /日本" is 10 columns wide in 13 bytes: 20 spaces fill it to 30.
  EXPECT_NE(text.find("GET /日本" + std::string(20, ' ') + "         0"), std::string::npos) << text;
}

// Control characters in the description's texts are written as visible
// escapes, in the table (measured as escaped) and in the uncovered list;
// only the report's own colours reach the terminal as sequences.
TEST(TextReport, ControlCharactersInTextsAreEscaped) {
  // The literal is raw, so the JSON parser is what turns these escapes into real control
  // characters.
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{
    "/a\u001b]0;pwned\u0007\u001b[2J\u001b[H":{"get":{"parameters":[
      {"name":"q\tx\n\r\u007f\u0085\u009b1m","in":"query","schema":{}}]}},
    "/b":{"get":{"parameters":[{"name":"ok","in":"query","schema":{}}]}}}})");
  hit(parameter(operation(map, "/b", HttpMethod::Get), "ok"), 1);
  // Also raw: the backslashes here are the visible text expected in the report. Escaped, the label
  // is 35 columns, and with 38 for the rest it fits into 80 unbroken.
  const std::string path = R"(/a\x1b]0;pwned\x07\x1b[2J\x1b[H)";
  for (bool colored : {false, true}) {
    SCOPED_TRACE(colored);
    std::string text = write_text_report(map, {.width = 80, .show_missing_parameters = true, .colored = colored});
    EXPECT_NE(text.find("\nGET " + path + "   "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nGET " + path + ":\n    query: " + R"(q\tx\n\r\x7f\u0085\u009b1m)")) << text;
    std::size_t lines = 0;
    // The table ends where the blank line before the list begins. Six lines are expected: header,
    // two rules, two rows and total.
    for (std::size_t start = 0; start < text.find("\n\nUncovered"); ++lines) {
      std::size_t end = text.find('\n', start);
      EXPECT_EQ(reports::display_width(std::string_view(text).substr(start, end - start)), 80u) << lines;
      start = end + 1;
    }
    EXPECT_EQ(lines, 6u);
    // No control character but the line breaks, and ESC only as the
    // colours' SGR sequences.
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Plain char may be signed, which would make bytes from 0x80 up negative and break the
      // comparisons below.
      auto byte = static_cast<unsigned char>(text[i]);
      if (byte == 0x1b) {
        // The longest colour sequence used, such as ESC[31m, has its "m" four bytes after ESC.
        EXPECT_TRUE(colored && text[i + 1] == '[' && text.find('m', i) < i + 6) << i;
        continue;
      }
      EXPECT_FALSE(byte < 0x20 && byte != '\n') << i;
      // In UTF-8, U+0080 to U+009F are the byte 0xc2 followed by 0x80 to 0x9f, so both bytes must
      // be looked at.
      EXPECT_FALSE(byte == 0x7f || (byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0)) << i;
    }
  }
}

TEST(TextTable, EscapeControls) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"plain /日本 é", "plain /日本 é"},
      {"a\nb\tc\rd", R"(a\nb\tc\rd)"},
      {std::string_view("\0\x01\x1b\x1f\x7f", 5), R"(\x00\x01\x1b\x1f\x7f)"},
      {"\u0080\u009f\u00a0", R"(\u0080\u009f)" "\u00a0"},
      {"a\xff\xc2" "b\xe2\x82", R"(a\xff\xc2b\xe2\x82)"},  // ill-formed, then cut short
      // Bidirectional format characters, then neighbours that are not.
      {"/\u202egpj\u061c\u200e\u200f\u202a\u202d\u2066\u2069",
       R"(/\u202egpj\u061c\u200e\u200f\u202a\u202d\u2066\u2069)"},
      {"\u061b\u0628\u200d\u2010\u2029\u202f\u2065\u206a", "\u061b\u0628\u200d\u2010\u2029\u202f\u2065\u206a"},
  };
  for (const auto& [text, escaped] : rows) EXPECT_EQ(reports::escape_controls(text), escaped) << text;
}

}  // namespace
}  // namespace varnitel

/*
 * Checks how a printed schema is split into a main part and its referenced components, and how
 * coverage entries become cells, line classes and totals in the HTML. The usual path is print,
 * which fills a coverage map and prints the schema with it, then split_referenced_components,
 * which picks the kind of view, and last write_schema_view, which writes it out. Line texts and
 * view ranges refer to the printed schema, so a Printed value has to outlive the views and lines
 * taken from it. The last test runs the same path through a whole parameter section.
 */
#include <gtest/gtest.h>

#include "lumvex/printer.h"
#include "openapi/reports/html/html_parts.h"
#include "html_test_util.h"

namespace varnitel {
namespace {

using namespace testing;
using html::CellState;
using html::SchemaView;

// The defaults describe an ordinary keyword that can both pass and fail, so a test names the
// satisfiability or kind only where it differs.
KeywordEntry keyword(std::uint64_t valid, std::uint64_t invalid, Satisfiability s = Satisfiability::Both,
                     EntryKind kind = EntryKind::Keyword) {
  KeywordEntry e = KeywordEntry::make(kind, s);
  e.valid = valid;
  e.invalid = invalid;
  return e;
}

// Turns a cell into a short word for comparison. Only a hit carries its count, so a table entry
// such as "hit 4" checks state and number at once.
std::string cell_text(const html::CoverageCell& cell) {
  switch (cell.state) {
    case CellState::Hit: return "hit " + std::to_string(cell.count);
    case CellState::Miss: return "miss";
    case CellState::NotApplicable: return "na";
    case CellState::Empty: return "empty";
    case CellState::NotChecked: return "nc";
  }
  // Reached only by a value outside the listed states. The empty text equals none of the expected
  // cell words, so such a cell would fail the comparison.
  return "";
}

TEST(HtmlSchemaView, CellsAndLineClasses) {
  struct Case {
    std::optional<KeywordEntry> entry;
    std::string_view valid, invalid, line;
  };
  // The line class follows from the two cells: a hit on the invalid side gives l-f even if the
  // valid side was hit too, a hit on the valid side alone gives l-p, and a miss without a hit
  // gives l-n. A side that cannot occur shows "na", and its count is not shown: with NeedsValid
  // the 3 failures leave "miss" and "na", hence l-n.
  const Case cases[] = {
      {std::nullopt, "empty", "empty", ""},
      {KeywordEntry::unsupported(UnsupportedReason::InvalidPattern), "na", "na", "l-na"},
      {keyword(2, 0, Satisfiability::Both, EntryKind::Example), "hit 2", "miss", "l-p"},
      {keyword(1, 4), "hit 1", "hit 4", "l-f"},
      {keyword(0, 0), "miss", "miss", "l-n"},
      {keyword(0, 3, Satisfiability::NeedsValid), "miss", "na", "l-n"},
      {keyword(0, 2, Satisfiability::NeedsInvalid), "na", "hit 2", "l-f"},
      {keyword(5, 0, Satisfiability::Both, EntryKind::Node), "hit 5", "miss", "l-p"},
      {keyword(0, 0, Satisfiability::NeedsValid, EntryKind::Element), "miss", "na", "l-n"},
  };
  for (const Case& c : cases) {
    // A line without a coverage entry is passed as a null pointer and must give two empty cells
    // and no line class.
    auto [valid, invalid] = html::line_cells(c.entry ? &*c.entry : nullptr);
    EXPECT_EQ(cell_text(valid), c.valid) << c.line;
    EXPECT_EQ(cell_text(invalid), c.invalid) << c.line;
    EXPECT_EQ(html::line_class(valid, invalid), c.line);
  }
  // A keyword that can only pass, seen only failing: covered for its item
  // figure, not for a component's.
  KeywordEntry odd = keyword(0, 3, Satisfiability::NeedsValid);
  EXPECT_TRUE(html::item_covered(odd));
  EXPECT_FALSE(html::strictly_covered(odd));
  // An entry that can go both ways is covered only after both sides were seen: 1 and 1 is enough,
  // 1 and 0 is not.
  EXPECT_TRUE(html::item_covered(keyword(1, 1)));
  EXPECT_FALSE(html::item_covered(keyword(1, 0)));
}

// Keeps the schema and the coverage map next to the printed lines, since the split needs the
// schema and the lines are tied to entries.
struct Printed {
  Json schema;
  KeywordCoverageMap map;
  PrintedSchema printed;
};

// Entries are keyed by their JSON pointer in the schema. They must be in the map before
// print_schema_lines runs, because that call takes the map to tie lines to entries.
Printed print(std::string_view schema_text, std::initializer_list<std::pair<std::string_view, KeywordEntry>> entries = {}) {
  Printed p{json(schema_text), {}, {}};
  for (const auto& [path, e] : entries) p.map.insert(path, e);
  print_schema_lines(p.schema, p.map, p.printed);
  return p;
}

// Both members only borrow, so a Line must not be used after the Printed value it was taken from
// is gone.
struct Line {
  std::string_view text;
  const KeywordEntry* entry;
};

// Collects the lines of a component through the callback, in the order they are visited; entry is
// null where a line has no coverage data.
std::vector<Line> lines_of(const Printed& p, const html::ReferencedComponent& component) {
  std::vector<Line> lines;
  html::for_each_component_line(p.printed, component,
                                [&](std::string_view text, const KeywordEntry* entry) { lines.push_back({text, entry}); });
  return lines;
}

std::string texts(std::span<const Line> lines) {
  std::string out;
  for (const Line& line : lines) {
    out += line.text;
    out += '\n';
  }
  return out;
}

// The temporary vector lives until the inner call has returned, and the returned string owns its
// characters, so nothing dangles.
std::string texts(const Printed& p, const html::ReferencedComponent& component) { return texts(lines_of(p, component)); }

// view.main holds half-open ranges of line indexes, not text. Lines that were moved to a component
// are simply in none of the ranges.
std::string main_texts(const Printed& p, const SchemaView& view) {
  std::string out;
  for (auto [begin, end] : view.main)
    for (std::uint32_t i = begin; i < end; ++i) {
      out += p.printed.line_text(p.printed.lines[i]);
      out += '\n';
    }
  return out;
}

TEST(HtmlSchemaView, SingleRefCountsBracketsOutsideStrings) {
  // The pattern's "}" and "[" must not end the block early.
  Printed p = print(R"({"$ref":"#/components/schemas/Pet","components":{"schemas":{"Pet":{"type":"object",
                       "properties":{"name":{"type":"string","pattern":"^[^}]*}$"},"tag":{"enum":["]","{"]}}}}}})",
                    {{"/components/schemas/Pet", keyword(1, 0, Satisfiability::Both, EntryKind::Node)},
                     {"/components/schemas/Pet/type", keyword(1, 1)},
                     {"/components/schemas/Pet/properties", keyword(1, 0)},
                     {"/components/schemas/Pet/properties/tag/enum", keyword(0, 1, Satisfiability::NeedsInvalid)}});
  // The root refers to Pet and Pet is the only component, so the view consists of that component
  // alone.
  SchemaView view = html::split_referenced_components(p.printed, p.schema);
  ASSERT_EQ(view.kind, SchemaView::Kind::SingleRef);
  EXPECT_EQ(view.root.name, "Pet");
  // The component's lines lose the indentation of their nesting and start at column 0. Keys come
  // out sorted, so "properties" precedes "type" although the input has them the other way round.
  EXPECT_EQ(texts(p, view.root),
            "{\n"
            "  \"properties\": {\n"
            "    \"name\": {\n"
            "      \"pattern\": \"^[^}]*}$\",\n"
            "      \"type\": \"string\"\n"
            "    },\n"
            "    \"tag\": {\n"
            "      \"enum\": [\n"
            "        \"]\",\n"
            "        \"{\"\n"
            "      ]\n"
            "    }\n"
            "  },\n"
            "  \"type\": \"object\"\n"
            "}\n");
  // The first and last lines carry the component's own entry.
  std::vector<Line> root = lines_of(p, view.root);
  // Stops the test on a null entry, since the next checks dereference both.
  ASSERT_TRUE(root.front().entry && root.back().entry);
  EXPECT_EQ(root.front().entry->kind, EntryKind::Node);
  EXPECT_EQ(root.back().entry->valid, 1u);
  // Three keywords, each counted once although "properties" and "enum" span
  // several lines; type and enum are covered.
  EXPECT_EQ(view.root.total, 3u);
  EXPECT_EQ(view.root.covered, 2u);

  std::string out;
  html::write_schema_view(out, p.printed, view, true, 4);
  EXPECT_TRUE(well_formed(out));
  EXPECT_TRUE(out.starts_with("<div class=\"ic\"><div class=\"ic-h\"><svg class=\"ic-i\" width=\"14\" height=\"14\">"
                              "<use href=\"#icon-ref\"/></svg><span class=\"ic-n\">Pet</span></div>\n    <div class=\"sv\">"
                              "<div class=\"sc\">\n      <div class=\"sv-head\"><span class=\"h-ln\">#</span>"
                              "<span class=\"h-v\">valid</span><span class=\"h-i\">invalid</span>"
                              "<span class=\"h-code\">schema</span></div>\n"
                              "<div class=\"sv-row l-p\"><span class=\"ln\">1</span><span class=\"cell v hit\">1</span>"
                              "<span class=\"cell i miss\">0</span><span class=\"cl\">{</span></div>"));
  EXPECT_TRUE(has(out, "<span class=\"ln\">4</span><span class=\"cell v empty\"></span><span class=\"cell i empty\">"
                       "</span><span class=\"cl\">      \"pattern\": \"^[^}]*}$\",</span></div>"));
  EXPECT_TRUE(has(out, "<div class=\"sv-row\"><span class=\"ln\">5</span>"));
  EXPECT_TRUE(out.ends_with("<span class=\"ln\">15</span><span class=\"cell v hit\">1</span><span class=\"cell i miss\">0"
                            "</span><span class=\"cl\">}</span></div></div></div></div>"));
}

// The root component refers to a second one, which moves to a list of its own. Of the three
// references in Pet only the one to Owner can be linked: "kin" points into another document and
// "odd" names no component.
TEST(HtmlSchemaView, MultiRefLinksToTheOtherComponents) {
  Printed p = print(R"({"$ref":"#/components/schemas/Pet","components":{"schemas":{
                         "Owner":{"type":"object","required":["n"]},
                         "Pet":{"properties":{"owner":{"$ref":"#/components/schemas/Owner"},
                                              "kin":{"$ref":"other.json#/Owner"},
                                              "odd":{"$ref":"#/components/schemas/"}}}}}})",
                    {{"/components/schemas/Owner/type", keyword(1, 1)},
                     {"/components/schemas/Owner/required", keyword(1, 1)}});
  SchemaView view = html::split_referenced_components(p.printed, p.schema);
  ASSERT_EQ(view.kind, SchemaView::Kind::MultiRef);
  EXPECT_EQ(view.root.name, "Pet");
  // The size is asserted, not just expected, because the following lines index into the vector.
  ASSERT_EQ(view.components.size(), 1u);
  EXPECT_EQ(view.components[0].name, "Owner");
  EXPECT_EQ(view.components[0].covered, 2u);
  EXPECT_EQ(view.components[0].total, 2u);

  std::string out;
  // The false flag leaves out the column header, and 7 goes into the anchor names, which keeps the
  // links of several viewers on one page apart.
  html::write_schema_view(out, p.printed, view, false, 7);
  EXPECT_TRUE(well_formed(out));
  EXPECT_TRUE(out.starts_with("<div class=\"multi-ref-schema\"><div class=\"ic\"><div class=\"ic-h\">"));
  EXPECT_TRUE(lacks(out, "sv-head"));
  // The target must equal the id of Owner's details element checked below, otherwise the link
  // leads nowhere.
  EXPECT_TRUE(has(out, "\"$ref\": \"<a class=\"ref-link\" href=\"#acc7-ref-Owner\">#/components/schemas/Owner"
                       "</a>\"</span>"));
  EXPECT_TRUE(has(out, "\"$ref\": \"other.json#/Owner\"</span>"));
  EXPECT_TRUE(has(out, "\"$ref\": \"#/components/schemas/\"</span>"));
  // "1 covered" counts components, not keywords: Owner has 2 of 2 and so counts as one.
  EXPECT_TRUE(has(out, "<details class=\"ref-components-section\"><summary class=\"ref-components-toggle\"><span>"
                       "Referenced Components (1)</span><span class=\"ref-components-summary\">1 covered</span>"
                       "<svg class=\"toggle-icon\" width=\"12\" height=\"12\"><use href=\"#icon-arrow\"/></svg></summary>"
                       "<div class=\"ref-components-list\"><details class=\"ref-component\" id=\"acc7-ref-Owner\">"
                       "<summary class=\"ref-component-header\"><span class=\"ref-component-name\">Owner</span>"
                       "<span class=\"ref-component-stats\">2 of 2 keywords</span>"));
  // Line numbers restart in the component.
  EXPECT_EQ(count(out, "<span class=\"ln\">1</span>"), 2u);
}

TEST(HtmlSchemaView, WithComponentsKeepsLookalikeProperties) {
  // No root reference: the definitions are cut from the main lines. A
  // property named like a component, printed before the container, and a
  // property called "definitions" stay where they are.
  Printed p = print(R"({"allOf":[{"properties":{"Pet":{"type":"integer"}}}],
                        "properties":{"definitions":{"type":"string"},"pet":{"$ref":"#/definitions/Pet"}},
                        "definitions":{"Pet":{"type":"object"},"Empty":{}}})");
  SchemaView view = html::split_referenced_components(p.printed, p.schema);
  ASSERT_EQ(view.kind, SchemaView::Kind::WithComponents);
  // Keys print sorted, so "definitions" falls between "allOf" and "properties" although it stands
  // last in the input. Cutting it out leaves lines on both sides, and the comma after "]" still
  // fits because "properties" follows.
  EXPECT_EQ(main_texts(p, view),
            "{\n"
            "  \"allOf\": [\n"
            "    {\n"
            "      \"properties\": {\n"
            "        \"Pet\": {\n"
            "          \"type\": \"integer\"\n"
            "        }\n"
            "      }\n"
            "    }\n"
            "  ],\n"
            "  \"properties\": {\n"
            "    \"definitions\": {\n"
            "      \"type\": \"string\"\n"
            "    },\n"
            "    \"pet\": {\n"
            "      \"$ref\": \"#/definitions/Pet\"\n"
            "    }\n"
            "  }\n"
            "}\n");
  ASSERT_EQ(view.components.size(), 2u);
  // The components are in printed order, so Empty comes before Pet. An empty object takes a single
  // line, on which the block opens and closes.
  EXPECT_EQ(view.components[0].name, "Empty");
  EXPECT_EQ(texts(p, view.components[0]), "{}\n");
  EXPECT_EQ(view.components[1].name, "Pet");
  EXPECT_EQ(texts(p, view.components[1]), "{\n  \"type\": \"object\"\n}\n");

  std::string out;
  html::write_schema_view(out, p.printed, view, true, 0);
  EXPECT_TRUE(well_formed(out));
  EXPECT_TRUE(out.starts_with("<div class=\"with-components-schema\">\n    <div class=\"sv\"><div class=\"sc\">\n      "
                              "<div class=\"sv-head\">"));
  // No entries were given to print, so neither component has a keyword to count, and a component
  // with none is not reported as covered.
  EXPECT_TRUE(has(out, "<span>Referenced Components (2)</span><span class=\"ref-components-summary\">0 covered</span>"));
  EXPECT_TRUE(has(out, "href=\"#acc0-ref-Pet\""));
  EXPECT_TRUE(has(out, "id=\"acc0-ref-Pet\""));
}

TEST(HtmlSchemaView, PlainViews) {
  // Each schema falls back to one plain listing for its own reason: no reference at all, an array
  // as root, an empty object, a reference to a component that does not exist, one with an empty
  // name, and one whose definitions are not looked at.
  const std::string_view schemas[] = {
      R"({"type":"string"})",
      R"([1,2])",
      R"({})",
      R"({"$ref":"#/components/schemas/Missing","components":{"schemas":{"Pet":{"type":"object"}}}})",
      R"({"$ref":"#/components/schemas/","components":{"schemas":{"Pet":{"type":"object"}}}})",
      // "components" with "schemas" wins over "definitions", even when empty.
      R"({"$ref":"#/definitions/A","definitions":{"A":{"type":"string"}},"components":{"schemas":{}}})",
  };
  for (std::string_view text : schemas) {
    Printed p = print(text);
    SchemaView view = html::split_referenced_components(p.printed, p.schema);
    EXPECT_EQ(view.kind, SchemaView::Kind::Plain) << text;
    std::string out;
    html::write_schema_view(out, p.printed, view, false, 0);
    // The search text stops before the closing quote, so rows with and without a line class both
    // match. One row per printed line shows that nothing is cut from a plain view.
    EXPECT_EQ(count(out, "<div class=\"sv-row"), p.printed.lines.size()) << text;
  }
  // B is listed although A never refers to it: having another component beside the root is enough
  // for MultiRef.
  Printed swagger = print(R"({"$ref":"#/definitions/A","definitions":{"A":{"type":"string"},"B":{"type":"string"}}})");
  SchemaView view = html::split_referenced_components(swagger.printed, swagger.schema);
  EXPECT_EQ(view.kind, SchemaView::Kind::MultiRef);
  EXPECT_EQ(view.root.name, "A");
  ASSERT_EQ(view.components.size(), 1u);
  EXPECT_EQ(view.components[0].name, "B");
}

TEST(HtmlSchemaView, SectionsNumberViewersAndShowOneHeader) {
  // The three parameters differ in what they count: q has three keywords, r has an empty schema,
  // and s has only a reference to a component with two keywords.
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{"parameters":[
      {"name":"q","in":"query","schema":{"type":"integer","minimum":1,"maximum":9}},
      {"name":"r","in":"query","schema":{}},
      {"name":"s","in":"query","schema":{"$ref":"#/components/schemas/S"}}],"responses":{}}}},
    "components":{"schemas":{"S":{"type":"string","maxLength":3}}}})");
  Operation& get = operation(map, "/a", HttpMethod::Get);
  Parameter& q = parameter(get, "q");
  // type is seen both ways and counts as covered. minimum has only passed and maximum was not
  // seen, so q stays at 1 of 3.
  set_counts(entry(q, "/type"), 1, 1);
  set_counts(entry(q, "/minimum"), 2, 0);
  auto locations = html::split_parameters_by_location(get.parameters);

  html::ViewerState viewers;
  // Starts above zero to show that the section continues the page's numbering. Three parameters
  // bring 5 to 8, so r uses a number as well, though it has no keywords.
  viewers.viewer_counter = 5;
  std::string out;
  html::write_parameter_section(out, viewers, "Query Parameters", locations[1]);
  EXPECT_TRUE(well_formed(out));
  EXPECT_EQ(viewers.viewer_counter, 8u);
  EXPECT_TRUE(viewers.header_shown);
  // The header appears with the first viewer only; header_shown keeps the later ones from
  // repeating it.
  EXPECT_EQ(count(out, "sv-head"), 1u);
  // q: 1 of 3; r: no keywords; s: its component's two keywords, "/$ref" not counted.
  EXPECT_TRUE(out.starts_with("<div class=\"op-section\"><span>Query Parameters</span><span class=\"op-section-meta\">"
                              "<b>1 of 5</b> keywords covered</span></div>"));
  EXPECT_TRUE(has(out, "<span class=\"op-item-name\">q</span><span class=\"op-item-meta bad\">1 / 3</span></div>"));
  EXPECT_TRUE(has(out, "<span class=\"op-item-name\">r</span><span class=\"op-item-meta muted\">no keywords</span></div>"));
  EXPECT_TRUE(has(out, "<span class=\"op-item-name\">s</span><span class=\"op-item-meta bad\">0 / 2</span></div>"));
  EXPECT_TRUE(has(out, "<span class=\"ic-n\">S</span>"));

  std::string none;
  // No cookie parameters exist here, so both writers must leave the output untouched, without even
  // a heading.
  html::write_parameter_section(none, viewers, "Cookies", locations[3]);
  html::write_uncalled_parameter_section(none, viewers, "Cookies", locations[3]);
  EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace varnitel

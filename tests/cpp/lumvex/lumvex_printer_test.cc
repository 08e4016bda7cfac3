// The annotated schema printer: lines with the pointer each
// one took its entry from, and the lines left out.

#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"
#include "lumvex/coverage.h"
#include "lumvex/printer.h"
#include "map_dump.h"

namespace varnitel {
namespace {

using testing::describe_entry;

// Bad JSON is reported as a non-fatal failure and an empty Json is returned, so the calling test
// runs on and its later comparisons may fail as well.
Json parse(const char* text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

// Each line as its text, then " | " and its entry ("-" for none). Entries
// are tagged with their own path through the valid counter, so each line
// shows which pointer it was matched to.
std::string render(const Json& schema, const KeywordCoverageMap& map) {
  std::string out;
  for (const auto& line : render_schema_lines(schema, map)) {
    out += line.text();
    out += " | ";
    // The number after the kind is the valid count that map_of gave the path, and it is what ties
    // a line to one pointer: two Keyword entries would otherwise read the same.
    out += line.entry ? describe_entry(*line.entry) + " " + std::to_string(line.entry->valid) : "-";
    out += '\n';
  }
  return out;
}

// A map whose entry at each listed path has a distinct valid count.
KeywordCoverageMap map_of(std::initializer_list<std::pair<const char*, EntryKind>> paths) {
  KeywordCoverageMap map;
  std::uint64_t n = 0;
  for (const auto& [path, kind] : paths) {
    KeywordEntry entry = KeywordEntry::make(kind, Satisfiability::Both);
    // Counts follow the order of the list, from 0: the third path listed prints as 2. Putting a
    // path in the middle of a list shifts each number after it in the expected text.
    entry.valid = n++;
    keyword_map_insert(map, path, entry);
  }
  return map;
}

constexpr EntryKind kNode = EntryKind::Node;
constexpr EntryKind kKeyword = EntryKind::Keyword;

TEST(LumvexPrinter, TypeString) {
  Json schema = parse(R"({"type": "string"})");
  // The closing brace repeats the entry of its opening brace, while a scalar member takes one line
  // with the entry at its own pointer.
  EXPECT_EQ(render(schema, map_of({{"", kNode}, {"/type", kKeyword}})),
            "{ | Node Both 0\n"
            "  \"type\": \"string\" | Keyword Both 1\n"
            "} | Node Both 0\n");
}

TEST(LumvexPrinter, NestedWithTitle) {
  Json schema = parse(R"({"properties": {"a": {"type": "integer"}}, "title": "T"})");
  auto map = map_of({{"", kNode},
                     {"/properties", kKeyword},
                     {"/properties/a", kNode},
                     {"/properties/a/type", kKeyword}});
  // The comma after the closing brace of "properties" stays although "title", the member after it,
  // gets no line.
  EXPECT_EQ(render(schema, map),
            "{ | Node Both 0\n"
            "  \"properties\": { | Keyword Both 1\n"
            "    \"a\": { | Node Both 2\n"
            "      \"type\": \"integer\" | Keyword Both 3\n"
            "    } | Node Both 2\n"
            "  }, | Keyword Both 1\n"
            "} | Node Both 0\n");
}

// Directly under "properties" a key is a property's name, so "title" is printed here, while the
// "description" inside its schema is still left out. "/properties" has no entry, which puts "-" on
// both of its bracket lines but does not keep the lines below from finding theirs.
TEST(LumvexPrinter, PropertyNamedTitle) {
  Json schema = parse(R"({"properties": {"title": {"type": "string", "description": "d"}}})");
  auto map = map_of({{"", kNode}, {"/properties/title", kNode}, {"/properties/title/type", kKeyword}});
  EXPECT_EQ(render(schema, map),
            "{ | Node Both 0\n"
            "  \"properties\": { | -\n"
            "    \"title\": { | Node Both 1\n"
            "      \"type\": \"string\" | Keyword Both 2\n"
            "    } | Node Both 1\n"
            "  } | -\n"
            "} | Node Both 0\n");
}

TEST(LumvexPrinter, VendorExtensionsAndDiscriminator) {
  Json schema = parse(R"({"x-internal": {"a": [1, 2]}, "discriminator": {"propertyName": "kind"},
                          "properties": {"x-name": {"type": "string", "x-tag": 1, "deprecated": true}},
                          "x-nullable": true, "x-": 1})");
  // Of the root's "x-" members only "x-nullable" has an entry, and only it is printed. "x-name" is
  // a property's name, not an extension.
  auto map = map_of({{"", kNode},
                     {"/properties", kKeyword},
                     {"/properties/x-name", kNode},
                     {"/properties/x-name/type", kKeyword},
                     {"/x-nullable", kKeyword}});
  // Members come in key order, not in source order: "x-nullable" sorts after "x-" and
  // "x-internal", so it is last and has no comma. "type" keeps its comma because the omitted
  // "x-tag" sorts after it.
  EXPECT_EQ(render(schema, map),
            "{ | Node Both 0\n"
            "  \"properties\": { | Keyword Both 1\n"
            "    \"x-name\": { | Node Both 2\n"
            "      \"type\": \"string\", | Keyword Both 3\n"
            "    } | Node Both 2\n"
            "  }, | Keyword Both 1\n"
            "  \"x-nullable\": true | Keyword Both 4\n"
            "} | Node Both 0\n");
}

TEST(LumvexPrinter, Examples) {
  Json schema = parse(R"({"examples": ["a", "b"], "type": "string"})");
  EXPECT_EQ(render(schema, map_of({{"", kNode}, {"/type", kKeyword}})),
            "{ | Node Both 0\n"
            "  \"type\": \"string\" | Keyword Both 1\n"
            "} | Node Both 0\n");

  Json example = parse(R"({"example": {"id": 1}, "type": "object"})");
  // "/example" takes count 1 and has an entry, yet its line is left out all the same, so "type"
  // shows 2.
  auto map = map_of({{"", kNode}, {"/example", EntryKind::Example}, {"/type", kKeyword}});
  EXPECT_EQ(render(example, map),
            "{ | Node Both 0\n"
            "  \"type\": \"object\" | Keyword Both 2\n"
            "} | Node Both 0\n");

  // Inside an example, even lines that have an entry of their own.
  Json nested = parse(R"({"default": {"a": {"b": [1]}}, "properties": {"d": {}}})");
  // "/default/a/b" would show 2 if its line were printed. "/properties/default" names nothing in
  // the schema, and an entry without a value adds no line.
  auto nested_map = map_of({{"", kNode}, {"/default", EntryKind::Example}, {"/default/a/b", kNode},
                            {"/properties/d", kNode}, {"/properties/default", kNode}});
  // An empty object opens and closes on one line, so "d" shows its entry, 3, just once.
  EXPECT_EQ(render(nested, nested_map),
            "{ | Node Both 0\n"
            "  \"properties\": { | -\n"
            "    \"d\": {} | Node Both 3\n"
            "  } | -\n"
            "} | Node Both 0\n");
}

TEST(LumvexPrinter, Scalars) {
  auto map = map_of({{"", kNode}});
  EXPECT_EQ(render(parse("{}"), map), "{} | Node Both 0\n");
  EXPECT_EQ(render(parse("true"), map), "true | Node Both 0\n");
  EXPECT_EQ(render(parse("[]"), map), "[] | Node Both 0\n");
  // The number keeps its source spelling, "1.50e3" rather than 1500, and an empty map leaves even
  // the root line without an entry.
  EXPECT_EQ(render(parse("1.50e3"), KeywordCoverageMap{}), "1.50e3 | -\n");
}

TEST(LumvexPrinter, ArraysAndEscapes) {
  Json schema = parse(R"({"enum": ["a\"b\\c", "\u0001\b\f\n\r\t/\u007f é", {}, [], null], "a/b~c": 1})");
  // Map paths are escaped pointers: the key "a/b~c" is looked up as "/a~1b~0c" but printed as
  // written. The last two enum items are not listed, so they show "-" rather than the entry of the
  // enum around them.
  auto map = map_of({{"", kNode}, {"/enum", kKeyword}, {"/enum/0", EntryKind::Element}, {"/enum/1", EntryKind::Element},
                     {"/enum/2", EntryKind::Element}, {"/a~1b~0c", kKeyword}});
  // Control characters below 0x20 come out escaped, in the short form where JSON has one, while
  // the slash, the 0x7f byte and the "é" are printed raw. In this literal the space after \x7f
  // also ends the hex escape.
  EXPECT_EQ(render(schema, map),
            "{ | Node Both 0\n"
            "  \"a/b~c\": 1, | Keyword Both 5\n"
            "  \"enum\": [ | Keyword Both 1\n"
            "    \"a\\\"b\\\\c\", | Element Both 2\n"
            "    \"\\u0001\\b\\f\\n\\r\\t/\x7f é\", | Element Both 3\n"
            "    {}, | Element Both 4\n"
            "    [], | -\n"
            "    null | -\n"
            "  ] | Keyword Both 1\n"
            "} | Node Both 0\n");
}

TEST(LumvexPrinter, EntriesAreCopies) {
  Json schema = parse(R"({"type": "string"})");
  auto map = map_of({{"", kNode}, {"/type", kKeyword}});
  auto lines = render_schema_lines(schema, map);
  // Changed only after rendering: the line must still hold 1, the count "/type" had when the lines
  // were made.
  map.find("/type")->valid = 99;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].entry->valid, 1u);
}

TEST(LumvexPrinter, BracketLinesAreStatic) {
  // Bracket lines read back the same whichever form holds them, at any depth.
  std::string text;
  // Each round adds an object and an array, so the innermost value sits 120 levels deep.
  for (int i = 0; i < 60; ++i) text += R"({"a": [)";
  text += "1";
  for (int i = 0; i < 60; ++i) text += "]}";
  auto schema = parse_json(text);
  ASSERT_TRUE(schema.has_value());
  auto lines = render_schema_lines(*schema, KeywordCoverageMap{});
  std::string joined;
  for (const auto& line : lines) {
    joined += line.text();
    joined += '\n';
  }
  // The loop ends each line with a newline, and the pretty text has none at its end.
  joined.pop_back();
  EXPECT_EQ(joined, to_json_pretty(*schema));
  EXPECT_EQ(lines.back().text(), "}");
  // The outermost array is the value of "a" in the root object, so its bracket closes one level
  // in, at two spaces.
  EXPECT_EQ(lines[lines.size() - 2].text(), "  ]");
}

TEST(LumvexPrinter, DeepValuesDoNotRecurse) {
  // Built by hand: deeper than any reader accepts.
  Json value = Json::number(1);
  for (int i = 0; i < 5000; ++i) value = Json::array({value});
  auto lines = render_schema_lines(value, KeywordCoverageMap{});
  // 5000 opening brackets, the number and 5000 closing brackets make 10001 lines.
  EXPECT_EQ(lines.size(), 10001u);
  // Index 5000 is the number itself, after the opening brackets 0 to 4999: two spaces for each of
  // 5000 levels, then the one digit.
  EXPECT_EQ(lines[5000].text().size(), 10000u + 1);
}

}  // namespace
}  // namespace varnitel

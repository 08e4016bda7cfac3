// Schema preprocessing for OpenAPI: the two rewrites, the
// binary-body test and mark, and the string relaxations.

#include <gtest/gtest.h>

#include "json/pointer.h"
#include "json/reader.h"
#include "json/writer.h"
#include "lumvex/coverage.h"
#include "lumvex/preprocess.h"
#include "map_dump.h"

namespace varnitel {
namespace {

using testing::dump_map;

// Malformed text is recorded as a failure that names it, and the caller then gets a default Json
// instead of a read from an empty optional. EXPECT is needed rather than ASSERT, because ASSERT
// can only be used in a function returning void.
Json parse(const char* text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

// The strip works in place, so the local value is changed first and then written out. The written
// text has no spacing and lists members in name order, so expected texts must be spelled that way,
// whatever the order in the source row.
std::string stripped_xml(const char* text) {
  Json schema = parse(text);
  strip_xml_annotations(schema);
  return to_json(schema);
}

// Writes out the whole document, not just "properties", so a row also shows that a marked
// component under "d" stays while the property referring to it goes.
std::string stripped_read_only(const char* text) {
  Json schema = parse(text);
  strip_read_only_properties(schema);
  return to_json(schema);
}

// Whether an "xml" member goes depends on where it stands. In the first row the outer "xml" is an
// annotation and is removed, the "xml" key under "properties" is a property's name and stays, and
// the annotation inside that property is removed again.
TEST(LumvexPreprocess, StripXml) {
  struct Row {
    const char* schema;
    const char* expected;
  };
  // The rows fix where the strip descends. It enters "if", "then", "else", "not", "contains",
  // "additionalProperties", "definitions", "patternProperties" and "components/schemas", but
  // leaves "$defs", "prefixItems", "propertyNames", "dependentSchemas" and "additionalItems" as
  // they are. "items" is entered as an object or as an array, "oneOf" only as an array, so an
  // object there keeps its "xml". A top-level array has its elements stripped, and plain values
  // pass through.
  const Row rows[] = {
      {R"({"type": "object", "xml": {"name": "a"},
           "properties": {"xml": {"type": "string", "xml": {"attribute": true}}}})",
       R"({"properties":{"xml":{"type":"string"}},"type":"object"})"},
      {R"({"$defs": {"a": {"xml": 1}}, "prefixItems": [{"xml": 1}], "propertyNames": {"xml": 1},
           "dependentSchemas": {"a": {"xml": 1}}, "additionalItems": {"xml": 1}})",
       R"({"$defs":{"a":{"xml":1}},"additionalItems":{"xml":1},"dependentSchemas":{"a":{"xml":1}},)"
       R"("prefixItems":[{"xml":1}],"propertyNames":{"xml":1}})"},
      {R"({"if": {"xml": 1}, "then": {"xml": 1}, "else": {"xml": 1}, "not": {"xml": 1}, "contains": {"xml": 1},
           "additionalProperties": {"xml": 1, "a": 2}})",
       R"({"additionalProperties":{"a":2},"contains":{},"else":{},"if":{},"not":{},"then":{}})"},
      {R"({"items": [{"xml": 1}, {"items": {"xml": 1}}], "allOf": [{"xml": 1}], "anyOf": [{"xml": 1}],
           "oneOf": {"xml": 1}})",
       R"({"allOf":[{}],"anyOf":[{}],"items":[{},{"items":{}}],"oneOf":{"xml":1}})"},
      {R"({"definitions": {"A": {"xml": {}}}, "patternProperties": {"^x": {"xml": null}}})",
       R"({"definitions":{"A":{}},"patternProperties":{"^x":{}}})"},
      {R"({"components": {"schemas": {"A": {"xml": 1, "properties": {"b": {"xml": 2}}}}, "other": {"xml": 1}}})",
       R"({"components":{"other":{"xml":1},"schemas":{"A":{"properties":{"b":{}}}}}})"},
      {R"([{"xml": 1}, 5])", R"([{},5])"},
      {R"("xml")", R"("xml")"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed schema text tells which
  // row failed.
  for (const auto& row : rows) EXPECT_EQ(stripped_xml(row.schema), row.expected) << row.schema;
}

TEST(LumvexPreprocess, StripXmlSharesWhatItKeeps) {
  Json schema = parse(R"({"properties": {"a": {"type": "string"}, "b": {"xml": 1}}, "items": {"type": "string"}})");
  // This copy is taken before the strip to prove that the rewrite builds new nodes along the
  // changed path and does not write into nodes another holder can see.
  Json original = schema;
  // Node identities have to be read before the strip. "items" and property "a" hold equal text, so
  // only identity can tell a shared node from an equal rebuilt one.
  const void* untouched = pointer_lookup(schema, "/items")->identity();
  const void* kept_property = pointer_lookup(schema, "/properties/a")->identity();
  strip_xml_annotations(schema);
  EXPECT_EQ(to_json(schema), R"({"items":{"type":"string"},"properties":{"a":{"type":"string"},"b":{}}})");
  // The caller's other copies are unchanged; unchanged subtrees are shared.
  EXPECT_EQ(to_json(original),
            R"({"items":{"type":"string"},"properties":{"a":{"type":"string"},"b":{"xml":1}}})");
  // Sharing works member by member: "b" changes, so "properties" differs from the original's, yet
  // its member "a" is still the same node as before, just like the untouched "items".
  EXPECT_EQ(pointer_lookup(schema, "/items")->identity(), untouched);
  EXPECT_EQ(pointer_lookup(schema, "/properties/a")->identity(), kept_property);
  // Nothing to strip: the very same node.
  Json clean = parse(R"({"type": "object", "properties": {"a": {}}})");
  // With no "xml" anywhere, even the root must keep its identity; a rebuild with equal content
  // would fail here though the text matched.
  const void* before = clean.identity();
  strip_xml_annotations(clean);
  EXPECT_EQ(clean.identity(), before);
}

TEST(LumvexPreprocess, StripReadOnly) {
  struct Row {
    const char* schema;
    const char* expected;
  };
  // Only the boolean true counts as a mark; the string "true" does not. Removing a property also
  // removes each occurrence of its name from the sibling "required", so ["id", "name", "id"]
  // becomes ["name"]. A "required" that is not an array stays as written, as do entries that are
  // not strings. A mark on a schema itself, rather than on a member of "properties", removes
  // nothing.
  const Row rows[] = {
      {R"({"properties": {"id": {"type": "integer", "readOnly": true}, "name": {"type": "string"}},
           "required": ["id", "name", "id"]})",
       R"({"properties":{"name":{"type":"string"}},"required":["name"]})"},
      {R"({"properties": {"id": {"readOnly": "true"}}, "required": ["id"]})",
       R"({"properties":{"id":{"readOnly":"true"}},"required":["id"]})"},
      {R"({"properties": {"id": {"readOnly": true}}})", R"({"properties":{}})"},
      {R"({"properties": {"id": {"readOnly": true}}, "required": "id"})", R"({"properties":{},"required":"id"})"},
      {R"({"properties": {"id": {"readOnly": true}}, "required": [1, "x"]})", R"({"properties":{},"required":[1,"x"]})"},
      {R"({"required": ["id"], "readOnly": true})", R"({"readOnly":true,"required":["id"]})"},
      // The walk covers every member, schema keyword or not.
      {R"({"example": {"properties": {"a": {"readOnly": true}}},
           "components": {"schemas": {"A": {"properties": {"b": {"readOnly": true}, "c": {}}}}},
           "items": [{"properties": {"d": {"readOnly": true}}, "required": ["d", "e"]}]})",
       R"({"components":{"schemas":{"A":{"properties":{"c":{}}}}},"example":{"properties":{}},)"
       R"("items":[{"properties":{},"required":["e"]}]})"},
      // Nested: a kept property loses its own read-only members. A list
      // the removal empties goes (an empty one written so stays).
      {R"({"properties": {"outer": {"properties": {"inner": {"readOnly": true}}, "required": ["inner"]}}})",
       R"({"properties":{"outer":{"properties":{}}}})"},
      {R"({"properties": {"id": {"readOnly": true}}, "required": []})", R"({"properties":{},"required":[]})"},
      // Marked where a "$ref" chain leads (3.0 ignores a "$ref"'s siblings,
      // so a component carries the mark), whatever the referrer says.
      {R"({"properties": {"id": {"$ref": "#/d/Id"}, "n": {}}, "required": ["id", "n"],
           "d": {"Id": {"type": "integer", "readOnly": true}}})",
       R"({"d":{"Id":{"readOnly":true,"type":"integer"}},"properties":{"n":{}},"required":["n"]})"},
      {R"({"properties": {"a": {"$ref": "#/d/A", "readOnly": false}}, "d": {"A": {"$ref": "#/d/B"},
           "B": {"$ref": "#/d/C"}, "C": {"readOnly": true}}})",
       R"({"d":{"A":{"$ref":"#/d/B"},"B":{"$ref":"#/d/C"},"C":{"readOnly":true}},"properties":{}})"},
      {R"({"properties": {"a": {"$ref": "#/d/B%20C"}}, "d": {"B C": {"readOnly": true}}})",
       R"({"d":{"B C":{"readOnly":true}},"properties":{}})"},
      // Loops, references naming nothing or another document: no mark.
      {R"({"properties": {"a": {"$ref": "#/d/A"}, "b": {"$ref": "#/d/B"}, "c": {"$ref": "#/properties/c"},
           "e": {"$ref": "#/nowhere"}, "f": {"$ref": "other.json#/d/R"}, "g": {"$ref": 5}},
           "d": {"A": {"$ref": "#/d/B"}, "B": {"$ref": "#/d/A"}, "R": {"readOnly": true}}})",
       R"({"d":{"A":{"$ref":"#/d/B"},"B":{"$ref":"#/d/A"},"R":{"readOnly":true}},"properties":{"a":{"$ref":"#/d/A"},)"
       R"("b":{"$ref":"#/d/B"},"c":{"$ref":"#/properties/c"},"e":{"$ref":"#/nowhere"},"f":{"$ref":"other.json#/d/R"},)"
       R"("g":{"$ref":5}}})"},
      // A loop that passes a mark is marked all along.
      {R"({"properties": {"a": {"$ref": "#/d/A"}, "b": {"$ref": "#/d/B"}},
           "d": {"A": {"$ref": "#/d/B"}, "B": {"$ref": "#/d/A", "readOnly": true}}})",
       R"({"d":{"A":{"$ref":"#/d/B"},"B":{"$ref":"#/d/A","readOnly":true}},"properties":{}})"},
  };
  // Two reference rows traced: "a" leads to A, then B, then C, whose mark removes "a" despite the
  // false beside its own "$ref"; and "#/d/B%20C" finds the key "B C", so the fragment is
  // percent-decoded before lookup.
  for (const auto& row : rows) EXPECT_EQ(stripped_read_only(row.schema), row.expected) << row.schema;
}

// writeOnly the same way; properties that enter one long chain at every
// point of it all find its mark (each target's answer is kept for the next).
TEST(LumvexPreprocess, StripWriteOnlyThroughSharedChains) {
  std::string text = R"({"d": {)";
  // Links L0 to L1, L1 to L2 and so on up to L199 to L200, so the chain can be entered at any of
  // 200 points and still ends at the same target.
  for (int i = 0; i < 200; ++i) text += "\"L" + std::to_string(i) + R"(": {"$ref": "#/d/L)" + std::to_string(i + 1) + "\"},";
  text += R"("L200": {"writeOnly": true}}, "properties": {)";
  // Property p0 enters at L0 and needs 200 hops to the mark, p199 enters at L199 and needs one,
  // and p200 starts over at L0. Followed separately, the 2000 chains would take 201000 hops. The
  // parentheses around the "p" name make it a std::string first, since two character pointers
  // cannot be added.
  for (int i = 0; i < 2000; ++i) text += (i ? "," : "") + ("\"p" + std::to_string(i)) + R"(": {"$ref": "#/d/L)" + std::to_string(i % 200) + "\"}";
  text += R"(, "kept": {}}, "required": ["p1", "kept"]})";
  Json schema = parse(text.c_str());
  strip_write_only_properties(schema);
  // Every numbered property reaches the mark at L200, so only the one without a reference is left,
  // and p1 leaves "required" along with its property.
  EXPECT_EQ(to_json(*schema.find("properties")), R"({"kept":{}})");
  EXPECT_EQ(to_json(*schema.find("required")), R"(["kept"])");
}

TEST(LumvexPreprocess, BinarySchemas) {
  // The test wants "type" to be exactly the text "string" together with the format "binary". A
  // description or an "x-" member may stand beside them, but a constraint such as "maxLength"
  // rules the schema out, and so does a type list, even one holding only "string".
  EXPECT_TRUE(is_binary_string_schema(parse(R"({"type": "string", "format": "binary", "description": "file"})")));
  EXPECT_TRUE(is_binary_string_schema(parse(R"({"type": "string", "format": "binary", "x-a": 1})")));
  EXPECT_FALSE(is_binary_string_schema(parse(R"({"format": "binary"})")));
  EXPECT_FALSE(is_binary_string_schema(parse(R"({"type": "string", "format": "binary", "maxLength": 10})")));
  EXPECT_FALSE(is_binary_string_schema(parse(R"({"type": ["string"], "format": "binary"})")));
  EXPECT_FALSE(is_binary_string_schema(parse(R"({"type": "string", "format": "byte"})")));
  EXPECT_FALSE(is_binary_string_schema(parse("true")));

  KeywordCoverageMap map;
  // The root entry starts as Both so that the dump below shows the mark replacing an existing
  // entry as well as adding the two keyword entries.
  keyword_map_insert(map, "", KeywordEntry::make(EntryKind::Node, Satisfiability::Both));
  EXPECT_TRUE(mark_binary_schema(parse(R"({"type": "string", "format": "binary"})"), map));
  EXPECT_EQ(dump_map(map), "# Node NeedsValid\n#/format Keyword NeedsValid\n#/type Keyword NeedsValid");

  // A schema that is not accepted must leave the map alone, so a caller can go on to treat it as
  // an ordinary schema with the same map.
  KeywordCoverageMap untouched;
  EXPECT_FALSE(mark_binary_schema(parse(R"({"type": "string", "format": "binary", "maxLength": 10})"), untouched));
  EXPECT_FALSE(mark_binary_schema(parse(R"({"format": "binary"})"), untouched));
  EXPECT_TRUE(untouched.empty());
}

// The document is passed for both schema arguments, so a "$ref" such as
// "#/components/schemas/Name" is resolved within the text of the row itself. The empty pointer
// makes the entries start at the root, which the dump writes as "#".
std::string relaxed(const char* text) {
  Json schema = parse(text);
  KeywordCoverageMap map;
  relax_string_types(schema, schema, map, "");
  return dump_map(map);
}

TEST(LumvexPreprocess, RelaxStringTypes) {
  struct Row {
    const char* schema;
    const char* expected;
  };
  // A "type" that admits strings has its keyword entry relaxed, but the node itself only when no
  // further constraint stands beside it: "description" does not hinder that, "minLength" does. An
  // "anyOf" or "oneOf" is relaxed once one branch admits strings by its type or accepts anything,
  // as true does; an empty list or a branch with only "minLength" is not enough. A "$ref" keyword
  // is relaxed only if its target's node is, so a "maxLength" in the target keeps it out of the
  // dump.
  const Row rows[] = {
      {R"({"type": ["string", "null"], "description": "q"})", "# Node NeedsValid\n#/type Keyword NeedsValid"},
      {R"({"type": "string", "minLength": 2})", "#/type Keyword NeedsValid"},
      {R"({"type": "integer"})", ""},
      {R"({"anyOf": [{"type": "integer"}, {"type": "string", "maxLength": 3}]})",
       "# Node NeedsValid\n#/anyOf Keyword NeedsValid\n#/anyOf/1/type Keyword NeedsValid"},
      {R"({"oneOf": [true], "title": "t"})", "# Node NeedsValid\n#/oneOf Keyword NeedsValid"},
      {R"({"oneOf": [{"description": "any"}], "type": "object"})", "#/oneOf Keyword NeedsValid"},
      {R"({"anyOf": [{"minLength": 1}]})", ""},
      {R"({"anyOf": []})", ""},
      {R"({"items": {"type": "string"}})", "#/items Node NeedsValid\n#/items/type Keyword NeedsValid"},
      {R"({"items": [{"type": "string"}]})", ""},
      {R"({"allOf": [{"type": ["string"]}, {"type": "string", "format": "date"}]})",
       "#/allOf/0 Node NeedsValid\n#/allOf/0/type Keyword NeedsValid\n#/allOf/1/type Keyword NeedsValid"},
      // A string "$ref" ends the look at its object.
      {R"({"$ref": "#/components/schemas/Name", "type": "string",
           "components": {"schemas": {"Name": {"type": "string"}}}})",
       "#/$ref Keyword NeedsValid\n#/components/schemas/Name Node NeedsValid\n"
       "#/components/schemas/Name/type Keyword NeedsValid"},
      {R"({"$ref": "#/components/schemas/Name", "components": {"schemas": {"Name": {"type": "string", "maxLength": 2}}}})",
       "#/components/schemas/Name/type Keyword NeedsValid"},
      {R"({"$ref": "#/nowhere", "type": "string"})", ""},
      {R"({"$ref": 5, "type": "string"})", "#/type Keyword NeedsValid"},
      // Cycles end.
      {R"({"items": {"$ref": "#"}})", ""},
      {R"({"type": "string", "items": {"$ref": "#"}})", "#/type Keyword NeedsValid"},
      {R"({"$defs": {"S": {"type": "string"}}, "items": {"$ref": "#/$defs/S"}})",
       "#/$defs/S Node NeedsValid\n#/$defs/S/type Keyword NeedsValid\n#/items/$ref Keyword NeedsValid"},
      {R"({"anyOf": [{"$ref": "#/anyOf/1"}, {"$ref": "#/anyOf/0"}]})", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(relaxed(row.schema), row.expected) << row.schema;
}

TEST(LumvexPreprocess, RelaxOverridesAndSurvivesTheBuilder) {
  Json schema = parse(R"({"type": "string", "minLength": 2})");
  KeywordCoverageMap map;
  // Seeded with the opposite answer, so the test fails if the relaxation only inserts where no
  // entry exists yet.
  keyword_map_insert(map, "/type", KeywordEntry::make(EntryKind::Keyword, Satisfiability::Both));
  relax_string_types(schema, schema, map, "");
  std::unordered_set<std::string> visited;
  // The builder runs on a map that already holds relaxed entries. It has to fill in the root and
  // "minLength" as Both without resetting "/type"; otherwise relaxing before building would have
  // no effect.
  build_keyword_map(schema, schema, Draft::Draft4, visited, "", map);
  EXPECT_EQ(dump_map(map), "# Node Both\n#/minLength Keyword Both\n#/type Keyword NeedsValid");
}

TEST(LumvexPreprocess, MemberIndex) {
  using I = SchemaMemberIndex;
  struct Row {
    const char* value;
    // A bit set of the index's flags, joined with "or"; 0 means that none of them was found.
    std::uint8_t names;
  };
  // Whole member names count, in exact case, and not words inside texts, so a description
  // mentioning "xml" gives 0. For the four plain names the value is irrelevant: "readOnly" set to
  // false still sets its bit. An "id" or "$id" counts only when it holds text, which is why a
  // property called "id" with an object schema gives 0.
  const Row rows[] = {
      {R"(5)", 0},
      {R"({})", 0},
      {R"({"type": "string", "description": "xml readOnly propertyNames"})", 0},
      {R"({"xml": {"name": "a"}})", I::kXml},
      {R"({"properties": {"a": {"readOnly": true}}})", I::kReadOnly},
      // Names anywhere inside count, also where no step looks.
      {R"({"examples": [{"deep": {"propertyNames": 1}}], "enum": [{"xml": 1}]})", I::kXml | I::kPropertyNames},
      {R"({"properties": {"a": {"writeOnly": true}}})", I::kWriteOnly},
      {R"([[{"readOnly": false}],
           {"x": {"xml": 1, "propertyNames": {}, "$ref": "x.json", "id": "a", "writeOnly": 0, "$schema": "s"}}])",
       I::kAll},
      {R"({"XML": 1, "readonly": 1, "propertynames": 1, "xmlx": 1})", 0},
      // Texts that may lead a registry outside the value; local references,
      // and members of those names holding no text, do not. Any "$schema"
      // text may name a draft.
      {R"({"a": {"$ref": "#/a"}, "b": {"$schema": 7}, "id": {}, "$id": 1, "properties": {"id": {"type": "string"}}})", 0},
      {R"([{"$ref": "other.json#/a"}])", I::kOutside},
      {R"({"b": {"$schema": "#"}})", I::kMetaSchema},
      {R"({"$schema": "https://json-schema.org/draft/2020-12/schema"})", I::kOutside | I::kMetaSchema},
      {R"({"example": {"id": "x"}})", I::kLegacyId},
      {R"({"items": {"$id": "https://example.com/s"}})", I::kOutside},
  };
  for (const Row& row : rows) {
    // Each row gets its own index, so an answer remembered for one row cannot help or disturb
    // another.
    I index;
    EXPECT_EQ(index.names_within(parse(row.value)), row.names) << row.value;
    EXPECT_EQ(index.names_within(parse(row.value)), row.names) << row.value;  // a fresh value, same answer
  }

  // A large part shared by two values is remembered, and a value taken from
  // it and then changed is a value of its own.
  std::string wide = R"({"properties": {)";
  for (int i = 0; i < 40; ++i) wide += (i ? ",\"p" : "\"p") + std::to_string(i) + R"(": {"type": "string"})";
  wide += "}}";
  Json part = parse(wide.c_str());
  I index;
  // Both objects hold the same part under different names, so the second query can meet a part the
  // first has already looked at.
  Json first = Json::object({{Json::string("a"), part}});
  Json second = Json::object({{Json::string("b"), part}, {Json::string("xml"), Json::boolean(true)}});
  EXPECT_EQ(index.names_within(first), 0);
  // The answer for the shared part is 0, yet the second object adds an "xml" member of its own.
  // The remembered result must be combined with the holder's names, not returned in their place.
  EXPECT_EQ(index.names_within(second), I::kXml);
  Json changed = part;
  // The name lands inside "properties", where it is a property's name, and still counts, because
  // the index does not tell keywords from property names. An answer kept from the unchanged part
  // would wrongly give 0 here.
  changed.find_mut("properties")->set("readOnly", Json::boolean(true));
  EXPECT_EQ(index.names_within(changed), I::kReadOnly);
  EXPECT_EQ(index.names_within(part), 0);
}

// Runs the relaxation with and without an index into separate maps and compares the dumps, so each
// row of the table below also checks that skipping loses no entry.
std::string relaxed_names(const char* text) {
  Json schema = parse(text);
  KeywordCoverageMap map;
  relax_property_names(schema, map);
  // With the member index the same: it only skips schemas without the name.
  KeywordCoverageMap indexed;
  SchemaMemberIndex index;
  relax_property_names(schema, indexed, &index);
  EXPECT_EQ(dump_map(indexed), dump_map(map)) << text;
  return dump_map(map);
}

TEST(LumvexPreprocess, RelaxPropertyNames) {
  struct Row {
    const char* schema;
    const char* expected;
  };
  // Entries stand under the "propertyNames" schema, and "/" in a name is escaped, so property
  // "a/b" appears as "a~1b" in the pointer. The string rules apply there unchanged: a "pattern"
  // beside "type" keeps the node out. A "$ref" that resolves to nothing still hides its siblings,
  // so the "propertyNames" next to "#/missing" yields no entry. In the last row P is reached from
  // "b" and from the items of "c", and its entries appear once, under "#/$defs/P".
  const Row rows[] = {
      {R"({"properties": {"a/b": {"propertyNames": {"type": "string"}}}})",
       "#/properties/a~1b/propertyNames Node NeedsValid\n#/properties/a~1b/propertyNames/type Keyword NeedsValid"},
      {R"({"propertyNames": {"type": "string", "pattern": "^a"}})", "#/propertyNames/type Keyword NeedsValid"},
      {R"({"patternProperties": {"^x": {"propertyNames": {"anyOf": [true]}}},
           "additionalProperties": {"propertyNames": {"type": "string"}},
           "items": {"propertyNames": {"type": "string"}},
           "allOf": [{"propertyNames": {"type": "string"}}]})",
       "#/additionalProperties/propertyNames Node NeedsValid\n"
       "#/additionalProperties/propertyNames/type Keyword NeedsValid\n"
       "#/allOf/0/propertyNames Node NeedsValid\n#/allOf/0/propertyNames/type Keyword NeedsValid\n"
       "#/items/propertyNames Node NeedsValid\n#/items/propertyNames/type Keyword NeedsValid\n"
       "#/patternProperties/^x/propertyNames Node NeedsValid\n"
       "#/patternProperties/^x/propertyNames/anyOf Keyword NeedsValid"},
      // Through references, under the target's pointer; a self-reference
      // through "properties" is walked once.
      {R"({"$ref": "#/$defs/A", "$defs": {"A": {"propertyNames": {"type": "string"},
                                                 "properties": {"self": {"$ref": "#/$defs/A"}}}}})",
       "#/$defs/A/propertyNames Node NeedsValid\n#/$defs/A/propertyNames/type Keyword NeedsValid"},
      {R"({"properties": {"child": {"$ref": "#"}}, "propertyNames": {"type": "string"}})",
       "#/propertyNames Node NeedsValid\n#/propertyNames/type Keyword NeedsValid"},
      {R"({"$ref": "#/missing", "propertyNames": {"type": "string"}})", ""},
      // Branches that lead to no "propertyNames" are passed over; a target
      // reached from several places is walked once, under its own pointer.
      {R"({"properties": {"a": {"properties": {"x": {"$ref": "#/$defs/N"}}}, "b": {"$ref": "#/$defs/P"},
                          "c": {"items": {"$ref": "#/$defs/P"}}},
           "$defs": {"N": {"type": "string", "properties": {"n": {"$ref": "#/$defs/N"}}},
                     "P": {"propertyNames": {"type": "string"}, "additionalProperties": {"$ref": "#/$defs/N"}}}})",
       "#/$defs/P/propertyNames Node NeedsValid\n#/$defs/P/propertyNames/type Keyword NeedsValid"},
  };
  for (const auto& row : rows) EXPECT_EQ(relaxed_names(row.schema), row.expected) << row.schema;
}

}  // namespace
}  // namespace varnitel

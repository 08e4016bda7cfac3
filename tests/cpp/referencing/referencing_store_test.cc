/*
 * Checks the pieces beneath the registry: a map that starts inline and later hashes, the store
 * that files contents and anchors under a URI, and the per-draft rules for finding anchors, ids
 * and subschemas. The rule tests are tables: each row's JSON text is parsed, passed to one
 * function with a draft, and the result compared. Rows often repeat a schema or keyword under
 * different drafts, because the draft alone may change the answer. The store test works by
 * address, so its JSON values must stay in place while the store is in use.
 */
#include <gtest/gtest.h>

#include "referencing/store.h"
#include "referencing/subresources.h"
#include "referencing/uri/uri.h"
#include "referencing_test_util.h"

namespace varnitel {
namespace {

using testing::json;

// The parse result is dereferenced without a check, so the text must be a valid URI. The copy goes
// into a shared immutable record, the form in which the store takes its keys.
SharedUri shared(std::string_view text) { return std::make_shared<const ParsedUri>(*parse_uri(text)); }

// What counts is the number of distinct keys, not of insertions: the third call below replaces "a"
// and the map stays inline, while the fourth brings in "c" and switches it.
TEST(SmallMap, SwitchesToHashingAtTheThirdKey) {
  SmallMap<std::string, int, TextOps> map;
  map.insert_or_assign("a", 1);
  map.insert_or_assign("b", 2);
  EXPECT_TRUE(map.is_inline());
  map.insert_or_assign("a", 10);  // replacing stays inline
  EXPECT_TRUE(map.is_inline());
  map.insert_or_assign("c", 3);
  EXPECT_FALSE(map.is_inline());
  // Replacing after the switch must hit the entry carried over from inline storage. A second "a"
  // would make the size 4, and a stale one would read 10.
  map.insert_or_assign("a", 100);
  EXPECT_EQ(map.size(), 3u);
  // The keys are std::string but the lookups pass a string_view, so both storage forms have to
  // compare and hash text without needing the key type.
  EXPECT_EQ(*map.find(std::string_view("a")), 100);
  EXPECT_EQ(*map.find(std::string_view("b")), 2);
  EXPECT_EQ(*map.find(std::string_view("c")), 3);
  EXPECT_EQ(map.find(std::string_view("d")), nullptr);
}

TEST(ResourceStore, AnchorsOf) {
  struct Case {
    Draft draft;
    const char* schema;
    const char* anchors;  // "name:kind ..." with kind D or Y (dynamic)
  };
  // Before 2019-09 an anchor is an id that starts with "#": "#foo" gives foo even beside "$ref",
  // "#" gives an empty name, and "a.json#foo" gives none. Draft 4 reads "id" and ignores "$id".
  // "$dynamicAnchor" counts for 2020-12 and Unknown but not for 2019-09, and a non-string
  // "$anchor" is passed over.
  const Case cases[] = {
      {Draft::Draft202012, R"({"$anchor": "a", "$dynamicAnchor": "b"})", "a:D b:Y"},
      {Draft::Draft7, R"({"$id": "#foo", "$ref": "other.json"})", "foo:D"},
      {Draft::Draft7, R"({"$id": "#"})", ":D"},
      {Draft::Draft7, R"({"$id": "a.json#foo"})", ""},
      {Draft::Draft7, R"({"$anchor": "x"})", ""},
      {Draft::Draft4, R"({"id": "#x", "$id": "#y"})", "x:D"},
      {Draft::Draft201909, R"({"$dynamicAnchor": "x"})", ""},
      {Draft::Draft201909, R"({"$anchor": 5})", ""},
      {Draft::Draft201909, R"({"$anchor": ""})", ":D"},
      {Draft::Unknown, R"({"$dynamicAnchor": "m"})", "m:Y"},
      {Draft::Draft202012, "true", ""},
  };
  for (const auto& c : cases) {
    // The anchors are joined in the order they are returned, so the first row also fixes that the
    // plain anchor comes before the dynamic one. An empty name still shows, as ":D".
    std::string listed;
    Json schema = json(c.schema);
    for (const auto& anchor : anchors_of(c.draft, schema)) {
      if (!listed.empty()) listed += ' ';
      listed += std::string(anchor.name) + (anchor.kind == AnchorKind::Dynamic ? ":Y" : ":D");
    }
    EXPECT_EQ(listed, c.anchors) << c.schema;
  }
}

TEST(ResourceStore, RegistersResourcesAndAnchors) {
  ResourceStore store;
  // Both keywords use the name "x", so two anchors compete for one key of URI and name.
  Json first = json(R"({"$anchor": "x", "$dynamicAnchor": "x"})");
  Json second = json(R"({"$anchor": "y"})");
  auto document = Document::owning(first, Draft::Draft202012);
  SharedUri a = shared("http://x/a.json");
  SharedUri b = shared("http://x/b.json");
  store.register_resource(a, document, first, Draft::Draft202012, true);
  store.register_resource(b, document, second, Draft::Draft202012, false);  // anchors only
  ASSERT_NE(store.resource("http://x/a.json"), nullptr);
  // Addresses are compared, not JSON values: the store points at the value it was given, so
  // `first` and `second` have to outlive it.
  EXPECT_EQ(store.resource("http://x/a.json")->contents, &first);
  EXPECT_EQ(store.resource("http://x/b.json"), nullptr);
  ASSERT_NE(store.anchor("http://x/a.json", "x"), nullptr);
  EXPECT_EQ(store.anchor("http://x/a.json", "x")->kind, AnchorKind::Dynamic);  // the later one wins
  EXPECT_EQ(store.anchor("http://x/b.json", "y")->contents, &second);
  // Anchor names are scoped by URI: "x" was registered under a.json and must not be found through
  // b.json.
  EXPECT_EQ(store.anchor("http://x/b.json", "x"), nullptr);
  // b.json added no resource, so the store holds one here. c.json makes two and d.json three,
  // which is the key that ends inline storage.
  EXPECT_TRUE(store.resources_inline());
  store.register_resource(shared("http://x/c.json"), document, second, Draft::Draft202012, true);
  store.register_resource(shared("http://x/d.json"), document, second, Draft::Draft202012, true);
  EXPECT_FALSE(store.resources_inline());
  EXPECT_EQ(store.resource_count(), 3u);
  // The entry stored before the switch must still lead to the same contents.
  EXPECT_EQ(store.resource("http://x/a.json")->contents, &first);
}

TEST(Subresources, ByDraft) {
  struct Case {
    Draft draft;
    const char* keyword;
    const char* value;
    SubresourceKind kind;
    std::size_t count;
  };
  using K = SubresourceKind;
  // The value's shape matters as well as the draft. An "items" array is one subschema in 2020-12
  // but two in Draft 7. Draft 4 ignores a boolean "additionalProperties", while Draft 6 takes a
  // boolean "additionalItems". For "dependencies" the member "y" holds an array of names, so 1 of
  // the 2 members counts.
  const Case cases[] = {
      {Draft::Draft202012, "items", R"([{}, {}])", K::Single, 1},
      {Draft::Draft7, "items", R"([{}, {}])", K::ArrayElements, 2},
      {Draft::Draft7, "items", R"({})", K::Single, 1},
      {Draft::Draft4, "additionalProperties", "false", K::NoSubresource, 0},
      {Draft::Draft4, "additionalProperties", "{}", K::Single, 1},
      {Draft::Draft6, "additionalItems", "true", K::Single, 1},
      {Draft::Draft202012, "additionalItems", "{}", K::NoSubresource, 0},
      {Draft::Draft6, "if", "{}", K::NoSubresource, 0},
      {Draft::Draft4, "if", "{}", K::Single, 1},
      {Draft::Draft6, "$defs", R"({"a": {}})", K::NoSubresource, 0},
      {Draft::Draft201909, "$defs", R"({"a": {}, "b": true})", K::MemberValues, 2},
      {Draft::Draft7, "dependencies", R"({"x": {}, "y": ["z"]})", K::ObjectMemberValues, 1},
      {Draft::Draft201909, "dependencies", R"({"x": {}})", K::NoSubresource, 0},
      {Draft::Draft202012, "prefixItems", R"([{}])", K::ArrayElements, 1},
      {Draft::Draft201909, "prefixItems", R"([{}])", K::NoSubresource, 0},
      {Draft::Unknown, "unevaluatedProperties", "{}", K::Single, 1},
      {Draft::Draft7, "unevaluatedProperties", "{}", K::NoSubresource, 0},
      {Draft::Draft202012, "allOf", "{}", K::NoSubresource, 0},
      {Draft::Draft202012, "enum", R"([{}])", K::NoSubresource, 0},
      {Draft::Draft202012, "const", "{}", K::NoSubresource, 0},
      {Draft::Draft202012, "x-custom", "{}", K::NoSubresource, 0},
      {Draft::Draft202012, "Not", "{}", K::NoSubresource, 0},
  };
  for (const auto& c : cases) {
    Json value = json(c.value);
    Subresources found = subresources_of_keyword(c.draft, c.keyword, value);
    EXPECT_EQ(found.kind, c.kind) << c.keyword << " " << c.value;
    std::size_t count = 0;
    // Walking the subschemas is checked apart from the kind, since a correct kind could still
    // visit the wrong number of values.
    found.for_each([&count](const Json&) { ++count; });
    EXPECT_EQ(count, c.count) << c.keyword << " " << c.value;
  }
  // With the last argument true, 2019-09 accepts "dependencies", which the table above shows it
  // ignoring by default.
  Json dependencies = json(R"({"x": {}, "y": ["z"]})");
  EXPECT_EQ(subresources_of_keyword(Draft::Draft201909, "dependencies", dependencies, true).kind,
            SubresourceKind::ObjectMemberValues);
}

TEST(Subresources, KeyScan) {
  struct Case {
    Draft draft;
    const char* schema;
    const char* id;  // nullptr: none
    bool has_anchor;
  };
  // In Draft 7 a string "$ref" hides an "$id" beside it, but a "$ref" of 5 does not. An "$id" of
  // "#frag" is no id there, yet still counts as an anchor. In 2019-09 "$ref" hides nothing and
  // "#frag" is reported as the id.
  const Case cases[] = {
      {Draft::Draft7, R"({"$id": "b.json", "$ref": "#/x"})", nullptr, false},
      {Draft::Draft7, R"({"$id": "b.json", "$ref": 5})", "b.json", false},
      {Draft::Draft7, R"({"$id": "#frag", "$ref": "#/x"})", nullptr, true},
      {Draft::Draft4, R"({"id": "a.json", "$id": "b.json"})", "a.json", false},
      {Draft::Draft201909, R"({"$id": "#frag", "$ref": "x"})", "#frag", false},
      {Draft::Draft201909, R"({"$id": "", "$dynamicAnchor": "d"})", "", false},
      {Draft::Draft202012, R"({"$dynamicAnchor": "d"})", nullptr, true},
  };
  for (const auto& c : cases) {
    Json schema = json(c.schema);
    ResourceKeys keys = scan_resource_keys(c.draft, schema);
    // A missing id needs its own branch because a string_view cannot be built from a null pointer.
    // An empty id is present, not missing, as the row with "$id" set to "" shows.
    if (c.id == nullptr)
      EXPECT_FALSE(keys.id) << c.schema;
    else
      EXPECT_EQ(keys.id, std::optional<std::string_view>(c.id)) << c.schema;
    EXPECT_EQ(keys.has_anchor, c.has_anchor) << c.schema;
  }
}

}  // namespace
}  // namespace varnitel

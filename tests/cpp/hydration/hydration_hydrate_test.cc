#include <gtest/gtest.h>

#include "hydration/hydrate.h"
#include "json/reader.h"
#include "json/writer.h"

namespace varnitel {
namespace {

Json json(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

constexpr const char* kRoot = R"({
  "components": {"schemas": {
    "Pet": {"type": "object", "properties": {"category": {"$ref": "#/components/schemas/Category"}}},
    "Category": {"properties": {"pets": {"items": {"$ref": "#/components/schemas/Pet"}}}},
    "Self": {"properties": {"me": {"$ref": "#/components/schemas/Self", "x": {"$ref": "#/components/schemas/Unused"}}}},
    "Up": {"properties": {"a": {"items": {"$ref": "#/components/schemas", "y": {"$ref": "#/components/schemas/Unused"}}}}},
    "Unused": {"type": "string"},
    "False": false,
    "Old": {"$schema": "http://json-schema.org/draft-04/schema#", "type": "object",
            "properties": {"n": {"type": "integer"}}}
  }},
  "$schema": "http://json-schema.org/draft-07/schema#",
  "definitions": {"a b": {"type": "integer"}, "a/b": {"type": "null"}},
  "x": [{"a": 1}, {"b": 2}, {"c": 3}],
  "mixed": [[1], {"a": 1}, {"b": 2}]
})";

TEST(Hydration, CopiesWhatTheSchemaReaches) {
  struct Case {
    const char* schema;
    const char* expected;
  };
  const Case cases[] = {
      // Nothing to follow: unchanged.
      {R"({"type":"string","properties":{"a":{"$ref":5}}})", R"({"properties":{"a":{"$ref":5}},"type":"string"})"},
      // A cycle through two definitions: each copied once, whole.
      {R"({"$ref":"#/components/schemas/Pet"})",
       R"({"$ref":"#/components/schemas/Pet","components":{"schemas":{)"
       R"("Category":{"properties":{"pets":{"items":{"$ref":"#/components/schemas/Pet"}}}},)"
       R"("Pet":{"properties":{"category":{"$ref":"#/components/schemas/Category"}},"type":"object"}}}})"},
      // A reference to itself or an ancestor is skipped with its whole
      // object, so Unused is not reached through it.
      {R"({"$ref":"#/components/schemas/Self"})",
       R"({"$ref":"#/components/schemas/Self","components":{"schemas":{"Self":)"
       R"({"properties":{"me":{"$ref":"#/components/schemas/Self","x":{"$ref":"#/components/schemas/Unused"}}}}}}})"},
      {R"({"$ref":"#/components/schemas/Up"})",
       R"({"$ref":"#/components/schemas/Up","components":{"schemas":{"Up":)"
       R"({"properties":{"a":{"items":{"$ref":"#/components/schemas","y":{"$ref":"#/components/schemas/Unused"}}}}}}}})"},
      // Percent escapes and pointer escapes; two texts naming one place.
      {R"({"anyOf":[{"$ref":"#/definitions/a%20b"},{"$ref":"#/definitions/a b"},{"$ref":"#/definitions/a~1b"}]})",
       R"({"anyOf":[{"$ref":"#/definitions/a%20b"},{"$ref":"#/definitions/a b"},{"$ref":"#/definitions/a~1b"}],)"
       R"("definitions":{"a b":{"type":"integer"},"a/b":{"type":"null"}}})"},
      // Array elements that no pointer names become empty containers of their
      // own kind.
      {R"({"$ref":"#/x/2"})", R"({"$ref":"#/x/2","x":[{},{},{"c":3}]})"},
      {R"({"$ref":"#/mixed/2"})", R"({"$ref":"#/mixed/2","mixed":[[],{},{"b":2}]})"},
      // A schema's own member of the same name is replaced as a whole.
      {R"({"$ref":"#/components/schemas/Unused","components":{"other":1}})",
       R"({"$ref":"#/components/schemas/Unused","components":{"schemas":{"Unused":{"type":"string"}}}})"},
      // A boolean target is copied, not left as an empty schema that would
      // accept everything.
      {R"({"$ref":"#/components/schemas/False"})",
       R"({"$ref":"#/components/schemas/False","components":{"schemas":{"False":false}}})"},
      // A "$dynamicRef" that is a pointer is copied in as a "$ref" is; an
      // anchor, or a pointer to nothing, is left to the validator.
      {R"({"items":{"$dynamicRef":"#/components/schemas/Unused"},"not":{"$dynamicRef":"#meta"}})",
       R"({"components":{"schemas":{"Unused":{"type":"string"}}},"items":{"$dynamicRef":"#/components/schemas/Unused"},)"
       R"("not":{"$dynamicRef":"#meta"}})"},
      {R"({"$dynamicRef":"#/nowhere"})", R"({"$dynamicRef":"#/nowhere"})"},
      // A part inside a schema that names its draft keeps that "$schema", so
      // it is read in the same draft; the document's own is no schema's.
      {R"({"$ref":"#/components/schemas/Old/properties/n"})",
       R"({"$ref":"#/components/schemas/Old/properties/n","components":{"schemas":{"Old":)"
       R"({"$schema":"http://json-schema.org/draft-04/schema#","properties":{"n":{"type":"integer"}}}}}})"},
  };
  Json root = json(kRoot);
  HydrationCache cache;
  for (const Case& c : cases) {
    auto result = hydrate_schema(json(c.schema), root, Draft::Draft4);
    ASSERT_TRUE(result.has_value()) << c.schema;
    EXPECT_EQ(to_json(*result), c.expected) << c.schema;
    // One cache across all the cases, as across the schemas of one build.
    auto cached = hydrate_schema(json(c.schema), root, Draft::Draft4, &cache);
    ASSERT_TRUE(cached.has_value()) << c.schema;
    EXPECT_EQ(to_json(*cached), c.expected) << c.schema;
  }
}

TEST(Hydration, Errors) {
  struct Case {
    const char* schema;
    HydrationErrorKind kind;
    const char* reference;
    bool below_id = false;
  };
  const Case cases[] = {
      {R"({"$ref":"other.yaml#/Pet"})", HydrationErrorKind::NotLocal, "other.yaml#/Pet"},
      {R"({"$ref":"#Pet"})", HydrationErrorKind::NotLocal, "#Pet"},
      {R"({"$ref":"#"})", HydrationErrorKind::NotLocal, "#"},
      {R"({"$ref":""})", HydrationErrorKind::NotLocal, ""},
      {R"({"$ref":"#/components/schemas/Missing"})", HydrationErrorKind::Unresolved, "#/components/schemas/Missing"},
      {R"({"$ref":"#/x/01"})", HydrationErrorKind::Unresolved, "#/x/01"},
      {R"({"$ref":"#/x/+1"})", HydrationErrorKind::Unresolved, "#/x/+1"},
      {R"({"$ref":"#/x/-"})", HydrationErrorKind::Unresolved, "#/x/-"},
      {R"({"$ref":"#/x/3"})", HydrationErrorKind::Unresolved, "#/x/3"},
      {R"({"$ref":"#/x/0/a/b"})", HydrationErrorKind::Unresolved, "#/x/0/a/b"},
      // The walk takes the member pushed last first: "b" before "a".
      {R"({"a":{"$ref":"#/missing"},"b":{"$ref":"x.json#/"}})", HydrationErrorKind::NotLocal, "x.json#/"},
      // Errors inside a followed part count too.
      {R"({"$ref":"#/bad"})", HydrationErrorKind::Unresolved, "#/nowhere"},
      // Whether an identifier encloses the reference, which the user may
      // have taken for the base its pointer is read against.
      {R"({"$id":"https://ex.test/y","properties":{"p":{"$ref":"#/$defs/a"}}})", HydrationErrorKind::Unresolved,
       "#/$defs/a", true},
      {R"({"$id":"https://ex.test/y","$ref":"#/nowhere"})", HydrationErrorKind::Unresolved, "#/nowhere", true},
      {R"({"properties":{"$id":{"type":"string"},"p":{"$ref":"#/nowhere"}}})", HydrationErrorKind::Unresolved,
       "#/nowhere"},
      {R"({"a":{"$id":"https://ex.test/a"},"b":{"$ref":"#/nowhere"}})", HydrationErrorKind::Unresolved, "#/nowhere"},
      {R"({"$id":"https://ex.test/y","$ref":"#/bad"})", HydrationErrorKind::Unresolved, "#/nowhere"},
  };
  Json root = json(kRoot);
  root.set("bad", json(R"({"$ref":"#/nowhere"})"));
  for (const Case& c : cases) {
    auto result = hydrate_schema(json(c.schema), root, Draft::Draft4);
    ASSERT_FALSE(result.has_value()) << c.schema;
    EXPECT_EQ(result.error().kind, c.kind) << c.schema;
    EXPECT_EQ(result.error().reference, c.reference) << c.schema;
    EXPECT_EQ(result.error().below_id, c.below_id) << c.schema;
    // The cache reports the failure the walk meets first, as without it.
    HydrationCache cache;
    for (int round = 0; round < 2; ++round) {
      auto cached = hydrate_schema(json(c.schema), root, Draft::Draft4, &cache);
      ASSERT_FALSE(cached.has_value()) << c.schema;
      EXPECT_EQ(cached.error().kind, c.kind) << c.schema;
      EXPECT_EQ(cached.error().reference, c.reference) << c.schema;
      EXPECT_EQ(cached.error().below_id, c.below_id) << c.schema;
    }
  }
}

// A reference whose part is a reference and nothing else, and so on round a
// loop, leads to no schema. Drafts 4 to 7 read nothing beside a "$ref";
// later drafts read its siblings, so there a loop through one is a schema.
TEST(Hydration, ReferenceLoops) {
  constexpr std::string_view kLoops = R"({"l": {
    "A": {"$ref": "#/l/B"}, "B": {"$ref": "#/l/A"},
    "S": {"$ref": "#/l/S"},
    "M": {"$ref": "#/l/%4D"},
    "C": {"$ref": "#/l/A"},
    "P": {"$ref": "#/l/Q", "description": "beside"}, "Q": {"$ref": "#/l/P"},
    "O": {"$schema": "http://json-schema.org/draft-07/schema#", "$ref": "#/l/O2"}, "O2": {"$ref": "#/l/O"},
    "X": {"$ref": "#/l/Y"}, "Y": {"$ref": "#/l/Z"}, "Z": {"type": "string"},
    "R": {"properties": {"next": {"$ref": "#/l/R"}}},
    "U": {"$ref": "#/l/U/properties/u", "properties": {"u": {"$ref": "#/l/U"}}},
    "D": {"$dynamicRef": "#/l/D"}, "E": {"$dynamicRef": "#/l/F"}, "F": {"$ref": "#/l/E"}
  }})";
  struct Case {
    const char* schema;
    Draft draft;
    const char* reference;  // nullptr: hydrated
  };
  const Case cases[] = {
      {R"({"$ref":"#/l/A"})", Draft::Draft4, "#/l/A"},
      {R"({"$ref":"#/l/A"})", Draft::Draft202012, "#/l/A"},
      {R"({"$ref":"#/l/S"})", Draft::Draft202012, "#/l/S"},
      {R"({"$ref":"#/l/M"})", Draft::Draft4, "#/l/M"},
      // Leading into a loop from outside it, from anywhere in the schema,
      // and from beside other keywords.
      {R"({"$ref":"#/l/C"})", Draft::Draft4, "#/l/C"},
      {R"({"properties":{"a":{"type":"string"},"b":{"items":{"$ref":"#/l/C"}}}})", Draft::Draft4, "#/l/C"},
      {R"({"type":"object","$ref":"#/l/B"})", Draft::Draft202012, "#/l/B"},
      // A sibling of a "$ref" on the loop: hidden in Draft 4, read in 2020-12
      // unless its place names an earlier draft.
      {R"({"$ref":"#/l/Q"})", Draft::Draft4, "#/l/Q"},
      {R"({"$ref":"#/l/Q"})", Draft::Draft202012, nullptr},
      {R"({"$ref":"#/l/O"})", Draft::Draft202012, "#/l/O"},
      // References that end at a schema, or go round one; in Draft 4 the
      // schema beside a "$ref" is hidden too.
      {R"({"$ref":"#/l/X"})", Draft::Draft202012, nullptr},
      {R"({"$ref":"#/l/R"})", Draft::Draft4, nullptr},
      {R"({"$ref":"#/l/U"})", Draft::Draft202012, nullptr},
      {R"({"$ref":"#/l/U"})", Draft::Draft4, "#/l/U"},
      // A "$dynamicRef" that is a pointer goes round a loop as a "$ref"
      // does, where the draft reads it.
      {R"({"$dynamicRef":"#/l/D"})", Draft::Draft202012, "#/l/D"},
      {R"({"$ref":"#/l/E"})", Draft::Draft202012, "#/l/E"},
      {R"({"$ref":"#/l/D"})", Draft::Draft7, nullptr},
  };
  Json root = json(kLoops);
  HydrationCache shared;
  for (const Case& c : cases) {
    // Alone, with a fresh cache and with one shared across drafts.
    HydrationCache fresh;
    for (HydrationCache* cache : {static_cast<HydrationCache*>(nullptr), &fresh, &shared}) {
      auto result = hydrate_schema(json(c.schema), root, c.draft, cache);
      if (c.reference == nullptr) {
        EXPECT_TRUE(result.has_value()) << c.schema << " " << static_cast<int>(c.draft);
        continue;
      }
      ASSERT_FALSE(result.has_value()) << c.schema << " " << static_cast<int>(c.draft);
      EXPECT_EQ(result.error().kind, HydrationErrorKind::NoSchema) << c.schema;
      EXPECT_EQ(result.error().reference, c.reference) << c.schema;
    }
  }
}

TEST(Hydration, CacheFollowsItsRoot) {
  // A cache learns one root; another root starts it afresh.
  Json first = json(R"({"d": {"A": {"$ref": "#/d/B"}, "B": {"type": "string"}}})");
  Json second = json(R"({"d": {"A": {"type": "integer"}}})");
  HydrationCache cache;
  auto a = hydrate_schema(json(R"({"$ref": "#/d/A"})"), first, Draft::Draft4, &cache);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(to_json(*a), R"({"$ref":"#/d/A","d":{"A":{"$ref":"#/d/B"},"B":{"type":"string"}}})");
  auto b = hydrate_schema(json(R"({"$ref": "#/d/A"})"), second, Draft::Draft4, &cache);
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(to_json(*b), R"({"$ref":"#/d/A","d":{"A":{"type":"integer"}}})");
}

TEST(Hydration, InvalidUtf8InDecodedPointer) {
  Json root = json(kRoot);
  auto bad = hydrate_schema(json(R"({"$ref":"#/a%FFb"})"), root, Draft::Draft4);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind, HydrationErrorKind::InvalidUtf8);
  EXPECT_EQ(bad.error().valid_up_to, 2u);
  EXPECT_EQ(bad.error().error_length, 1u);
  // Cut short inside a three-byte sequence.
  auto short_seq = hydrate_schema(json(R"({"$ref":"#/a%E2%82"})"), root, Draft::Draft4);
  ASSERT_FALSE(short_seq.has_value());
  EXPECT_EQ(short_seq.error().kind, HydrationErrorKind::InvalidUtf8);
  EXPECT_EQ(short_seq.error().error_length, 0u);
}

TEST(Hydration, LongReferenceChainsStayIterative) {
  // 5000 definitions, each referring to the next: the walk uses its own
  // stack, so the chain's length does not reach the call stack.
  std::string root = R"({"d":{)";
  for (int i = 0; i < 5000; ++i) {
    if (i) root += ",";
    root += "\"n" + std::to_string(i) + "\":{\"$ref\":\"#/d/n" + std::to_string(i + 1) + "\"}";
  }
  root += R"(,"n5000":{"type":"string"}}})";
  auto result = hydrate_schema(json(R"({"$ref":"#/d/n0"})"), json(root), Draft::Draft4);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->find("d")->size(), 5001u);
  // Round a loop instead, it leads to no schema; each link is looked at a
  // bounded number of times, with the cache or without.
  std::string loop = root.substr(0, root.find(R"(,"n5000")")) + "}}";
  loop.replace(loop.rfind("n5000"), 5, "n0");
  HydrationCache cache;
  for (HydrationCache* with : {static_cast<HydrationCache*>(nullptr), &cache}) {
    auto round = hydrate_schema(json(R"({"$ref":"#/d/n7"})"), json(loop), Draft::Draft4, with);
    ASSERT_FALSE(round.has_value());
    EXPECT_EQ(round.error().kind, HydrationErrorKind::NoSchema);
    EXPECT_EQ(round.error().reference, "#/d/n7");
  }
}

}  // namespace
}  // namespace varnitel

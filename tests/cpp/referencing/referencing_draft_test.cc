/*
 * Checks how a schema's draft is found and what follows from it. A draft comes from a "$schema"
 * URL, from a schema object with a default to fall back on, or from the values passed on the way
 * to a JSON pointer. The draft then decides which keywords count as known and which member, if
 * any, is the schema's identifier. Each test is a table of inputs run through one function, with
 * JSON texts parsed by a shared helper.
 */
#include <gtest/gtest.h>

#include "json/reader.h"
#include "referencing/draft.h"

namespace varnitel {
namespace {

Json json(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  // A parse failure has been recorded by now, and the empty value lets the test go on. The fatal
  // ASSERT macros cannot be used here, since they need a function that returns void.
  return parsed ? *parsed : Json();
}

TEST(Draft, FromMetaSchemaUrl) {
  // Both schemes are accepted and trailing "#" signs are dropped, even two of them. The rest must
  // match character for character: another letter case, a percent-encoded digit, a trailing "/" or
  // a query gives Unknown.
  const std::pair<const char*, Draft> cases[] = {
      {"http://json-schema.org/draft-04/schema#", Draft::Draft4},
      {"https://json-schema.org/draft-04/schema", Draft::Draft4},
      {"http://json-schema.org/draft-06/schema#", Draft::Draft6},
      {"http://json-schema.org/draft-07/schema", Draft::Draft7},
      {"http://json-schema.org/draft-07/schema#", Draft::Draft7},
      {"http://json-schema.org/draft-07/schema##", Draft::Draft7},
      {"https://json-schema.org/draft-07/schema#", Draft::Draft7},
      {"https://json-schema.org/draft/2019-09/schema", Draft::Draft201909},
      {"http://json-schema.org/draft/2019-09/schema#", Draft::Draft201909},
      {"https://json-schema.org/draft/2020-12/schema", Draft::Draft202012},
      {"http://json-schema.org/draft/2020-12/schema", Draft::Draft202012},
      {"http://json-schema.org/draft-07/schema/", Draft::Unknown},
      {"http://json-schema.org/draft-07/schema#/", Draft::Unknown},
      {"http://json-schema.org/draft-07/schema?x", Draft::Unknown},
      {"http://JSON-schema.org/draft-07/schema", Draft::Unknown},
      {"http://json-schema.org/draft-07/Schema", Draft::Unknown},
      {"http://json-schema.org/draft-0%37/schema", Draft::Unknown},
      {"http://json-schema.org/draft-03/schema#", Draft::Unknown},
      {"https://json-schema.org/draft/next/schema", Draft::Unknown},
      {"#", Draft::Unknown},
      {"", Draft::Unknown},
  };
  for (auto [url, draft] : cases) EXPECT_EQ(draft_from_meta_schema_url(url), draft) << url;
}

TEST(Draft, Detect) {
  // A "$schema" that is not a string counts as absent and the default stays. A string that names
  // no known draft, as in the next line, gives Unknown instead of the default.
  EXPECT_EQ(detect_draft(Draft::Draft202012, json(R"({"$schema": 7})")), Draft::Draft202012);
  EXPECT_EQ(detect_draft(Draft::Draft4, json(R"({"$schema": "https://example.com/custom"})")), Draft::Unknown);
  EXPECT_EQ(detect_draft(Draft::Draft7, json("true")), Draft::Draft7);
  EXPECT_EQ(detect_draft(Draft::Draft7, json("{}")), Draft::Draft7);
  EXPECT_EQ(detect_draft(Draft::Draft4, json(R"({"$schema": "http://json-schema.org/draft-06/schema#"})")),
            Draft::Draft6);
}

// The draft of a place is named by the innermost value on the way to it,
// the root excepted; a step that names nothing keeps what was reached.
TEST(Draft, AtPointer) {
  Json root = json(R"({"$schema": "https://json-schema.org/draft/2019-09/schema",
    "a": {"$schema": "http://json-schema.org/draft-07/schema#", "b": {"c": {}},
          "d": [{"$schema": "http://json-schema.org/draft-04/schema#"}], "e/f": {"$schema": "custom"}},
    "g": {"h": {}}})");
  struct Row {
    const char* pointer;
    Draft draft;
  };
  // "/a/d/0" passes the draft-07 object and ends at the draft-04 array item, the innermost one.
  // "~1" stands for "/", so "/a/e~1f" reaches "e/f", whose "custom" gives Unknown. "/a/missing/x"
  // stops at "/a", and "a" without its leading "/" goes nowhere and keeps the default.
  const Row rows[] = {
      {"", Draft::Draft202012},      {"/g/h", Draft::Draft202012}, {"/a", Draft::Draft7},
      {"/a/b/c", Draft::Draft7},     {"/a/d/0", Draft::Draft4},    {"/a/e~1f", Draft::Unknown},
      {"/a/missing/x", Draft::Draft7}, {"a", Draft::Draft202012},
  };
  for (const Row& row : rows)
    EXPECT_EQ(draft_at_pointer(Draft::Draft202012, root, row.pointer), row.draft) << row.pointer;
}

TEST(Draft, KnownKeywords) {
  struct Case {
    const char* keyword;
    Draft draft;
    bool known;
  };
  // The same name can change its answer with the draft: "if" starts to count at draft 7,
  // "prefixItems" at 2020-12, and "id" gives way to "$id" after draft 4. Unknown accepts newer
  // names such as "$dynamicRef". Names are compared whole and by case, so "Items" and
  // "unevaluatedPropertiesX" fail.
  const Case cases[] = {
      {"contentMediaType", Draft::Draft6, true},
      {"contentEncoding", Draft::Draft4, false},
      {"$recursiveRef", Draft::Draft202012, true},
      {"$recursiveAnchor", Draft::Unknown, true},
      {"if", Draft::Draft6, false},
      {"if", Draft::Draft7, true},
      {"prefixItems", Draft::Draft201909, false},
      {"prefixItems", Draft::Draft202012, true},
      {"$dynamicRef", Draft::Unknown, true},
      {"id", Draft::Draft4, true},
      {"id", Draft::Draft7, false},
      {"$id", Draft::Draft4, false},
      {"$id", Draft::Draft6, true},
      {"$anchor", Draft::Draft7, false},
      {"unevaluatedProperties", Draft::Draft201909, true},
      {"unevaluatedProperties", Draft::Draft7, false},
      {"additionalProperties", Draft::Draft4, true},
      {"dependencies", Draft::Draft202012, true},
      {"Items", Draft::Draft4, false},
      {"", Draft::Draft4, false},
      {"unevaluatedPropertiesX", Draft::Unknown, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_known_keyword(c.draft, c.keyword), c.known) << c.keyword;
  // Names such as "title" belong to the drafts' vocabulary but do not count as known here,
  // whichever of the six values is passed.
  for (const char* annotation : {"title", "description", "default", "examples", "$comment", "$vocabulary",
                                 "readOnly", "writeOnly", "deprecated"})
    for (Draft draft : {Draft::Draft4, Draft::Draft6, Draft::Draft7, Draft::Draft201909, Draft::Draft202012,
                        Draft::Unknown})
      EXPECT_FALSE(is_known_keyword(draft, annotation)) << annotation;
}

TEST(Draft, IdOf) {
  struct Case {
    Draft draft;
    const char* schema;
    const char* id;  // nullptr: none
  };
  // In draft 7 a "$ref" of any type, even the number 5, hides the "$id" beside it; in 2019-09 both
  // count. Draft 4 reads "id" and takes "#foo" for no identifier, while 2020-12 returns "#foo" as
  // it stands. An identifier that is not a string, or a schema that is not an object, gives none.
  const Case cases[] = {
      {Draft::Draft7, R"({"$id": "a.json", "$ref": "b.json"})", nullptr},
      {Draft::Draft201909, R"({"$id": "a.json", "$ref": "b.json"})", "a.json"},
      {Draft::Draft7, R"({"$id": "a.json", "$ref": 5})", nullptr},
      {Draft::Draft4, R"({"id": "#foo"})", nullptr},
      {Draft::Draft4, R"({"id": "a.json"})", "a.json"},
      {Draft::Draft4, R"({"$id": "a.json"})", nullptr},
      {Draft::Draft202012, R"({"$id": "#foo"})", "#foo"},
      {Draft::Unknown, R"({"$id": "x"})", "x"},
      {Draft::Draft6, R"({"$id": ""})", ""},
      {Draft::Draft6, R"({"$id": 5})", nullptr},
      {Draft::Draft7, R"({"id": "a.json"})", nullptr},
      {Draft::Draft202012, "true", nullptr},
  };
  for (const auto& c : cases) {
    Json schema = json(c.schema);
    auto id = id_of(c.draft, schema);
    if (c.id == nullptr)
      EXPECT_FALSE(id.has_value()) << c.schema;
    else
      EXPECT_EQ(id, std::optional<std::string_view>(c.id)) << c.schema;
  }
}

}  // namespace
}  // namespace varnitel

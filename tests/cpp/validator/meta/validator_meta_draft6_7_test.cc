// The draft-06 and draft-07 meta-schema checks: first errors, collect lists,
// the agreement of the three modes, and the per-thread "uri" and
// "uri-reference" answers.

#include <gtest/gtest.h>

#include "meta_test_util.h"
#include "validator/meta/draft6_7.h"
#include "validator/meta/meta_check.h"
#include "validator/meta/thread_state.h"
#include "validator/meta/uri_cache.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::parse;

// Runs one set of tables through the draft-06 and draft-07 meta-schema checks and compares the
// error texts. Most keywords must answer alike under both drafts, so a row carries a second text
// just where draft 6 differs. Schemas go through the first-error, is-valid and collect functions
// of a draft, whose "uri" and "uri-reference" answers are kept in caches held per thread and per
// draft. One test reads the counters of those caches directly, so its calls have to stay in their
// order. The last test covers the choice of check by draft and the message built from an error.
constexpr testing::MetaModes kDraft6{draft6_root_first_error, draft6_root_is_valid, draft6_root_collect};
constexpr testing::MetaModes kDraft7{draft7_root_first_error, draft7_root_is_valid, draft7_root_collect};

// Booleans are schemas in these two drafts, so both types are named in the error.
const std::string kTypes = "type:(boolean, object)";

/// An AnyOf error at instance path `at` with two branch lists.
std::string any_of(std::string_view at, std::string_view path, std::string_view branch0, std::string_view branch1) {
  // Builds the text of an anyOf error: instance path, schema path, then one bracket per branch.
  // The branch texts go in as they are, so a branch with several errors has to be joined with ", "
  // by the caller.
  std::string out = "#";
  // append takes string views directly, so the pieces need no temporary strings.
  out.append(at).append(" ").append(path).append(" anyOf [").append(branch0).append("] [").append(branch1);
  return out + "]";
}

/// The AnyOf error of "type": the simpleTypes enum error, then `branch1`.
std::string type_any_of(std::string_view at, std::string_view branch1) {
  // The enum error of branch 0 sits at the member itself, even when the value is a list, because
  // that branch expects a single type name. For "/type" it reads "#/type
  // /definitions/simpleTypes/enum enum".
  std::string branch0 = "#";
  branch0.append(at).append(" /definitions/simpleTypes/enum enum");
  return any_of(at, "/properties/type/anyOf", branch0, branch1);
}

// First-error order is the byte order of the names, and within an array uniqueness comes before
// the items: {"required": [1, 1]} reports uniqueItems although both items have the wrong type.
TEST(MetaDraft6And7, FirstErrors) {
  struct Row {
    std::string_view schema;
    std::string error;             // under both drafts
    // Empty can serve as the marker for "the same", since a schema that passes draft 6 is written
    // out as "valid".
    std::string draft6_error = "";  // under draft 6, when it differs
  };
  // Unlike draft 4, 2.0 counts as an integer, an empty "required" passes, and "$schema", "$id" and
  // "$ref" have their formats asserted. "$schema" needs a scheme, so "no-scheme" fails, whereas
  // "$id" also takes relative texts such as "#" or the empty one. {"contentEncoding": [], "title":
  // 1} shows both columns at work: draft 7 stops at "contentEncoding", draft 6 does not know that
  // name and goes on to "title".
  const Row rows[] = {
      {"true", "valid"},
      {"{}", "valid"},
      {R"({"foo": 5, "Type": 5})", "valid"},
      {"5", "# /type " + kTypes},
      {R"("x")", "# /type " + kTypes},
      {"[]", "# /type " + kTypes},
      {R"({"not": 5})", "#/not /type " + kTypes},
      {R"({"properties": {"a": 5}})", "#/properties/a /type " + kTypes},
      {R"({"definitions": {"a": {"type": 5}}})",
       type_any_of("/definitions/a/type", "#/definitions/a/type /properties/type/anyOf/1/type type:array")},
      // Several bad members: the first name in byte order.
      {R"({"title": 5, "$id": 5})", "#/$id /properties/$id/type type:string"},
      {R"({"$id": 5, "type": 5})", "#/$id /properties/$id/type type:string"},
      // A reference does not stop its siblings' checks.
      {R"({"$ref": "#", "minLength": -1})", "#/minLength /definitions/nonNegativeInteger/minimum minimum"},
      // The three formats, asserted.
      {R"({"$schema": "no-scheme"})", "#/$schema /properties/$schema/format format"},
      {R"({"$schema": "urn:example:a"})", "valid"},
      {R"({"$id": "#", "$ref": "#/definitions/a"})", "valid"},
      {R"({"$ref": "item.json#x", "$id": ""})", "valid"},
      {R"({"$ref": "a b"})", "#/$ref /properties/$ref/format format"},
      {R"({"$id": "http://[::1"})", "#/$id /properties/$id/format format"},
      {R"({"$id": 1, "$ref": "%zz"})", "#/$id /properties/$id/type type:string"},
      {R"({"pattern": "("})", "#/pattern /properties/pattern/format format"},
      {R"j({"pattern": "^(a)\\1(?=b)"})j", "valid"},
      {R"({"patternProperties": {"^a": {}, "b+": true}})", "valid"},
      // The names come before the values.
      {R"({"patternProperties": {"b": 5, "(": {}}})", "#/patternProperties /properties/patternProperties/propertyNames/format format"},
      {R"({"patternProperties": {"b": 5}})", "#/patternProperties/b /type " + kTypes},
      {R"({"patternProperties": 5})", "#/patternProperties /properties/patternProperties/type type:object"},
      // nonNegativeInteger, with or without a default.
      {R"({"minItems": 0, "maxItems": 2.0, "maxProperties": 1e2})", "valid"},
      {R"({"minItems": -1})", "#/minItems /definitions/nonNegativeInteger/minimum minimum"},
      {R"({"maxLength": -1.5})", "#/maxLength /definitions/nonNegativeInteger/type type:integer"},
      {R"({"minProperties": 2.5})", "#/minProperties /definitions/nonNegativeInteger/type type:integer"},
      {R"({"maxItems": "3"})", "#/maxItems /definitions/nonNegativeInteger/type type:integer"},
      {R"({"multipleOf": 0})", "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum"},
      {R"({"multipleOf": -2})", "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum"},
      {R"({"multipleOf": 0.01})", "valid"},
      {R"({"multipleOf": "2"})", "#/multipleOf /properties/multipleOf/type type:number"},
      // stringArray: no minimum length; uniqueness before the items.
      {R"({"required": []})", "valid"},
      {R"({"required": [1, 1]})", "#/required /definitions/stringArray/uniqueItems uniqueItems"},
      {R"({"required": ["a", 1]})", "#/required/1 /definitions/stringArray/items/type type:string"},
      {R"({"required": "a"})", "#/required /definitions/stringArray/type type:array"},
      {R"({"allOf": []})", "#/allOf /definitions/schemaArray/minItems minItems"},
      {R"({"anyOf": {}})", "#/anyOf /definitions/schemaArray/type type:array"},
      {R"({"oneOf": [true, 5]})", "#/oneOf/1 /type " + kTypes},
      // The anyOf members: one error holding both branches' lists.
      {R"({"type": "strings"})", type_any_of("/type", "#/type /properties/type/anyOf/1/type type:array")},
      {R"({"type": []})", type_any_of("/type", "#/type /properties/type/anyOf/1/minItems minItems")},
      {R"({"type": ["string", "string"]})",
       type_any_of("/type", "#/type /properties/type/anyOf/1/uniqueItems uniqueItems")},
      {R"({"type": ["string", "foo"]})", type_any_of("/type", "#/type/1 /definitions/simpleTypes/enum enum")},
      {R"({"type": ["integer", "null"]})", "valid"},
      {R"({"items": 5})", any_of("/items", "/properties/items/anyOf", "#/items /type " + kTypes,
                                 "#/items /definitions/schemaArray/type type:array")},
      {R"({"items": []})", any_of("/items", "/properties/items/anyOf", "#/items /type " + kTypes,
                                  "#/items /definitions/schemaArray/minItems minItems")},
      {R"({"items": [true, {}], "additionalItems": false})", "valid"},
      {R"({"dependencies": {"a": 5}})",
       any_of("/dependencies/a", "/properties/dependencies/additionalProperties/anyOf", "#/dependencies/a /type " + kTypes,
              "#/dependencies/a /definitions/stringArray/type type:array")},
      {R"({"dependencies": {"a": ["b", "b"]}})",
       any_of("/dependencies/a", "/properties/dependencies/additionalProperties/anyOf", "#/dependencies/a /type " + kTypes,
              "#/dependencies/a /definitions/stringArray/uniqueItems uniqueItems")},
      {R"({"dependencies": {"a": ["b"], "c": true, "d": {}, "e": []}})", "valid"},
      // Annotations and the loosely typed members.
      {R"({"enum": [], "const": [1], "default": {"type": 5}, "examples": [], "format": "binary"})", "valid"},
      {R"({"examples": 5})", "#/examples /properties/examples/type type:array"},
      {R"({"enum": 5})", "#/enum /properties/enum/type type:array"},
      // What draft 7 added; draft 6 does not look at these names.
      {R"({"$comment": 1})", "#/$comment /properties/$comment/type type:string", "valid"},
      {R"({"if": 5, "then": {}, "else": {}})", "#/if /type " + kTypes, "valid"},
      {R"({"else": {"not": 1}})", "#/else/not /type " + kTypes, "valid"},
      {R"({"readOnly": "x", "writeOnly": true})", "#/readOnly /properties/readOnly/type type:boolean", "valid"},
      {R"({"contentMediaType": 1})", "#/contentMediaType /properties/contentMediaType/type type:string", "valid"},
      {R"({"contentEncoding": [], "title": 1})", "#/contentEncoding /properties/contentEncoding/type type:string",
       "#/title /properties/title/type type:string"},
  };
  // Both drafts are run for a row even if the first one fails, as EXPECT_EQ does not stop the
  // loop.
  for (const auto& row : rows) {
    EXPECT_EQ(testing::first_error(kDraft7, row.schema), row.error) << row.schema;
    // Falls back to the common text when the row has no draft-6 text of its own.
    EXPECT_EQ(testing::first_error(kDraft6, row.schema), row.draft6_error.empty() ? row.error : row.draft6_error)
        << row.schema;
  }
}

// The rows here avoid the names that draft 7 added, which lets one expected list serve both
// drafts.
TEST(MetaDraft6And7, CollectGoesOnAfterEveryFailure) {
  struct Row {
    std::string_view schema;
    // Empty for a schema that passes; otherwise the errors in the order of checking.
    std::vector<std::string> errors;
  };
  // For "patternProperties" the names are tested first and the values after them. With "(", "["
  // and "a" the two bad names give two equal lines, because a name error is placed at the object
  // and not at the member; then the value 5 under "(" and the nested "not" report with their own
  // paths. In the number row -1.5 breaks the type and the minimum and gives two lines, while 1.5
  // breaks the type alone.
  const Row rows[] = {
      {R"({"title": 5, "$id": 5})",
       {"#/$id /properties/$id/type type:string", "#/title /properties/title/type type:string"}},
      {R"({"maxLength": -1.5, "minLength": -1, "maxItems": 1.5, "minItems": "x"})",
       {"#/maxItems /definitions/nonNegativeInteger/type type:integer",
        "#/maxLength /definitions/nonNegativeInteger/type type:integer",
        "#/maxLength /definitions/nonNegativeInteger/minimum minimum",
        "#/minItems /definitions/nonNegativeInteger/type type:integer",
        "#/minLength /definitions/nonNegativeInteger/minimum minimum"}},
      {R"({"required": [1, 1, "a", 2]})",
       {"#/required /definitions/stringArray/uniqueItems uniqueItems",
        "#/required/0 /definitions/stringArray/items/type type:string",
        "#/required/1 /definitions/stringArray/items/type type:string",
        "#/required/3 /definitions/stringArray/items/type type:string"}},
      {R"({"allOf": [5, true, {"minimum": "x"}]})",
       {"#/allOf/0 /type " + kTypes, "#/allOf/2/minimum /properties/minimum/type type:number"}},
      {R"({"patternProperties": {"(": 5, "[": {}, "a": {"not": 1}}})",
       {"#/patternProperties /properties/patternProperties/propertyNames/format format",
        "#/patternProperties /properties/patternProperties/propertyNames/format format",
        "#/patternProperties/( /type " + kTypes, "#/patternProperties/a/not /type " + kTypes}},
      {R"({"definitions": {"a": 1, "b": {}, "c": 2}})",
       {"#/definitions/a /type " + kTypes, "#/definitions/c /type " + kTypes}},
      {R"({"dependencies": {"a": 5, "b": ["x", "x"]}})",
       {any_of("/dependencies/a", "/properties/dependencies/additionalProperties/anyOf",
               "#/dependencies/a /type " + kTypes, "#/dependencies/a /definitions/stringArray/type type:array"),
        any_of("/dependencies/b", "/properties/dependencies/additionalProperties/anyOf",
               "#/dependencies/b /type " + kTypes,
               "#/dependencies/b /definitions/stringArray/uniqueItems uniqueItems")}},
      {R"({"$schema": "x", "$ref": "a b", "multipleOf": 0, "pattern": 1})",
       {"#/$ref /properties/$ref/format format", "#/$schema /properties/$schema/format format",
        "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum",
        "#/pattern /properties/pattern/type type:string"}},
      // A branch list holds every error of its branch.
      {R"({"items": {"title": 1, "not": 2}})",
       {any_of("/items", "/properties/items/anyOf",
               "#/items/not /type " + kTypes + ", #/items/title /properties/title/type type:string",
               "#/items /definitions/schemaArray/type type:array")}},
      {"{}", {}},
      {"5", {"# /type " + kTypes}},
  };
  // The draft is not printed on failure, just the schema, so a row that fails in one draft has to
  // be tried with both.
  for (const auto& row : rows)
    for (const auto& modes : {kDraft6, kDraft7}) EXPECT_EQ(testing::collected(modes, row.schema), row.errors) << row.schema;
}

// Tests the cached answers directly, without a schema around them. In this table a text that is a
// "uri" is also a "uri-reference", but not the other way round.
TEST(MetaDraft6And7, UriFormatsAnswerByTheAsciiGrammar) {
  struct Row {
    std::string_view text;
    bool uri;
    bool uri_reference;
  };
  // A "uri" needs a scheme, which is why "#" and "../a/b" are references only. "1a:b" is neither:
  // a scheme cannot start with a digit, and the first segment of a relative path cannot hold a
  // colon. "%2F" is a complete escape, "%zz" is not. The bytes C3 A9 are the UTF-8 form of a
  // letter outside ASCII and are refused.
  const Row rows[] = {
      {"", false, true},
      {"#", false, true},
      {"#/definitions/a", false, true},
      {"item.json#frag", false, true},
      {"../a/b", false, true},
      {"urn:example:a", true, true},
      {"http://json-schema.org/draft-07/schema#", true, true},
      {"a b", false, false},
      {"http://example.com/\xC3\xA9", false, false},
      {"%zz", false, false},
      {"%2F", false, true},
      {"1a:b", false, false},
  };
  for (const auto& row : rows) {
    // The drafts have separate functions, so both are asked although the expected answer is the
    // same.
    EXPECT_EQ(uri_format_cached_draft6(row.text), row.uri) << row.text;
    EXPECT_EQ(uri_format_cached_draft7(row.text), row.uri) << row.text;
    // This is the answer that "$id" and "$ref" depend on; the "uri" answer above serves "$schema".
    EXPECT_EQ(uri_reference_format_cached_draft6(row.text), row.uri_reference) << row.text;
    EXPECT_EQ(uri_reference_format_cached_draft7(row.text), row.uri_reference) << row.text;
    // A second ask is answered from the cache, alike.
    EXPECT_EQ(uri_reference_format_cached_draft7(row.text), row.uri_reference) << row.text;
  }
}

// Reads the counters after a run to prove that equal texts are parsed once within a document and
// that nothing is carried over to the next one.
TEST(MetaDraft6And7, EachDocumentParsesAUriOnceAndStartsWithEmptyCaches) {
  // The same "$ref" at a thousand places, and the same "$schema" twice.
  Json definitions = Json::empty_object();
  // The names "0" to "999" differ but the "$ref" text does not, so a thousand lookups need one
  // parse.
  for (int i = 0; i < 1000; ++i) definitions.set(std::to_string(i), parse(R"({"$ref": "#/definitions/x"})"));
  // The second "$schema" sits under "items", so the repeated text is met at a different depth of
  // the same document.
  Json document = parse(R"({"$schema": "http://json-schema.org/draft-07/schema#",
                            "items": {"$schema": "http://json-schema.org/draft-07/schema#"}})");
  document.set("definitions", std::move(definitions));
  // Inside this test the name Draft means this struct and hides the enumeration used by the other
  // tests.
  struct Draft {
    ErrorPtr (*first_error)(const Json&);
    // A pointer to a data member: it selects the caches of one draft inside the thread's state.
    UriCheckCaches MetaThreadState::*caches;
  };
  // The function and the caches have to belong to the same draft; with a mixed pair the counters
  // would tell nothing about the run.
  for (auto [first_error, caches] : {Draft{draft6_root_first_error, &MetaThreadState::draft6_uris},
                                     Draft{draft7_root_first_error, &MetaThreadState::draft7_uris}}) {
    // A reference and not a copy, since the counters are read again after later runs have changed
    // them.
    UriCheckCaches& uris = thread_meta_state()->*caches;
    EXPECT_EQ(first_error(document), nullptr);
    // 1000 equal "$ref" texts, one computed answer.
    EXPECT_EQ(uris.uri_reference.computed(), 1u);
    // The two equal "$schema" texts share one answer as well, in the cache for "uri".
    EXPECT_EQ(uris.uri.computed(), 1u);
    // The next document starts afresh: a text of the last one is parsed again.
    EXPECT_EQ(dump(first_error(parse(R"({"$id": "#/definitions/x", "not": {"$ref": "a b"}})"))),
              "#/not/$ref /properties/$ref/format format");
    // "#/definitions/x" and "a b" make two. A cache carried over would also reach 2, as 1 + 1, if
    // its counter ran on, so the size tested next is needed to tell the cases apart.
    EXPECT_EQ(uris.uri_reference.computed(), 2u);
    // The second document has no "$schema", so an entry here could only be left from the first
    // one.
    EXPECT_EQ(uris.uri.size(), 0u);
    // The text came from "$ref" before and comes from "$id" now; both members use this cache. The
    // comparison with an optional tells a stored answer from a text that is not held.
    EXPECT_EQ(uris.uri_reference.find("#/definitions/x"), std::optional<bool>(true));
    // A failed text is stored too, as false, and so need not be parsed again within the document.
    EXPECT_EQ(uris.uri_reference.find("a b"), std::optional<bool>(false));
  }
}

TEST(MetaEntry, DraftsSixAndSevenHaveTheirChecks) {
  // Neither a boolean nor an object, and not empty, so the draft's check has to judge it.
  Json array = parse("[1]");
  EXPECT_EQ(meta_validator_for(Draft::Draft6), &meta_validate_draft6);
  EXPECT_EQ(meta_validator_for(Draft::Draft7), &meta_validate_draft7);
  EXPECT_EQ(dump(check_meta_schema(Draft::Draft6, array)), "# /type " + kTypes);
  // A format failure reached through the entry; the blank in "a b" is not allowed in a reference.
  EXPECT_EQ(dump(check_meta_schema(Draft::Draft7, parse(R"({"$id": "a b"})"))), "#/$id /properties/$id/format format");
  ErrorPtr error = check_meta_schema(Draft::Draft7, parse(R"({"patternProperties": {"(": {}}})"));
  // Fatal, because the lines below dereference the pointer.
  ASSERT_NE(error, nullptr);
  // The error carries the offending name as its instance, although its path points to the object
  // that holds the name.
  EXPECT_EQ(error->instance.str(), "(");
  // The message quotes that name and the format, so a reader sees which pattern is wrong without a
  // path to it.
  EXPECT_EQ(describe_error(*error).message, R"("(" is not a "regex")");
}

}  // namespace
}  // namespace varnitel

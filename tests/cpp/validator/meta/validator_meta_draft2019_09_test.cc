// The draft 2019-09 meta-schema check: the root and its six vocabularies,
// first errors, the branch lists of its AnyOf errors (collect mode), and the
// agreement of the three modes.

#include <gtest/gtest.h>

#include "meta_test_util.h"
#include "validator/meta/draft2019_09/draft2019_09.h"
#include "validator/meta/meta_check.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::parse;

// Passed to the shared helpers, which call through these pointers. testing::first_error runs all
// three modes on one document, so each table row below also checks that is-valid and collect agree
// with the first error; testing::collected uses the collect pointer alone.
constexpr testing::MetaModes kRoot{draft2019_09_root_first_error, draft2019_09_root_is_valid,
                                   draft2019_09_root_collect};

// Gets the text from the three-mode helper, then runs the public entry point
// meta_validate_draft2019_09 on a fresh parse and expects the same text. Both comparisons are
// EXPECTs, so a mismatch is reported with the schema and the remaining rows still run. A schema
// without errors comes back as "valid".
std::string first_error(std::string_view schema) {
  std::string error = testing::first_error(kRoot, schema);
  EXPECT_EQ(dump(meta_validate_draft2019_09(parse(schema))), error) << schema;
  return error;
}

// The tail that dump writes for a Type error with several expected types: the keyword, a colon and
// the parenthesised set. Order and spacing must match that output exactly. Being a std::string, it
// lets a literal be joined to it with +.
const std::string kTypes = "type:(boolean, object)";

/// What collect mode gives a value that is neither object nor boolean at
/// `at`: one "/type" per vocabulary (core, applicator, validation,
/// meta-data, format, content), then the root's.
std::string seven_type_errors(std::string_view at) {
  // The separator is ", " because dump joins the errors of one branch that way, so the result can
  // stand as a whole branch list or be joined to more errors with another ", ". For "/items" each
  // of the seven entries reads "#/items /type type:(boolean, object)"; they are identical because
  // the schema path is "/type" in each.
  std::string out;
  for (int i = 0; i < 7; ++i) out.append(i > 0 ? ", #" : "#").append(at).append(" /type ").append(kTypes);
  return out;
}

/// An AnyOf error at `at` with its two branch lists.
std::string any_of(std::string_view at, std::string_view path, std::string_view branch0, std::string_view branch1) {
  // Rebuilds dump's layout for an AnyOf error. `at` comes without the leading "#", which is added
  // here, while the branch texts must bring their own "#" for each error and no outer brackets.
  // The bracket opened for branch1 is closed in the return. A result can itself be part of a
  // branch text, which is how nested anyOf errors are spelled below.
  std::string out = "#";
  out.append(at).append(" ").append(path).append(" anyOf [").append(branch0).append("] [").append(branch1);
  return out + "]";
}

// For "items" the first branch holds the errors of reading the value as a single schema, the
// second those of reading it as a non-empty array of schemas.
std::string items_any_of(std::string_view branch0, std::string_view branch1) {
  return any_of("/items", "/properties/items/anyOf", branch0, branch1);
}

// Each row gives one schema and the single error reported first. With several faults, the checking
// order decides and not the order in the text: {"definitions": 1, "title": 1} reports title,
// because the root's own keywords come last, and {"type": 5, "minLength": -1} reports minLength,
// which sorts before type.
TEST(MetaDraft2019_09, FirstErrors) {
  struct Row {
    std::string_view schema;
    // An owned string, since many expectations are joined together at run time from kTypes and the
    // helpers above.
    std::string error;
  };
  // The valid rows fix what must stay accepted: "a#" as $id, since one trailing "#" is allowed;
  // 2.0 and 1e2 as integers; {"type": 5} under const, which is data and not a schema; and
  // malformed URIs, regular expressions or unknown format names, which are not asserted here. In
  // the raw strings "\n" reaches the JSON parser as an escape, so that $anchor really ends in a
  // newline and must still fail.
  const Row rows[] = {
      {"true", "valid"},
      {"false", "valid"},
      {"{}", "valid"},
      {"42", "# /type " + kTypes},
      // Core.
      {R"({"$id": "a#b"})", "#/$id /properties/$id/pattern pattern"},
      {R"({"$id": "item.json#frag"})", "#/$id /properties/$id/pattern pattern"},
      {R"({"$id": "a#b#"})", "#/$id /properties/$id/pattern pattern"},
      {R"({"$id": "a#"})", "valid"},
      {R"({"$id": "a", "$anchor": "A-1.b:c_d"})", "valid"},
      {R"({"$id": "", "$anchor": "a"})", "valid"},
      {R"({"$id": "#"})", "valid"},
      {R"({"$anchor": "1a"})", "#/$anchor /properties/$anchor/pattern pattern"},
      {R"({"$anchor": "_a"})", "#/$anchor /properties/$anchor/pattern pattern"},
      {R"({"$anchor": ""})", "#/$anchor /properties/$anchor/pattern pattern"},
      {R"({"$anchor": "a b"})", "#/$anchor /properties/$anchor/pattern pattern"},
      {R"({"$anchor": "a\n"})", "#/$anchor /properties/$anchor/pattern pattern"},
      {R"({"$anchor": 5})", "#/$anchor /properties/$anchor/type type:string"},
      {R"({"properties": {"x": {"$anchor": "-"}}})", "#/properties/x/$anchor /properties/$anchor/pattern pattern"},
      {R"({"$id": 5, "properties": 5})", "#/$id /properties/$id/type type:string"},
      {R"({"$schema": "no uri", "$ref": "a b", "$recursiveRef": "::"})", "valid"},
      {R"({"$recursiveRef": 1})", "#/$recursiveRef /properties/$recursiveRef/type type:string"},
      {R"({"$recursiveAnchor": "x"})", "#/$recursiveAnchor /properties/$recursiveAnchor/type type:boolean"},
      {R"({"$comment": 1, "$schema": 1})", "#/$comment /properties/$comment/type type:string"},
      {R"({"$vocabulary": {"a": true, "b": 1}})",
       "#/$vocabulary/b /properties/$vocabulary/additionalProperties/type type:boolean"},
      {R"({"$vocabulary": {"not a uri": false}})", "valid"},
      {R"({"$defs": {"a": 1}})", "#/$defs/a /type " + kTypes},
      {R"({"$defs": []})", "#/$defs /properties/$defs/type type:object"},
      // Applicator.
      {R"({"properties": {"a": 1}})", "#/properties/a /type " + kTypes},
      {R"({"allOf": []})", "#/allOf /$defs/schemaArray/minItems minItems"},
      {R"({"allOf": {}})", "#/allOf /$defs/schemaArray/type type:array"},
      {R"({"anyOf": [true, {"not": 1}]})", "#/anyOf/1/not /type " + kTypes},
      {R"({"items": {}, "additionalItems": false, "unevaluatedItems": {}})", "valid"},
      {R"({"items": [{}]})", "valid"},
      {R"({"unevaluatedProperties": 3})", "#/unevaluatedProperties /type " + kTypes},
      {R"({"dependentSchemas": {"a": {"minItems": -1}}})",
       "#/dependentSchemas/a/minItems /$defs/nonNegativeInteger/minimum minimum"},
      {R"({"patternProperties": {"(": {}}, "pattern": "(", "format": "no such format"})", "valid"},
      {R"({"patternProperties": 1})", "#/patternProperties /properties/patternProperties/type type:object"},
      // Validation: within one vocabulary the members in name order.
      {R"({"type": 5, "minLength": -1})", "#/minLength /$defs/nonNegativeInteger/minimum minimum"},
      {R"({"minLength": 1.5})", "#/minLength /$defs/nonNegativeInteger/type type:integer"},
      {R"({"maxContains": "1"})", "#/maxContains /$defs/nonNegativeInteger/type type:integer"},
      {R"({"minItems": 2.0, "minContains": 0, "maxProperties": 1e2})", "valid"},
      {R"({"multipleOf": 0})", "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum"},
      {R"({"multipleOf": -2})", "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum"},
      {R"({"multipleOf": 0.5})", "valid"},
      {R"({"type": ["string", "null"], "const": {"type": 5}, "enum": []})", "valid"},
      {R"({"type": "foo"})", any_of("/type", "/properties/type/anyOf", "#/type /$defs/simpleTypes/enum enum",
                                    "#/type /properties/type/anyOf/1/type type:array")},
      {R"({"type": ["string", "string"]})",
       any_of("/type", "/properties/type/anyOf", "#/type /$defs/simpleTypes/enum enum",
              "#/type /properties/type/anyOf/1/uniqueItems uniqueItems")},
      {R"({"required": ["a", "a"]})", "#/required /$defs/stringArray/uniqueItems uniqueItems"},
      {R"({"required": ["a", 1]})", "#/required/1 /$defs/stringArray/items/type type:string"},
      {R"({"dependentRequired": {"a": [1]}})", "#/dependentRequired/a/0 /$defs/stringArray/items/type type:string"},
      {R"({"enum": 1})", "#/enum /properties/enum/type type:array"},
      // Meta-data, format and content come after validation.
      {R"({"title": 1, "uniqueItems": 1})", "#/uniqueItems /properties/uniqueItems/type type:boolean"},
      {R"({"deprecated": 1, "examples": 1})", "#/deprecated /properties/deprecated/type type:boolean"},
      {R"({"format": 5})", "#/format /properties/format/type type:string"},
      {R"({"contentSchema": {"writeOnly": 1}, "contentEncoding": 1})",
       "#/contentEncoding /properties/contentEncoding/type type:string"},
      {R"({"contentSchema": {"writeOnly": 1}})", "#/contentSchema/writeOnly /properties/writeOnly/type type:boolean"},
      // The root's own keywords, after every vocabulary.
      {R"({"definitions": {"a": {"$id": "a#b"}}})", "#/definitions/a/$id /properties/$id/pattern pattern"},
      {R"({"definitions": 1, "title": 1})", "#/title /properties/title/type type:string"},
      {R"({"dependencies": {"a": ["b"], "c": {}}})", "valid"},
      {R"({"dependencies": {"a": 1}})",
       any_of("/dependencies/a", "/properties/dependencies/additionalProperties/anyOf", seven_type_errors("/dependencies/a"),
              "#/dependencies/a /$defs/stringArray/type type:array")},
  };
  // The call is to the wrapper above, so a row tests the three modes and the public entry point
  // together.
  for (const auto& row : rows) EXPECT_EQ(first_error(row.schema), row.error) << row.schema;
}

// dump prints only paths and keyword for a Pattern error, so the tables cannot notice a wrong
// pattern or instance; this test reads those from the error itself.
TEST(MetaDraft2019_09, PatternErrorsCarryThePattern) {
  ErrorPtr id = meta_validate_draft2019_09(parse(R"({"$id": "a#b"})"));
  // ASSERT rather than EXPECT, because the next lines dereference the pointer.
  ASSERT_NE(id, nullptr);
  // "a#b" fails since the pattern allows one "#" and only as the last character, and here "b"
  // follows it.
  EXPECT_EQ(id->name(), "^[^#]*#?$");
  EXPECT_EQ(id->instance.str(), "a#b");
  ErrorPtr anchor = meta_validate_draft2019_09(parse(R"({"$anchor": "1a"})"));
  ASSERT_NE(anchor, nullptr);
  // "1a" fails on its first character, which must be a letter; digits are accepted from the second
  // one on.
  EXPECT_EQ(anchor->name(), "^[A-Za-z][-A-Za-z0-9.:_]*$");
}

// Even when only the first error is asked for, the branch lists inside an AnyOf error are
// complete. A branch that stopped at its first error would fail here.
TEST(MetaDraft2019_09, AnyOfBranchesHoldTheWholeSubschemasErrors) {
  struct Row {
    std::string_view schema;
    std::string error;
  };
  // In {"items": [1, true, {"type": 1}]} the first branch rejects the array with seven type
  // errors, while the second gives seven for item 0, none for true and a nested anyOf for item 2.
  // A minLength of -1.5 yields both its type and its minimum error, and for ["string", "string",
  // "foo"] the uniqueItems error precedes the enum error at index 2.
  const Row rows[] = {
      {R"({"items": 5})", items_any_of(seven_type_errors("/items"), "#/items /$defs/schemaArray/type type:array")},
      {R"({"items": []})", items_any_of(seven_type_errors("/items"), "#/items /$defs/schemaArray/minItems minItems")},
      {R"({"items": [1, true, {"type": 1}]})",
       items_any_of(seven_type_errors("/items"),
                    seven_type_errors("/items/0") + ", " +
                        any_of("/items/2/type", "/properties/type/anyOf", "#/items/2/type /$defs/simpleTypes/enum enum",
                               "#/items/2/type /properties/type/anyOf/1/type type:array"))},
      {R"({"items": {"$comment": 1, "$id": 2, "title": 3}})",
       items_any_of("#/items/$comment /properties/$comment/type type:string, "
                    "#/items/$id /properties/$id/type type:string, #/items/title /properties/title/type type:string",
                    "#/items /$defs/schemaArray/type type:array")},
      {R"({"items": {"minLength": -1.5}})",
       items_any_of("#/items/minLength /$defs/nonNegativeInteger/type type:integer, "
                    "#/items/minLength /$defs/nonNegativeInteger/minimum minimum",
                    "#/items /$defs/schemaArray/type type:array")},
      {R"({"items": {"$anchor": "1a"}})",
       items_any_of("#/items/$anchor /properties/$anchor/pattern pattern", "#/items /$defs/schemaArray/type type:array")},
      {R"({"items": {"properties": {"a": 1, "b": {}, "c": 2}}})",
       items_any_of(seven_type_errors("/items/properties/a") + ", " + seven_type_errors("/items/properties/c"),
                    "#/items /$defs/schemaArray/type type:array")},
      {R"({"dependencies": {"a": [1, 1]}})",
       any_of("/dependencies/a", "/properties/dependencies/additionalProperties/anyOf", seven_type_errors("/dependencies/a"),
              "#/dependencies/a /$defs/stringArray/uniqueItems uniqueItems, "
              "#/dependencies/a/0 /$defs/stringArray/items/type type:string, "
              "#/dependencies/a/1 /$defs/stringArray/items/type type:string")},
      {R"({"type": ["string", "string", "foo"]})",
       any_of("/type", "/properties/type/anyOf", "#/type /$defs/simpleTypes/enum enum",
              "#/type /properties/type/anyOf/1/uniqueItems uniqueItems, #/type/2 /$defs/simpleTypes/enum enum")},
      {R"({"type": []})", any_of("/type", "/properties/type/anyOf", "#/type /$defs/simpleTypes/enum enum",
                                 "#/type /properties/type/anyOf/1/minItems minItems")},
  };
  for (const auto& row : rows) EXPECT_EQ(first_error(row.schema), row.error) << row.schema;
}

// These comparisons are on whole vectors, so order and repeats count as well as content.
TEST(MetaDraft2019_09, CollectListsEveryErrorVocabularyByVocabulary) {
  EXPECT_EQ(testing::collected(kRoot, "5"), std::vector<std::string>(7, "# /type " + kTypes));
  // The members are deliberately out of checking order. The list still runs $id, seven errors for
  // "not", then minimum, title, format and contentEncoding, and ends with the root's definitions
  // and dependencies: 14 entries.
  EXPECT_EQ(testing::collected(kRoot, R"({"title": 1, "not": 1, "$id": 5, "dependencies": 1, "minimum": "x",
                                           "format": 1, "contentEncoding": 1, "definitions": {"a": {"$anchor": 1}}})"),
            (std::vector<std::string>{
                "#/$id /properties/$id/type type:string",
                "#/not /type " + kTypes, "#/not /type " + kTypes, "#/not /type " + kTypes, "#/not /type " + kTypes,
                "#/not /type " + kTypes, "#/not /type " + kTypes, "#/not /type " + kTypes,
                "#/minimum /properties/minimum/type type:number",
                "#/title /properties/title/type type:string",
                "#/format /properties/format/type type:string",
                "#/contentEncoding /properties/contentEncoding/type type:string",
                "#/definitions/a/$anchor /properties/$anchor/type type:string",
                "#/dependencies /properties/dependencies/type type:object",
            }));
  // Each bad value of the map gets its own entry, null included; "b" is a boolean and adds none.
  EXPECT_EQ(testing::collected(kRoot, R"({"$vocabulary": {"a": 1, "b": true, "c": null}})"),
            (std::vector<std::string>{"#/$vocabulary/a /properties/$vocabulary/additionalProperties/type type:boolean",
                                      "#/$vocabulary/c /properties/$vocabulary/additionalProperties/type type:boolean"}));
  // The empty "items" schema adds nothing, and the bad type counts once: its branch errors sit
  // inside the one AnyOf error and not beside it in the list.
  EXPECT_EQ(testing::collected(kRoot, R"({"items": {}, "properties": {"a": {"type": "x"}}})").size(), 1u);
}

// Covers the lookup by draft: first that it yields this check's function, then that
// check_meta_schema gives the same errors for a bad root and for a schema nested in $defs.
TEST(MetaEntry, Draft2019_09HasItsCheck) {
  EXPECT_EQ(meta_validator_for(Draft::Draft201909), &meta_validate_draft2019_09);
  EXPECT_EQ(dump(check_meta_schema(Draft::Draft201909, parse("[1]"))), "# /type " + kTypes);
  // "#a" breaks the $id pattern because text follows the "#".
  EXPECT_EQ(dump(check_meta_schema(Draft::Draft201909, parse(R"({"$defs": {"a": {"$id": "#a"}}})"))),
            "#/$defs/a/$id /properties/$id/pattern pattern");
}

}  // namespace
}  // namespace varnitel

// The draft-04 meta-schema check: first errors, collect lists, and the
// agreement of the three modes.

#include <gtest/gtest.h>

#include "meta_test_util.h"
#include "validator/meta/draft4.h"
#include "validator/meta/meta_check.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::dump_all;
using testing::parse;

// Compares the draft-04 meta-schema check with tables of expected error texts, then tests the
// entry points shared by the drafts. Schema texts go through the first-error, is-valid and collect
// functions grouped here and come back as instance path, schema path and failed keyword, or as
// "valid". The later tests move outwards: check_meta_schema picks the function for a draft and
// lets some schemas pass without its verdict, and the compiler reports meta-schema errors once its
// options ask for them. The last test changes its options halfway, so the order of its steps
// matters.
constexpr testing::MetaModes kDraft4{draft4_schema_first_error, draft4_schema_is_valid, draft4_schema_collect};

// Entries come back in the order of checking, which the comparisons below depend on.
std::vector<std::string> collected(std::string_view schema) { return testing::collected(kDraft4, schema); }
std::string first_error(std::string_view schema) { return testing::first_error(kDraft4, schema); }

// Draft 4 has no boolean schemas, so true fails at the root and under "not" with the single type
// object. A keyword that does take a boolean, such as "additionalItems", allows it through an
// anyOf whose first branch is the boolean type.
TEST(MetaDraft4, FirstErrors) {
  struct Row {
    std::string_view schema;
    // A view is enough here, as the expected texts are literals and outlive the loop.
    std::string_view error;
  };
  // Byte order puts capitals before small letters: "maxLength" is reported before "maximum", since
  // 'L' is below 'i'. A missing "maximum" wins even over a bad "$schema"; once "maximum" is there,
  // the value 5 of "exclusiveMaximum" is judged by its own type rule. In paths '/' and '~' inside
  // a name are written "~1" and "~0", so "a/b~c" becomes "a~1b~0c". The R"j( form is needed where
  // a pattern ends in )" and would close a plain raw string too early.
  const Row rows[] = {
      {"{}", "valid"},
      {R"({"nullable": true, "x-anything": [1]})", "valid"},
      {"[]", "# /type type:object"},
      {"true", "# /type type:object"},
      // Where a schema is expected: the root's own paths, the value's instance path.
      {R"({"not": true})", "#/not /type type:object"},
      {R"({"properties": {"a": 1}})", "#/properties/a /type type:object"},
      {R"({"allOf": [{}, 1]})", "#/allOf/1 /type type:object"},
      {R"({"definitions": {"a": {"type": 5}}})",
       "#/definitions/a/type /properties/type/anyOf anyOf [#/definitions/a/type /definitions/simpleTypes/enum enum] "
       "[#/definitions/a/type /properties/type/anyOf/1/type type:array]"},
      {R"({"properties": {"a/b~c": 1}})", "#/properties/a~1b~0c /type type:object"},
      // The dependencies come before every member.
      {R"({"exclusiveMaximum": true, "$schema": 1})", "# /dependencies/exclusiveMaximum required"},
      {R"({"exclusiveMinimum": true})", "# /dependencies/exclusiveMinimum required"},
      {R"({"exclusiveMaximum": 5, "maximum": 3})", "#/exclusiveMaximum /properties/exclusiveMaximum/type type:boolean"},
      {R"({"multipleOf": 0})", "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum"},
      {R"({"multipleOf": -2})", "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum"},
      {R"({"multipleOf": 0.5})", "valid"},
      {R"({"multipleOf": "2"})", "#/multipleOf /properties/multipleOf/type type:number"},
      {R"({"maxLength": -1})", "#/maxLength /definitions/positiveInteger/minimum minimum"},
      {R"({"maxLength": 1.0})", "#/maxLength /definitions/positiveInteger/type type:integer"},
      {R"({"minLength": "1"})", "#/minLength /definitions/positiveInteger/type type:integer"},
      {R"({"minItems": 1e2, "maxProperties": 0})", "valid"},
      {R"({"required": []})", "#/required /definitions/stringArray/minItems minItems"},
      {R"({"required": ["a", "a"]})", "#/required /definitions/stringArray/uniqueItems uniqueItems"},
      {R"({"required": ["a", 1]})", "#/required/1 /definitions/stringArray/items/type type:string"},
      {R"({"allOf": []})", "#/allOf /definitions/schemaArray/minItems minItems"},
      {R"({"oneOf": {}})", "#/oneOf /definitions/schemaArray/type type:array"},
      {R"({"type": "text"})",
       "#/type /properties/type/anyOf anyOf [#/type /definitions/simpleTypes/enum enum] "
       "[#/type /properties/type/anyOf/1/type type:array]"},
      {R"({"type": ["string", "text"]})",
       "#/type /properties/type/anyOf anyOf [#/type /definitions/simpleTypes/enum enum] "
       "[#/type/1 /definitions/simpleTypes/enum enum]"},
      {R"({"type": []})",
       "#/type /properties/type/anyOf anyOf [#/type /definitions/simpleTypes/enum enum] "
       "[#/type /properties/type/anyOf/1/minItems minItems]"},
      {R"({"type": ["null", "null", 1]})",
       "#/type /properties/type/anyOf anyOf [#/type /definitions/simpleTypes/enum enum] "
       "[#/type /properties/type/anyOf/1/uniqueItems uniqueItems, #/type/2 /definitions/simpleTypes/enum enum]"},
      {R"({"type": ["integer", "null"]})", "valid"},
      {R"({"items": [true]})",
       "#/items /properties/items/anyOf anyOf [#/items /type type:object] [#/items/0 /type type:object]"},
      {R"({"items": {}, "additionalItems": false, "additionalProperties": false})", "valid"},
      {R"({"additionalProperties": 1})",
       "#/additionalProperties /properties/additionalProperties/anyOf anyOf "
       "[#/additionalProperties /properties/additionalProperties/anyOf/0/type type:boolean] "
       "[#/additionalProperties /type type:object]"},
      {R"({"additionalItems": {"not": 1}})",
       "#/additionalItems /properties/additionalItems/anyOf anyOf "
       "[#/additionalItems /properties/additionalItems/anyOf/0/type type:boolean] "
       "[#/additionalItems/not /type type:object]"},
      {R"({"dependencies": {"a": []}})",
       "#/dependencies/a /properties/dependencies/additionalProperties/anyOf anyOf "
       "[#/dependencies/a /type type:object] [#/dependencies/a /definitions/stringArray/minItems minItems]"},
      {R"({"dependencies": {"a": ["b"], "c": {}}})", "valid"},
      {R"({"dependencies": []})", "#/dependencies /properties/dependencies/type type:object"},
      {R"({"pattern": "("})", "#/pattern /properties/pattern/format format"},
      {R"j({"pattern": "^(a)\\1(?=b)"})j", "valid"},
      {R"({"pattern": 5})", "#/pattern /properties/pattern/type type:string"},
      {R"({"enum": []})", "valid"},
      {R"({"enum": [1, 1]})", "valid"},
      {R"({"enum": 1})", "#/enum /properties/enum/type type:array"},
      {R"({"default": {"type": 5}, "format": "anything"})", "valid"},
      // Several bad members: the first name in byte order.
      {R"({"maximum": "x", "maxLength": "x"})", "#/maxLength /definitions/positiveInteger/type type:integer"},
      {R"({"additionalItems": 1, "$schema": 1})", "#/$schema /properties/$schema/type type:string"},
      {R"({"id": 1, "type": 1})", "#/id /properties/id/type type:string"},
  };
  // Besides the order, the comparison fixes which numbers count as integers in this draft: 1.0 is
  // refused, while 1e2 and 0 are taken.
  for (const auto& row : rows) EXPECT_EQ(first_error(row.schema), row.error) << row.schema;
}

TEST(MetaDraft4, CollectGoesOnAfterEveryFailure) {
  // Both errors sit at "#", because what fails is the object that lacks "maximum" and "minimum",
  // not the member that demands them.
  EXPECT_EQ(collected(R"({"exclusiveMaximum": true, "exclusiveMinimum": true})"),
            (std::vector<std::string>{"# /dependencies/exclusiveMaximum required",
                                      "# /dependencies/exclusiveMinimum required"}));
  // A negative fraction fails both tests of positiveInteger; a string only the type.
  EXPECT_EQ(collected(R"({"maxLength": -1.5, "minLength": "x"})"),
            (std::vector<std::string>{"#/maxLength /definitions/positiveInteger/type type:integer",
                                      "#/maxLength /definitions/positiveInteger/minimum minimum",
                                      "#/minLength /definitions/positiveInteger/type type:integer"}));
  // A failed anyOf counts as one entry with its branch errors inside, so two bad members give two
  // entries.
  EXPECT_EQ(collected(R"({"id": 1, "type": 1})"),
            (std::vector<std::string>{"#/id /properties/id/type type:string",
                                      "#/type /properties/type/anyOf anyOf [#/type /definitions/simpleTypes/enum "
                                      "enum] [#/type /properties/type/anyOf/1/type type:array]"}));
  // Uniqueness is tested once for the array, ahead of the items. The items are then walked to the
  // end, which gives one error for index 2 and one for index 3.
  EXPECT_EQ(collected(R"({"required": ["a", "a", 1, 2]})"),
            (std::vector<std::string>{"#/required /definitions/stringArray/uniqueItems uniqueItems",
                                      "#/required/2 /definitions/stringArray/items/type type:string",
                                      "#/required/3 /definitions/stringArray/items/type type:string"}));
  // The order follows the names, "allOf" before "properties", and not the text. The walk passes
  // good neighbours such as "b" and goes down into "c", where the bad value sits under "not".
  EXPECT_EQ(collected(R"({"properties": {"a": 1, "b": {}, "c": {"not": 2}}, "allOf": [3, {}]})"),
            (std::vector<std::string>{"#/allOf/0 /type type:object", "#/properties/a /type type:object",
                                      "#/properties/c/not /type type:object"}));
  EXPECT_EQ(collected("{}"), std::vector<std::string>{});
}

// Draft 4 asserts the format of "pattern", so the answer for the regular expression decides
// whether the schema is valid. The is-valid function is called directly, as no error text is of
// interest here.
TEST(MetaDraft4, RegexFormatAnswersFromTheTranslation) {
  EXPECT_TRUE(draft4_schema_is_valid(parse(R"({"pattern": ""})")));
  // A back-reference and a lookbehind are both accepted. The JSON text holds \\1, which reaches
  // the check as \1.
  EXPECT_TRUE(draft4_schema_is_valid(parse(R"j({"pattern": "(a)\\1(?<=a)"})j")));
  // Balanced syntax is not enough: the upper bound 1 lies below the lower bound 2.
  EXPECT_FALSE(draft4_schema_is_valid(parse(R"({"pattern": "a{2,1}"})")));
  // The answer does not depend on the thread's cache.
  for (int round = 0; round < 2; ++round) EXPECT_FALSE(draft4_schema_is_valid(parse(R"({"pattern": "("})")));
}

// The entry differs from the draft's own function on purpose-built cases:
// draft4_schema_first_error refuses true with "# /type type:object", as the table above shows, but
// check_meta_schema returns null for it.
TEST(MetaEntry, SkipsBooleansAndEmptyObjectsAndPicksTheDraftsCheck) {
  Json array = parse("[1]");
  EXPECT_EQ(check_meta_schema(Draft::Draft4, parse("true")), nullptr);
  EXPECT_EQ(check_meta_schema(Draft::Draft4, parse("{}")), nullptr);
  // One array fails under both drafts, and the differing type lists show which check has run.
  EXPECT_EQ(dump(check_meta_schema(Draft::Draft4, array)), "# /type type:object");
  EXPECT_EQ(dump(check_meta_schema(Draft::Draft202012, array)), "# /type type:(boolean, object)");
  // The "$defs" in the schema path tells that the 2020-12 check answered for the unknown draft;
  // the draft-04 paths say "definitions".
  EXPECT_EQ(dump(check_meta_schema(Draft::Unknown, parse(R"({"minLength": -1})"))),
            "#/minLength /$defs/nonNegativeInteger/minimum minimum");
  // Compares function addresses, so the choice of check is tested without running one.
  EXPECT_EQ(meta_validator_for(Draft::Draft4), &meta_validate_draft4);
  EXPECT_EQ(meta_validator_for(Draft::Draft201909), &meta_validate_draft2019_09);
  EXPECT_EQ(meta_validator_for(Draft::Draft202012), &meta_validate_draft2020_12);
  EXPECT_EQ(meta_validator_for(Draft::Unknown), &meta_validate_draft2020_12);
  // The error returned stands on its own and reads as the kind's message.
  ErrorPtr error = check_meta_schema(Draft::Draft4, parse(R"({"exclusiveMaximum": true})"));
  // Fatal, since the next line dereferences the pointer. The parsed schema was a temporary and is
  // already destroyed, so the message has to be built from the error alone.
  ASSERT_NE(error, nullptr);
  // The dumps above show just the keyword "required"; the name of the missing property appears in
  // the message.
  EXPECT_EQ(describe_error(*error).message, R"("maximum" is a required property)");
}

TEST(MetaEntry, TheCompilerChecksWhenTheOptionsAsk) {
  // Annotations the compiler takes as they are, which the meta-schemas type.
  ValidatorOptions options;
  // With the options as constructed, a numeric "title" compiles. This has to run before the flag
  // is set, as the same object is used to the end of the test.
  EXPECT_TRUE(testing::compile(R"({"title": 5})", Draft::Draft4, options).has_value());
  options.meta_schema_check = true;
  auto failed = testing::compile(R"({"title": 5})", Draft::Draft4, options);
  // The error is read next, which needs a failed result; hence ASSERT and not EXPECT.
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(dump(*failed.error()), "#/title /properties/title/type type:string");
  // The check reaches below the root: a bad annotation inside "$defs" fails the compile although
  // no reference leads to it.
  auto again = testing::compile(R"({"$defs": {"a": {"description": 1}}})", Draft::Draft202012, options);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(dump(*again.error()), "#/$defs/a/description /properties/description/type type:string");
  // The other side of the flag: schemas that satisfy their meta-schema still compile with it set.
  EXPECT_TRUE(testing::compile(R"({"type": "string", "maxLength": 3})", Draft::Draft4, options).has_value());
  EXPECT_TRUE(testing::compile("{}", Draft::Draft202012, options).has_value());
}

}  // namespace
}  // namespace varnitel

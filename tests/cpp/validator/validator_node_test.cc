// Schema node operations: boolean schemas, error stamping with absolute
// keyword locations, apply output, errors behind references, required's
// operations agreeing on repeated names.

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::parse;

// Compiles small schemas and puts instances through the validator's separate operations: is_valid
// gives the verdict, validate one error or null, iter_errors a list of errors, and apply a tree of
// output units. The cases pin what each of them reports and how locations are built. An error's
// schema_path names the place where the keyword is written, while evaluation_path and a unit's
// keyword_location keep the route through a $ref. The tests compile their own validators and share
// no state, so they can run in any order.
TEST(ValidatorNode, BooleanSchemas) {
  Validator yes = compiled("true"), no = compiled("false");
  Json instance = parse(R"({"a": 1})");
  EXPECT_TRUE(yes.is_valid(instance));
  EXPECT_EQ(yes.validate(instance), nullptr);
  EXPECT_TRUE(yes.iter_errors(instance).empty());
  ApplyResult applied = yes.apply(instance);
  EXPECT_TRUE(applied.valid);
  EXPECT_TRUE(applied.children.empty());

  EXPECT_FALSE(no.is_valid(instance));
  ErrorPtr error = no.validate(instance);
  ASSERT_TRUE(error);
  // The instance is printed in compact form, so the space after the colon in the parsed text is
  // gone.
  EXPECT_EQ(describe_error(*error), (ErrorDescription{"falseSchema", R"(False schema does not allow {"a":1})"}));
  EXPECT_EQ(error->schema_path.text(), "");
  EXPECT_FALSE(error->absolute_keyword_location);  // default base: none
  applied = no.apply(instance);
  EXPECT_FALSE(applied.valid);
  // A false schema has no keyword that could own a unit, so its error sits on the result itself.
  // ApplyOutput shows the other case, where the errors sit in the children.
  EXPECT_EQ(applied.errors.size(), 1u);
  EXPECT_TRUE(applied.children.empty());
}

TEST(ValidatorNode, AbsoluteKeywordLocations) {
  ValidatorOptions options;
  // The base URI is what turns absolute locations on: without one the error carries none, as
  // BooleanSchemas checks.
  options.base_uri = "http://example.com/root.json";
  auto validator = compile(R"({"properties": {"a b": {"type": "string"}}})", Draft::Draft202012, options);
  ASSERT_TRUE(validator);
  Json instance = parse(R"({"a b": 1})");
  ErrorPtr error = validator->validate(instance);
  // Asserted, not expected: the location is dereferenced twice below, so a missing one has to end
  // the test here.
  ASSERT_TRUE(error && error->absolute_keyword_location);
  // Errors carry the encoded pointer; output units the pointer as it is.
  EXPECT_EQ((*error->absolute_keyword_location)->text(), "http://example.com/root.json#/properties/a%20b/type");
  ApplyResult applied = validator->apply(instance);
  ASSERT_EQ(applied.children.size(), 1u);
  const OutputUnit& properties = applied.children[0];
  EXPECT_EQ(properties.absolute_keyword_location.text(), "http://example.com/root.json#/properties");
  // The tree alternates between keywords and values: the properties unit, then the member at /a b,
  // then that member's type unit.
  ASSERT_EQ(properties.children.size(), 1u);
  EXPECT_EQ(properties.children[0].instance_location.text(), "/a b");
  ASSERT_EQ(properties.children[0].children.size(), 1u);
  EXPECT_EQ(properties.children[0].children[0].absolute_keyword_location.text(),
            "http://example.com/root.json#/properties/a b/type");
}

TEST(ValidatorNode, ApplyOutput) {
  Validator validator = compiled(R"({"title": "t", "type": "object", "required": ["a"]})");
  ApplyResult valid = validator.apply(parse(R"({"a": 1})"));
  EXPECT_TRUE(valid.valid);
  ASSERT_TRUE(valid.annotations);
  EXPECT_TRUE(valid.annotations->contains("title"));
  ApplyResult invalid = validator.apply(parse("{}"));
  EXPECT_FALSE(invalid.valid);
  EXPECT_TRUE(invalid.errors.empty());
  ASSERT_TRUE(invalid.annotations);  // dropped
  // Two units for three keywords: title goes into the annotations and gets no unit. The empty
  // object passes type and fails required, so the units differ in outcome while the result as a
  // whole is invalid.
  ASSERT_EQ(invalid.children.size(), 2u);
  EXPECT_TRUE(invalid.children[0].valid);
  EXPECT_EQ(invalid.children[0].keyword_location.text(), "/type");
  EXPECT_FALSE(invalid.children[1].valid);
  EXPECT_EQ(invalid.children[1].errors,
            (std::vector<ErrorDescription>{{"required", R"("a" is a required property)"}}));

  // Behind a reference: units carry the path through it, and the reference's
  // own unit the target's pointer.
  Validator through = compiled(R"({"$defs": {"x": {"type": "string"}}, "properties": {"a": {"$ref": "#/$defs/x"}}})");
  ApplyResult behind = through.apply(parse(R"({"a": 1})"));
  // The first step down is the properties unit, the second the member a. Using at() makes a tree
  // that is too shallow throw instead of reading past the end.
  const OutputUnit& member = behind.children.at(0).children.at(0);
  const OutputUnit& reference = member.children.at(0);
  EXPECT_EQ(reference.keyword_location.text(), "/properties/a/$ref");
  EXPECT_EQ(reference.absolute_keyword_location.text(), "/$defs/x");
  EXPECT_EQ(reference.children.at(0).keyword_location.text(), "/properties/a/$ref/type");

  // An empty "anyOf" or "oneOf" has no branch to show why it fails: its own
  // error does.
  for (const char* schema : {R"({"anyOf": []})", R"({"oneOf": []})"}) {
    SCOPED_TRACE(schema);
    // The validator is a temporary that is gone after this statement, so the result has to stand
    // without it.
    ApplyResult empty = compiled(schema).apply(parse("1"));
    EXPECT_FALSE(empty.valid);
    ASSERT_EQ(empty.children.size(), 1u);
    EXPECT_FALSE(empty.children[0].valid);
    EXPECT_EQ(empty.children[0].errors.size(), 1u);
  }
}

TEST(ValidatorNode, ErrorsInOrderAndBehindReferences) {
  Validator required = compiled(R"({"required": ["a", "b", "c", "d"]})");
  Json instance = parse(R"({"b": 1})");
  std::vector<std::string> messages;
  for (const ErrorPtr& error : required.iter_errors(instance)) messages.push_back(describe_error(*error).message);
  // Errors follow the order of the required array, and b is left out because the instance has it.
  EXPECT_EQ(messages, (std::vector<std::string>{R"("a" is a required property)", R"("c" is a required property)",
                                                R"("d" is a required property)"}));
  // The three missing names share the one unit of the required keyword, unlike iter_errors, which
  // lists them one by one.
  EXPECT_EQ(required.apply(instance).children.at(0).errors.size(), 3u);

  Validator through = compiled(R"({"definitions": {"x": {"type": "string"}}, "properties": {"a": {"$ref": "#/definitions/x"}}})",
                               Draft::Draft7);
  ErrorPtr error = through.validate(parse(R"({"a": 1})"));
  ASSERT_TRUE(error);
  // The schema path starts at the reference's target and shows nothing of the way there; the
  // instance path still names the member a.
  EXPECT_EQ(error->schema_path.text(), "/definitions/x/type");
  EXPECT_EQ(error->instance_path.text(), "/a");
  // Moving hands the error over to unbox_error, so this check has to stay the last one that uses
  // it.
  EXPECT_EQ(unbox_error(std::move(error)).evaluation_path.text(), "/properties/a/$ref/type");
}

// Repeated names are a trap for a check that counts: with a listed twice, an instance holding a
// once would offer 1 member for 2 names and be refused. The schemas vary the length of the list
// and add properties beside it.
TEST(ValidatorNode, RepeatedRequiredNamesAgree) {
  for (const char* schema : {R"({"required": ["a", "a"]})", R"({"required": ["a", "a", "a", "a"]})",
                             R"({"properties": {"a": {}}, "required": ["a", "a"]})"}) {
    Validator validator = compiled(schema);
    for (const char* instance : {R"({"a": 1})", "{}"}) {
      Json value = parse(instance);
      EXPECT_EQ(validator.is_valid(value), validator.validate(value) == nullptr) << schema << " " << instance;
      EXPECT_EQ(testing::trace_events(validator, instance).empty(), false);
    }
    // Agreement alone would also hold if both operations refused the instance, so the verdict
    // itself is pinned here.
    EXPECT_TRUE(validator.is_valid(parse(R"({"a": 1})"))) << schema;
  }
}

}  // namespace
}  // namespace varnitel

// Keywords whose check depends on the instance: if/then/else (the condition
// picks a branch) and dependentRequired and dependentSchemas (a member's
// presence activates a check of the whole object). Trace orders, errors
// and schema errors.

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::expect_schema_errors;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

struct TraceRow {
  std::string_view schema;
  std::string_view instance;
  Events events;
};

void check_traces(const std::vector<TraceRow>& rows) {
  for (const TraceRow& row : rows)
    EXPECT_EQ(trace_events(compiled(row.schema), row.instance), row.events) << row.schema << " with "
                                                                             << row.instance;
}

TEST(ValidatorIf, Trace) {
  check_traces({
      // The condition's events, its outcome, then the branch taken.
      {R"({"if": {"type": "string"}, "then": {"minLength": 1}, "else": {"type": "null"}})", "5",
       {" /if/type F", " /if F", " /else/type F", " /else F"}},
      {R"({"if": {"type": "string"}, "then": {"const": "a"}})", R"("a")",
       {" /if/type P", " /if P", " /then/const P", " /then P"}},
      // No branch for the outcome: nothing more.
      {R"({"if": {"type": "string"}, "then": {"const": "a"}})", "5", {" /if/type F", " /if F"}},
      {R"({"if": {"type": "string"}, "else": false})", R"("x")", {" /if/type P", " /if P"}},
      // Boolean subschemas: true holds silently, false traces its own check.
      {R"({"if": true, "then": true})", "1", {" /if P", " /then P"}},
      {R"({"if": false, "else": false})", "1", {" /if F", " /if F", " /else F", " /else F"}},
      // Nothing stops early inside the condition.
      {R"({"if": {"type": "string", "const": 1}, "then": {}})", "2", {" /if/type F", " /if/const F", " /if F"}},
      // "if" alone compiles nothing, even an invalid subschema.
      {R"({"if": 5})", "1", {}},
  });
}

TEST(ValidatorIf, ErrorsNameTheBranch) {
  Validator validator = compiled(R"({"if": {"required": ["a"]}, "then": {"required": ["b"]}, "else": false})");
  ErrorPtr then_error = validator.validate(parse(R"({"a": 1})"));
  ASSERT_TRUE(then_error);
  EXPECT_EQ(then_error->kind, ValidationErrorKind::Required);
  EXPECT_EQ(then_error->schema_path.text(), "/then/required");
  ErrorPtr else_error = validator.validate(parse("{}"));
  ASSERT_TRUE(else_error);
  EXPECT_EQ(else_error->kind, ValidationErrorKind::FalseSchema);
  EXPECT_EQ(else_error->schema_path.text(), "/else");

  // apply: a failed condition's unit is dropped.
  ApplyResult applied = validator.apply(parse(R"({"a": 1, "b": 2})"));
  ASSERT_EQ(applied.children.size(), 1u);
  EXPECT_EQ(applied.children[0].children.size(), 2u);  // if, then
  ApplyResult otherwise = validator.apply(parse("{}"));
  ASSERT_FALSE(otherwise.valid);
  EXPECT_EQ(otherwise.children[0].children.size(), 1u);  // else
}

TEST(ValidatorDependents, Trace) {
  check_traces({
      // A name list reports its names and itself, then the keyword.
      {R"({"dependentRequired": {"a": ["b", "c"]}})", R"({"a": 1, "b": 2})",
       {" /dependentRequired/a/0 P", " /dependentRequired/a/1 F", " /dependentRequired/a F",
        " /dependentRequired F"}},
      {R"({"dependentRequired": {"a": []}})", R"({"a": 1})", {" /dependentRequired/a P", " /dependentRequired P"}},
      // No active entry: the keyword alone, NotApplicable.
      {R"({"dependentRequired": {"a": ["b"]}})", R"({"b": 1})", {" /dependentRequired N"}},
      {R"({"dependentRequired": {"a": ["b"]}})", "[1]", {" /dependentRequired N"}},
      // A subschema reports after its own events.
      {R"({"dependentSchemas": {"a": {"required": ["b"]}}})", R"({"a": 1})",
       {" /dependentSchemas/a/required/0 F", " /dependentSchemas/a/required F", " /dependentSchemas/a F",
        " /dependentSchemas F"}},
      {R"({"dependentSchemas": {"a": true, "b": false}})", R"({"a": 1, "b": 2})",
       {" /dependentSchemas/a P", " /dependentSchemas/b F", " /dependentSchemas/b F", " /dependentSchemas F"}},
      {R"({"dependentSchemas": {"a": {}}})", R"("a")", {" /dependentSchemas N"}},
  });
}

TEST(ValidatorDependents, ChecksTheWholeObject) {
  ErrorPtr error = compiled(R"({"dependentSchemas": {"a": {"properties": {"a": {"type": "string"}}}}})")
                       .validate(parse(R"({"a": 1})"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->instance_path.text(), "/a");
  EXPECT_EQ(error->schema_path.text(), "/dependentSchemas/a/properties/a/type");

  // A name list's errors carry its own location, absolute too.
  Validator listed = compiled(R"({"$id": "http://example.com/d", "dependentRequired": {"a": ["b", "c"]}})");
  ErrorList errors = listed.iter_errors(parse(R"({"a": 1})"));
  ASSERT_EQ(errors.size(), 2u);
  for (const ErrorPtr& missing : errors) {
    EXPECT_EQ(missing->schema_path.text(), "/dependentRequired/a");
    ASSERT_TRUE(missing->absolute_keyword_location);
    EXPECT_EQ((*missing->absolute_keyword_location)->text(), "http://example.com/d#/dependentRequired/a");
  }
  EXPECT_EQ(describe_error(*errors[1]).message, R"("c" is a required property)");

  // So does a "dependencies" name list, whose node sits at its own member.
  Validator legacy = compiled(R"({"$id": "http://example.com/d", "dependencies": {"a": ["b"]}})", Draft::Draft7);
  ErrorPtr missing = legacy.validate(parse(R"({"a": 1})"));
  ASSERT_TRUE(missing && missing->absolute_keyword_location);
  EXPECT_EQ(missing->schema_path.text(), "/dependencies/a");
  EXPECT_EQ((*missing->absolute_keyword_location)->text(), "http://example.com/d#/dependencies/a");
  ApplyResult applied = legacy.apply(parse(R"({"a": 1})"));
  ASSERT_EQ(applied.children.size(), 1u);
  ASSERT_EQ(applied.children[0].children.size(), 1u);
  EXPECT_EQ(applied.children[0].children[0].keyword_location.text(), "/dependencies/a");
}

TEST(ValidatorDependents, SchemaErrors) {
  expect_schema_errors({
      {R"({"dependentRequired": {"a": ["b", "b"]}})", R"(["b","b"] has non-unique elements)",
       "/dependentRequired/a"},
      {R"({"dependentRequired": {"a": "b"}})", R"("b" is not of type "array")", "/dependentRequired/a"},
      {R"({"dependentRequired": {"a": [1]}})", R"(1 is not of type "string")", "/dependentRequired/a"},
      {R"({"dependentRequired": []})", R"([] is not of type "object")", "/dependentRequired"},
      {R"({"dependentSchemas": 5})", R"(5 is not of type "object")", "/dependentSchemas"},
      {R"({"dependentSchemas": {"a": {}, "b": 5}})", R"(5 is not of types "boolean", "object")",
       "/dependentSchemas/b"},
      // A compile error in a branch is the keyword's.
      {R"({"if": {}, "then": {"type": 5}})", R"(5 is not of types "string", "array")", "/then/type"},
  });
}

}  // namespace
}  // namespace varnitel

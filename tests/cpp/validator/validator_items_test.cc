// "items" in its forms, "additionalItems", and the typed items fast path:
// trace orders, errors, apply output and the compile rules between the two
// keywords.

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

struct TraceRow {
  std::string_view schema;
  std::string_view instance;
  Events events;
  Draft draft = Draft::Draft7;
};

void check_rows(const std::vector<TraceRow>& rows) {
  for (const TraceRow& row : rows) {
    Validator validator = compiled(row.schema, row.draft);
    EXPECT_EQ(trace_events(validator, row.instance), row.events) << row.schema << " with " << row.instance;
  }
}

TEST(ValidatorItems, TraceOrders) {
  check_rows({
      // One schema for every element: each element's events, then the keyword.
      {R"({"items": {}})", "[1, 2]", {" /items P"}},
      {R"({"items": {"not": {"type": "string"}}})", R"([1, "a"])",
       {"/0 /items/not/type F", "/0 /items/not F", "/0 /items/not P", "/1 /items/not/type P", "/1 /items/not P",
        "/1 /items/not F", " /items F"}},
      {R"({"items": false})", "[1, 2]", {"/0 /items F", "/1 /items F", " /items F"}},
      {R"({"items": false})", "[]", {" /items P"}},
      {R"({"items": {"not": {}}})", "5", {" /items N"}},
      {R"({"items": true})", "[1]", {}},
      // The tuple form: per element its events and (P, items/i), only as far
      // as both the array and the list go.
      {R"({"items": []})", "[1]", {" /items P"}},
      {R"({"items": [{"type": "string"}]})", R"(["a", 1])", {"/0 /items/0/type P", " /items/0 P", " /items P"}},
      {R"({"items": [{"type": "string"}, false]})", R"([1])", {"/0 /items/0/type F", " /items/0 F", " /items F"}},
      {R"({"items": [true, false]})", "[1, 2]", {" /items/0 P", "/1 /items/1 F", " /items/1 F", " /items F"}},
      {R"({"items": [{}]})", "{}", {" /items N"}},
      // "additionalItems" after an items array, in both forms; it runs after
      // "items".
      {R"({"items": [{}], "additionalItems": false})", "[1, 2]", {" /items/0 P", " /items P", " /additionalItems F"}},
      {R"({"items": [{}], "additionalItems": false})", "[1]", {" /items/0 P", " /items P", " /additionalItems P"}},
      {R"({"items": [{}], "additionalItems": false})", "null", {" /items N", " /additionalItems N"}},
      {R"({"items": [{}], "additionalItems": {"type": "string"}})", R"([1, "a", 2])",
       {" /items/0 P", " /items P", "/1 /additionalItems/type P", "/2 /additionalItems/type F", " /additionalItems F"}},
      {R"({"items": [{}, {}], "additionalItems": {"type": "string"}})", "[1]",
       {" /items/0 P", " /items P", " /additionalItems P"}},
      // Beside "items": false every instance fails there; beside a single
      // schema it means nothing.
      {R"({"items": false, "additionalItems": {}})", R"("x")", {" /items N", " /additionalItems F"}},
      {R"({"items": {}, "additionalItems": false})", "[1, 2]", {" /items P"}},
      // After a "prefixItems" array (not a keyword of 2019-09, so its
      // elements go unchecked) only the tail is evaluated.
      {R"({"prefixItems": [{}], "items": {"type": "string"}})", R"([1, "a"])", {"/1 /items/type P", " /items P"},
       Draft::Draft201909},
      {R"({"prefixItems": [{}], "items": {"type": "string"}})", "[1]", {" /items P"}, Draft::Draft201909},
  });
}

TEST(ValidatorItems, TypedItemsTraceLikeTheGeneralForm) {
  // The typed path against the general one (a second member defeats it):
  // the same events for every array; a non-array adds items/type.
  const char* instances[] = {"[]", R"(["a", 1, "b", null])", "[1, 2.5, 1e400]", "[true, 0]", "[1.0, -3, 1e2]"};
  for (const char* type : {"string", "number", "boolean", "integer"}) {
    std::string typed = std::string(R"({"items": {"type": ")") + type + R"("}})";
    std::string general = std::string(R"({"items": {"type": ")") + type + R"(", "title": "t"}})";
    for (Draft draft : {Draft::Draft4, Draft::Draft7, Draft::Draft202012}) {
      Validator fast = compiled(typed, draft), slow = compiled(general, draft);
      for (const char* instance : instances)
        EXPECT_EQ(trace_events(fast, instance), trace_events(slow, instance)) << typed << " on " << instance;
      EXPECT_EQ(trace_events(fast, "{}"), (Events{" /items N", " /items/type N"}));
      EXPECT_EQ(trace_events(slow, "{}"), (Events{" /items N"}));
    }
  }
  check_rows({
      {R"({"items": {"type": "string"}})", R"(["a", 1, "b", null])",
       {"/0 /items/type P", "/1 /items/type F", "/2 /items/type P", "/3 /items/type F", " /items F"}},
      {R"({"items": {"type": "number"}})", "[]", {" /items P"}},
      // Draft 4 reads no text with a point as an integer; 1e2 is one.
      {R"({"items": {"type": "integer"}})", "[1, 1.0, 1e2]",
       {"/0 /items/type P", "/1 /items/type F", "/2 /items/type P", " /items F"}, Draft::Draft4},
      {R"({"items": {"type": "integer"}})", "[1, 1.0, 1e2]",
       {"/0 /items/type P", "/1 /items/type P", "/2 /items/type P", " /items P"}},
  });
}

TEST(ValidatorItems, TypedItemsErrorsAndApply) {
  Validator validator = compiled(R"({"items": {"type": "string"}})");
  Json instance = parse(R"(["a", 1, "b", null])");
  ErrorList errors = validator.iter_errors(instance);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]->instance_path.text(), "/1");
  EXPECT_EQ(errors[1]->instance_path.text(), "/3");
  for (const ErrorPtr& error : errors) {
    EXPECT_EQ(error->kind, ValidationErrorKind::Type);
    EXPECT_EQ(error->schema_path.text(), "/items/type");
  }
  EXPECT_EQ(describe_error(*errors[1]).message, R"(null is not of type "string")");
  EXPECT_EQ(validator.validate(instance)->instance_path.text(), "/1");

  ApplyResult result = validator.apply(instance);
  ASSERT_EQ(result.children.size(), 1u);
  const OutputUnit& unit = result.children[0];
  EXPECT_FALSE(unit.valid);
  EXPECT_EQ(unit.errors, (std::vector<ErrorDescription>{{"type", R"(1 at index 1 is not of type "string")"},
                                                        {"type", R"(null at index 3 is not of type "string")"}}));
  EXPECT_EQ(unit.dropped_annotations, Json::boolean(true));
  EXPECT_EQ(compiled(R"({"items": {"type": "number"}})").apply(parse("[]")).children[0].annotations,
            Json::boolean(false));
}

TEST(ValidatorItems, ApplyAnnotationsAndErrors) {
  // "items": whether any element was evaluated; the tuple form none.
  EXPECT_EQ(compiled(R"({"items": {"minimum": 0}})").apply(parse("[1]")).children[0].annotations,
            Json::boolean(true));
  EXPECT_EQ(compiled(R"({"items": {"minimum": 0}})").apply(parse("[]")).children[0].annotations,
            Json::boolean(false));
  EXPECT_FALSE(compiled(R"({"items": [{}]})").apply(parse("[1]")).children[0].annotations);
  EXPECT_EQ(compiled(R"({"prefixItems": [{}], "items": {}})", Draft::Draft201909).apply(parse("[1]")).children[0].annotations,
            Json::boolean(false));

  // "additionalItems": false names the unexpected elements.
  Validator closed = compiled(R"({"items": [{}], "additionalItems": false})", Draft::Draft7);
  ErrorPtr error = closed.validate(parse("[1, 2]"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ValidationErrorKind::AdditionalItems);
  EXPECT_EQ(error->limit(), 1u);
  EXPECT_EQ(describe_error(*error).message, "Additional items are not allowed (2 was unexpected)");
  // The schema form reports its subschema's errors unchanged, element by
  // element.
  ErrorList errors = compiled(R"({"items": [{}], "additionalItems": {"type": "string"}})", Draft::Draft7)
                         .iter_errors(parse(R"([0, 1, "a", null])"));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]->instance_path.text(), "/1");
  EXPECT_EQ(errors[1]->instance_path.text(), "/3");
  EXPECT_EQ(errors[1]->schema_path.text(), "/additionalItems/type");
  // "items": false rejects non-arrays at additionalItems too.
  EXPECT_EQ(compiled(R"({"items": false, "additionalItems": {}})", Draft::Draft7).validate(parse("1"))->kind,
            ValidationErrorKind::FalseSchema);
}

TEST(ValidatorItems, CompileRules) {
  // An items value of an unknown kind builds nothing, but makes
  // additionalItems fail.
  EXPECT_TRUE(compiled(R"({"items": 5})").is_valid(parse("[1]")));
  auto result = compile(R"({"items": 5, "additionalItems": false})", Draft::Draft7);
  ASSERT_FALSE(result);
  EXPECT_EQ(describe_error(*result.error()).message, R"(false is not of types "boolean", "array", "object")");
  EXPECT_EQ(result.error()->schema_path.text(), "/additionalItems");
  // A failing subschema fails the keyword with its own location.
  result = compile(R"({"items": [{}, {"type": 5}]})");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error()->schema_path.text(), "/items/1/type");
  // An item schema with its own "$schema" is compiled under that draft.
  Validator validator = compiled(R"({"items": {"$schema": "http://json-schema.org/draft-04/schema#", "type": "integer"}})");
  EXPECT_FALSE(validator.is_valid(parse("[1.0]")));
  EXPECT_TRUE(validator.is_valid(parse("[1]")));
}

}  // namespace
}  // namespace varnitel

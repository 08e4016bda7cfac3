// "contains" with its bounds, "prefixItems" and "uniqueItems": verdicts at
// the edges, errors and where they point, trace orders, apply annotations,
// and the schema errors of the bounds.

#include <gtest/gtest.h>

#include "json/writer.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::expect_schema_errors;
using testing::expect_verdicts;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

// Each row gives a schema, the instances it accepts, the instances it rejects and, where needed, a
// draft. Without "minContains" at least one match is required, so "maxContains": 0 alone rejects
// every array listed: "[]" and "[2]" have no match, and "[1]" has one too many. Instances that
// aren't arrays pass.
TEST(ValidatorContains, Bounds) {
  expect_verdicts({
      {R"({"contains": {}})", {"[0]", R"("x")", "{}"}, {"[]"}},
      {R"({"contains": {"const": 1}, "minContains": 0})", {"[]", "[2]"}, {}},
      {R"({"contains": {"const": 1}, "maxContains": 0})", {}, {"[]", "[1]", "[2]"}},
      {R"({"contains": {"const": 1}, "minContains": 0, "maxContains": 0})", {"[]", "[2]"}, {"[1]"}},
      {R"({"contains": {"const": 1}, "minContains": 2, "maxContains": 1})", {}, {"[1]", "[1, 1]"}},
      {R"({"contains": {"const": 1}, "minContains": 2.0})", {"[1, 1]"}, {"[1]"}},
      {R"({"contains": {"const": 1}, "maxContains": 1e0})", {"[1, 2]"}, {"[1, 1]"}},
      // -0 is 0; 2^64 and beyond is the largest count.
      {R"({"contains": {"const": 1}, "minContains": -0})", {"[]"}, {}},
      {R"({"contains": {"const": 1}, "minContains": 18446744073709551616})", {}, {"[1, 1, 1]"}},
      // Draft 7 has no bounds.
      {R"({"contains": {"const": 1}, "minContains": 5})", {"[1]"}, {"[2]"}, Draft::Draft7},
      // A meta-schema of no known draft reads as 2020-12: the bounds count.
      {R"({"contains": {"const": 1}, "minContains": 2})", {"[1, 1]"}, {"[1]", "[]"}, Draft::Unknown},
  });
}

// These fail when the schema is compiled, and the path names the offending bound. A bound must be
// judged by its written number, since 1.00000000000000001 rounds to 1.0 as a double. 1e400 is
// refused as a non-integer, while 2^64 is accepted above. In the last row "minContains" is
// reported although "maxContains" is written first, so member order doesn't decide.
TEST(ValidatorContains, BoundErrors) {
  expect_schema_errors({
      {R"({"contains": {}, "minContains": 1.5})", R"(1.5 is not of type "integer")", "/minContains"},
      {R"({"contains": {}, "minContains": "2"})", R"("2" is not of type "integer")", "/minContains"},
      {R"({"contains": {}, "maxContains": true})", R"(true is not of type "integer")", "/maxContains"},
      {R"({"contains": {}, "maxContains": 1e400})", R"(1e400 is not of type "integer")", "/maxContains"},
      // Each has an integral double, and no integral value.
      {R"({"contains": {}, "minContains": 1.00000000000000001})", R"(1.00000000000000001 is not of type "integer")",
       "/minContains"},
      {R"({"contains": {}, "maxContains": -1e-400})", R"(-1e-400 is not of type "integer")", "/maxContains"},
      {R"({"contains": {}, "minContains": -1})", "-1 is less than the minimum of 0", "/minContains"},
      {R"({"contains": {}, "minContains": -1.0})", "-1.0 is less than the minimum of 0", "/minContains"},
      // The first bound's error wins.
      {R"({"contains": {}, "maxContains": "x", "minContains": -1})", "-1 is less than the minimum of 0",
       "/minContains"},
  });
}

// The path names a bound only when the schema has both. With "maxContains": 1 alone, "[1, 1, 2]"
// has two matches and the error stays at "/contains"; with both bounds at 1, "[1, 1]" fails at
// "/maxContains" and "[2]" at "/minContains".
TEST(ValidatorContains, ErrorsPointAtTheBoundThatFails) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    std::string_view schema_path;
  };
  const Row rows[] = {
      {R"({"contains": {"const": 1}})", "[2]", "/contains"},
      {R"({"contains": {"const": 1}, "minContains": 2})", "[1]", "/contains"},
      {R"({"contains": {"const": 1}, "maxContains": 1})", "[1, 1, 2]", "/contains"},
      {R"({"contains": {"const": 1}, "minContains": 1, "maxContains": 1})", "[1, 1]", "/maxContains"},
      {R"({"contains": {"const": 1}, "minContains": 1, "maxContains": 1})", "[2]", "/minContains"},
  };
  for (const Row& row : rows) {
    ErrorPtr error = compiled(row.schema).validate(parse(row.instance));
    // A valid instance gives a null error, so this must stop the test before the pointer is read
    // below.
    ASSERT_TRUE(error) << row.schema;
    EXPECT_EQ(error->kind, ValidationErrorKind::Contains);
    EXPECT_EQ(error->schema_path.text(), row.schema_path) << row.schema << " with " << row.instance;
    // The message is the same for too many matches as for too few: "[1, 1]" over a maximum of 1
    // still reads "None of [1,1] are valid under the given schema".
    EXPECT_EQ(describe_error(*error).message, "None of " + to_json(parse(row.instance)) +
                                                  " are valid under the given schema");
  }
}

// An event reads as instance path, schema path, then P for passed, F for failed or N for a keyword
// that doesn't apply to the instance's type. The instance path is empty at the root, hence the
// leading space.
TEST(ValidatorContains, Trace) {
  // Every item is traced, then the verdicts at contains and each bound.
  EXPECT_EQ(trace_events(compiled(R"({"contains": {"const": 1}, "maxContains": 1})"), "[1, 1, 2]"),
            (Events{"/0 /contains/const P", "/1 /contains/const P", "/2 /contains/const F", " /contains P",
                    " /maxContains F"}));
  // The event at "/contains" says whether anything matched, not whether the instance is valid: no
  // match gives F there, yet zero matches satisfy a minimum of 0.
  EXPECT_EQ(trace_events(compiled(R"({"contains": {"const": 1}, "minContains": 0})"), "[]"),
            (Events{" /contains F", " /minContains P"}));
  // A false subschema has no keyword to report, so its event for item 0 carries the path
  // "/contains" itself. The keyword's own event follows with an empty instance path.
  EXPECT_EQ(trace_events(compiled(R"({"contains": false, "minContains": 1, "maxContains": 2})"), "[7]"),
            (Events{"/0 /contains F", " /contains F", " /minContains F", " /maxContains P"}));
  EXPECT_EQ(trace_events(compiled(R"({"contains": {}, "minContains": 1, "maxContains": 2})"), "{}"),
            (Events{" /contains N", " /minContains N", " /maxContains N"}));
}

// The annotation lists the indices of the matching items: "a" and "b" give [0, 2]. The unit
// likewise has two children for three items.
TEST(ValidatorContains, ApplyAnnotatesTheMatches) {
  Validator validator = compiled(R"({"contains": {"type": "string"}})");
  ApplyResult matched = validator.apply(parse(R"(["a", 1, "b"])"));
  ASSERT_EQ(matched.children.size(), 1u);
  const OutputUnit& unit = matched.children[0];
  EXPECT_TRUE(unit.valid);
  EXPECT_EQ(unit.children.size(), 2u);
  EXPECT_EQ(unit.annotations, parse("[0, 2]"));
  // An instance that isn't an array still gets an annotation, an empty list rather than none.
  EXPECT_EQ(validator.apply(parse("{}")).children[0].annotations, parse("[]"));
  ApplyResult none = validator.apply(parse("[1]"));
  ASSERT_FALSE(none.valid);
  EXPECT_EQ(none.children[0].errors,
            (std::vector<ErrorDescription>{{"contains", "None of [1] are valid under the given schema"}}));
}

// Each position reports its subschema's events at the item, then its own result at the root, and
// the keyword's result comes last. Only positions present in both lists are visited: "a" has no
// schema in the first case, and the second schema has no item in the next.
TEST(ValidatorPrefixItems, TraceAndErrors) {
  EXPECT_EQ(trace_events(compiled(R"({"prefixItems": [{"type": "integer"}]})"), R"([1, "a"])"),
            (Events{"/0 /prefixItems/0/type P", " /prefixItems/0 P", " /prefixItems P"}));
  EXPECT_EQ(trace_events(compiled(R"({"prefixItems": [{"type": "integer"}, {"type": "string"}]})"), "[5]"),
            (Events{"/0 /prefixItems/0/type P", " /prefixItems/0 P", " /prefixItems P"}));
  EXPECT_EQ(trace_events(compiled(R"({"prefixItems": [{}]})"), R"("abc")"), Events{" /prefixItems N"});
  // An empty array is still an array, so the keyword passes with P, where the string above gives
  // N.
  EXPECT_EQ(trace_events(compiled(R"({"prefixItems": [{}]})"), "[]"), Events{" /prefixItems P"});
  // The true schema adds no event at its item, but false adds one, so position 1 shows two
  // failures and position 0 a single pass.
  EXPECT_EQ(trace_events(compiled(R"({"prefixItems": [true, false]})"), "[1, 2]"),
            (Events{" /prefixItems/0 P", "/1 /prefixItems/1 F", " /prefixItems/1 F", " /prefixItems F"}));

  // A failure does not stop later positions; errors come in position order.
  Validator three = compiled(R"({"prefixItems": [{"type": "string"}, {}, {"type": "string"}]})");
  EXPECT_EQ(trace_events(three, "[1, 2, 3]"),
            (Events{"/0 /prefixItems/0/type F", " /prefixItems/0 F", " /prefixItems/1 P", "/2 /prefixItems/2/type F",
                    " /prefixItems/2 F", " /prefixItems F"}));
  // Position 1 holds an empty schema and adds no error, so the second error belongs to index 2.
  // Its path runs down to the failing "type", not just to the position.
  ErrorList errors = three.iter_errors(parse("[1, 2, 3]"));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0]->instance_path.text(), "/0");
  EXPECT_EQ(errors[1]->instance_path.text(), "/2");
  EXPECT_EQ(errors[1]->schema_path.text(), "/prefixItems/2/type");

  expect_schema_errors(
      {{R"({"prefixItems": {"type": "integer"}})", R"({"type":"integer"} is not of type "array")", "/prefixItems"}});
}

// The annotation is true when the schemas reach the last item, otherwise the last index they
// reach: two schemas over three items give 1. An empty schema list over "[1]" gives 0 although no
// item was evaluated, and an empty array gives no annotation.
TEST(ValidatorPrefixItems, ApplyAnnotatesHowFarItWent) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    std::optional<Json> annotation;
  };
  const Row rows[] = {
      {R"({"prefixItems": [{}, {}]})", "[1, 2, 3]", parse("1")},
      {R"({"prefixItems": [{}, {}, {}]})", "[1, 2, 3]", parse("true")},
      {R"({"prefixItems": [{}, {}, {}, {}]})", "[1, 2, 3]", parse("true")},
      {R"({"prefixItems": []})", "[1]", parse("0")},
      {R"({"prefixItems": [{}]})", "[]", std::nullopt},
  };
  for (const Row& row : rows)
    EXPECT_EQ(compiled(row.schema).apply(parse(row.instance)).children[0].annotations, row.annotation)
        << row.schema << " with " << row.instance;
}

TEST(ValidatorUniqueItems, EqualityAndTrace) {
  // Builds 21 items, 0 to 19 and then 19.0. The only duplicate is the final pair, equal by value
  // though written differently, so a check must reach the end of a longer array to find it.
  std::string long_array = "[";
  for (int i = 0; i < 20; ++i) long_array += std::to_string(i) + ", ";
  long_array += "19.0]";
  // Equality is by JSON value: 1 equals 1.0 and the order of object members is ignored, but array
  // order counts and 1 differs from "1".
  expect_verdicts({
      {R"({"uniqueItems": true})",
       {"[]", "[null]", R"([1, "1"])", "[[1, 2], [2, 1]]", R"("aa")", R"({"x": 1, "y": 1})"},
       {"[1, 1.0]", R"([{"a": 1, "b": 2}, {"b": 2, "a": 1}])", long_array}},
      {R"({"uniqueItems": false})", {"[1, 1]"}, {}},
  });
  Validator unique = compiled(R"({"uniqueItems": true})");
  EXPECT_EQ(trace_events(unique, "[1, 1]"), Events{" /uniqueItems F"});
  EXPECT_EQ(trace_events(unique, "[]"), Events{" /uniqueItems P"});
  EXPECT_EQ(trace_events(unique, R"("aa")"), Events{" /uniqueItems N"});
  EXPECT_EQ(describe_error(*unique.validate(parse("[1, 1.0]"))).message, "[1,1.0] has non-unique elements");
  // Only true creates a keyword entry. Values of the wrong type, such as "yes" or 1, compile to
  // nothing instead of failing as a bad "minContains" does.
  for (std::string_view schema : {R"({"uniqueItems": false})", R"({"uniqueItems": "yes"})", R"({"uniqueItems": 1})"})
    EXPECT_TRUE(compiled(schema).root().entries().empty()) << schema;
}

}  // namespace
}  // namespace varnitel

// "pattern" and "patternProperties" through the validator: literal and
// engine matching, the compile errors of refused patterns, the orders of
// errors and events, and hostile patterns, which end quickly on the linear
// route and with the engine's error on the backtracking route.

#include <gtest/gtest.h>

#include <chrono>

#include "json/writer.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::parse;
using testing::trace_events;
using Lines = std::vector<std::string>;

Lines error_lines(const ErrorList& errors) {
  Lines lines;
  for (const ErrorPtr& error : errors)
    lines.push_back(std::string(error->instance_path.text()) + " " + std::string(error->schema_path.text()) + " " +
                    describe_error(*error).message);
  return lines;
}

TEST(ValidatorPatternKeywords, PatternMatching) {
  struct Row {
    std::string_view pattern;
    std::vector<std::string_view> valid;
    std::vector<std::string_view> invalid;
  };
  const Row rows[] = {
      {"^x-", {R"("x-a")", R"("x-")", "5", "null", "{}"}, {R"("y")", R"("ax-")"}},
      {"^a\\\\.b$", {R"("a.b")"}, {R"("axb")", R"("a.bc")"}},
      // No whitespace: the 25 ECMA-262 characters, as everywhere.
      {"^\\\\S*$", {R"("")", R"("abc")"}, {R"("a b")", "\"a\u00a0\"", "\"a\u3000b\"", "\"\ufeff\""}},
      {"^\\\\S+$", {R"("abc")"}, {"\"a\u3000b\"", "\"\u2028\""}},
      {"^(GET|PUT)$", {R"("PUT")"}, {R"("get")", R"("GETS")"}},
      // Not anchored unless written so; \d is ASCII.
      {"\\\\d", {R"("a1b")"}, {"\"\u0663\"", R"("abc")"}},
      {"(?<=a)b", {R"("ab")"}, {R"("cb")"}},
      {"^(a)\\\\1$", {R"("aa")"}, {R"("ab")"}},
      {"^\\\\p{Lu}+$", {R"("ÀB")"}, {R"("àB")"}},
  };
  for (const Row& row : rows) {
    std::string schema = R"({"pattern": ")" + std::string(row.pattern) + R"("})";
    Validator validator = compiled(schema);
    for (std::string_view instance : row.valid) {
      EXPECT_TRUE(validator.is_valid(parse(instance))) << schema << " with " << instance;
      EXPECT_EQ(trace_events(validator, instance).size(), 1u);
    }
    for (std::string_view instance : row.invalid) EXPECT_FALSE(validator.is_valid(parse(instance))) << schema << " with " << instance;
  }
  Validator prefix = compiled(R"({"pattern": "^x-"})");
  EXPECT_EQ(error_lines(prefix.iter_errors(parse(R"({"a": "y"})"))), Lines{});
  ErrorList errors = compiled(R"({"properties": {"a": {"pattern": "^x-"}}})").iter_errors(parse(R"({"a": "y"})"));
  EXPECT_EQ(error_lines(errors), (Lines{R"(/a /properties/a/pattern "y" does not match "^x-")"}));
  EXPECT_EQ(trace_events(prefix, R"("x-a")"), (Lines{" /pattern P"}));
  EXPECT_EQ(trace_events(prefix, R"("y")"), (Lines{" /pattern F"}));
  EXPECT_EQ(trace_events(prefix, "5"), (Lines{" /pattern N"}));
}

TEST(ValidatorPatternKeywords, RefusedPatternsAreSchemaErrors) {
  struct Row {
    std::string_view schema;
    std::string_view message;
    std::string_view schema_path;
    bool linear = false;
  };
  const Row rows[] = {
      {R"({"pattern": 5})", R"(5 is not of type "string")", "/pattern"},
      {R"({"pattern": "("})", R"("(" is not a "regex")", "/pattern"},
      {R"({"pattern": "\\a"})", R"("\\a" is not a "regex")", "/pattern"},
      {R"({"pattern": "(?=x)a"})", R"("(?=x)a" is not a "regex")", "/pattern", true},
      {R"({"pattern": "(a)\\1"})", R"("(a)\\1" is not a "regex")", "/pattern", true},
      {R"({"patternProperties": 5})", R"(5 is not of type "object")", "/patternProperties"},
      // The instance is the pattern, not its subschema; alone the keyword
      // reports at the pattern.
      {R"({"patternProperties": {"^a": {}, "(": {"type": "string"}}})", R"("(" is not a "regex")",
       "/patternProperties/("},
      {R"({"patternProperties": {"a/(": {}}})", R"("a/(" is not a "regex")", "/patternProperties/a~1("},
      {R"({"patternProperties": {"(?<=a)b": {}}})", R"("(?<=a)b" is not a "regex")", "/patternProperties/(?<=a)b",
       true},
      {R"({"patternProperties": {"^a": {"type": 5}}})", R"(5 is not of types "string", "array")",
       "/patternProperties/^a/type"},
  };
  for (const Row& row : rows) {
    ValidatorOptions options;
    if (row.linear) options.patterns.engine = PatternOptions::kLinear;
    auto result = compile(row.schema, Draft::Draft202012, options);
    ASSERT_FALSE(result) << row.schema;
    EXPECT_EQ(describe_error(*result.error()).message, row.message) << row.schema;
    EXPECT_EQ(result.error()->schema_path.text(), row.schema_path) << row.schema;
    EXPECT_EQ(result.error()->instance_path.text(), "") << row.schema;
  }
  // A program over the linear engine's size budget is refused like a bad
  // pattern; the backtracking default takes it.
  ValidatorOptions tiny;
  tiny.patterns.engine = PatternOptions::kLinear;
  tiny.patterns.size_limit = 64;
  EXPECT_FALSE(compile(R"({"pattern": "^[a-z]{20}[0-9]{20}$"})", Draft::Draft202012, tiny));
  EXPECT_TRUE(compile(R"({"pattern": "^[a-z]{20}[0-9]{20}$"})"));
}

// The keywords and the meta-schema checks of their values read the forms
// that descriptions write for browsers (identity escapes of punctuation,
// lone brackets, ranges with a class escape at an end); a "regex" format
// string is judged as ECMA-262 defines it.
TEST(ValidatorPatternKeywords, LenientPatternsStrictFormat) {
  ValidatorOptions checked;
  checked.meta_schema_check = true;
  const std::string_view schema =
      R"({"properties": {"id": {"pattern": "^\\d{3}\\-\\d{4}$"}, "mail": {"pattern": "^[\\w-.]+@[\\w-]+$"}},
          "patternProperties": {"^x\\_": {"type": "string"}}})";
  for (Draft draft : {Draft::Draft4, Draft::Draft7, Draft::Draft202012}) {
    auto validator = compile(schema, draft, checked);
    ASSERT_TRUE(validator) << describe_error(*validator.error()).message;
    EXPECT_TRUE(validator->is_valid(parse(R"({"id": "555-1234", "x_a": "s", "mail": "a.b-c@x-y"})")));
    EXPECT_FALSE(validator->is_valid(parse(R"({"mail": "a b@x"})")));
    EXPECT_FALSE(validator->is_valid(parse(R"({"id": "555_1234"})")));
    EXPECT_FALSE(validator->is_valid(parse(R"({"x_a": 1})")));
  }
  ValidatorOptions formats;
  formats.validate_formats_ = ValidateFormats::On;
  auto format = compile(R"({"format": "regex"})", Draft::Draft202012, formats);
  ASSERT_TRUE(format);
  EXPECT_FALSE(format->is_valid(parse(R"("^\\d{3}\\-\\d{4}$")")));
  EXPECT_FALSE(format->is_valid(parse(R"("a]")")));
  EXPECT_FALSE(format->is_valid(parse(R"("^[\\w-.]+$")")));
  EXPECT_TRUE(format->is_valid(parse(R"("^\\d{3}-\\d{4}$")")));
}

TEST(ValidatorPatternKeywords, PatternPropertiesOrders) {
  Validator two = compiled(R"({"patternProperties": {"^a": {"type": "string"}, "b$": {"type": "integer"}}})");
  // Only "b$" matches "xb", only "^a" matches "y": iter_errors is pattern by
  // pattern, validate member by member.
  Json instance = parse(R"({"ay": 1, "xb": "s"})");
  EXPECT_EQ(error_lines(two.iter_errors(instance)),
            (Lines{R"(/ay /patternProperties/^a/type 1 is not of type "string")",
                   R"(/xb /patternProperties/b$/type "s" is not of type "integer")"}));
  ErrorList first;
  first.push_back(two.validate(parse(R"({"ab": 1.5, "xb": "s"})")));
  EXPECT_EQ(error_lines(first), (Lines{R"(/ab /patternProperties/^a/type 1.5 is not of type "string")"}));
  first.clear();
  first.push_back(two.validate(parse(R"({"b": "s", "y": 1, "a": 1})")));
  EXPECT_EQ(error_lines(first), (Lines{R"(/a /patternProperties/^a/type 1 is not of type "string")"}));

  EXPECT_EQ(trace_events(two, R"({"ab": "x", "c": 1})"),
            (Lines{"/ab /patternProperties/^a/type P", " /patternProperties/^a P", "/ab /patternProperties/b$/type F",
                   " /patternProperties/b$ F", " /patternProperties F"}));
  EXPECT_EQ(trace_events(two, R"({"c": 1})"), (Lines{" /patternProperties N"}));
  EXPECT_EQ(trace_events(two, "[]"), (Lines{" /patternProperties N"}));
  // One pattern reports per member at its own location and closes at the
  // keyword's, whichever matcher it has: a literal one, the engine's.
  struct Single {
    std::string_view pattern;
    std::string at;  // the pattern's location
  };
  for (const Single& row : {Single{"^a/b", "/patternProperties/^a~1b"}, Single{"a/b", "/patternProperties/a~1b"}}) {
    SCOPED_TRACE(row.pattern);
    Validator one = compiled(R"({"patternProperties": {")" + std::string(row.pattern) + R"(": {"type": "string"}}})");
    EXPECT_EQ(trace_events(one, R"({"a/b": 1, "a/bc": "s"})"),
              (Lines{"/a~1b " + row.at + "/type F", " " + row.at + " F", "/a~1bc " + row.at + "/type P",
                     " " + row.at + " P", " /patternProperties F"}));
    EXPECT_EQ(trace_events(one, R"({"a/b": "s", "c": 1})"),
              (Lines{"/a~1b " + row.at + "/type P", " " + row.at + " P", " /patternProperties P"}));
    EXPECT_EQ(trace_events(one, R"({"c": 1})"), (Lines{" /patternProperties N"}));
    EXPECT_EQ(trace_events(one, "5"), (Lines{" /patternProperties N"}));
  }
  EXPECT_EQ(trace_events(compiled(R"({"patternProperties": {}})"), R"({"a": 1})"), (Lines{" /patternProperties N"}));

  // The annotation lists a name once per pattern that matched it.
  ApplyResult applied = compiled(R"({"patternProperties": {"^a": {}, "b$": {}}})").apply(parse(R"({"ab": 1, "c": 2})"));
  ASSERT_EQ(applied.children.size(), 1u);
  ASSERT_TRUE(applied.children[0].annotations);
  EXPECT_EQ(to_json(*applied.children[0].annotations), R"(["ab","ab"])");
  EXPECT_EQ(applied.children[0].children.size(), 2u);
}

std::string hostile_subject() { return std::string(100'000, 'a') + "b"; }

TEST(ValidatorPatternKeywords, HostilePatternThroughTheKeyword) {
  Json subject = Json::string(hostile_subject());
  // No backtracking needed: the linear engine answers at once.
  Validator linear = compiled(R"({"pattern": "^(a+)+$"})");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(linear.is_valid(subject));
  EXPECT_TRUE(linear.is_valid(Json::string(std::string(100'000, 'a'))));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

  // A look-ahead puts it on the backtracking engine, which stops at its
  // limit: every operation fails, and says why.
  Validator backtracking = compiled(R"({"pattern": "^(?=a)(a+)+$"})");
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(backtracking.is_valid(subject));
  ErrorPtr error = backtracking.validate(subject);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ValidationErrorKind::RegexEngine);
  EXPECT_EQ(describe_error(*error).keyword, "pattern");
  EXPECT_TRUE(describe_error(*error).message.starts_with("Error executing regex: Max ")) << describe_error(*error).message;
  testing::Recorder recorder;
  EXPECT_FALSE(backtracking.trace(subject, recorder));
  EXPECT_EQ(recorder.events, (Lines{" /pattern F"}));
  ApplyResult applied = backtracking.apply(subject);
  EXPECT_FALSE(applied.valid);
  ASSERT_EQ(applied.children.at(0).errors.size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // The configured limit replaces the default one.
  ValidatorOptions options;
  options.patterns.backtrack_limit = 1000;
  auto limited = compile(R"({"pattern": "^(?=a)(a+)+$"})", Draft::Draft202012, options);
  ASSERT_TRUE(limited);
  ErrorPtr short_error = limited->validate(Json::string(std::string(24, 'a') + "b"));
  ASSERT_TRUE(short_error);
  EXPECT_EQ(describe_error(*short_error).message, "Error executing regex: Max limit for backtracking count exceeded");
  EXPECT_TRUE(limited->is_valid(Json::string("aaaa")));
}

}  // namespace
}  // namespace varnitel

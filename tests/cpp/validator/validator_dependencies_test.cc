// "dependencies" and the hashed form of "properties" (15 members or more):
// trace orders, errors in member-name order, apply output.

#include <gtest/gtest.h>

#include <set>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::parse;
using testing::trace_events;
using Events = std::vector<std::string>;

// Checks the order in which "dependencies" and "properties" report their work, by comparing trace
// lines. A line holds the instance path, the schema path and P, F or N (not applicable), so a
// leading space means that the event concerns the root. Inner checks come before the member they
// belong to, and the keyword itself comes last. The tests for "properties" build their schemas
// with one helper and compare traces, errors and annotations between member counts or with fixed
// lists.
TEST(ValidatorDependencies, TraceOrders) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    Events events;
  };
  // In the first row "a" is present, so both names are looked up: "b" is there (P), "c" is not
  // (F), and the failure rises to the member and then to the keyword. When no dependency's name is
  // in the instance, or the instance is not an object, just the keyword reports, with N.
  const Row rows[] = {
      // A list of names reports through its required check only.
      {R"({"dependencies": {"a": ["b", "c"]}})", R"({"a": 1, "b": 2})",
       {" /dependencies/a/0 P", " /dependencies/a/1 F", " /dependencies/a F", " /dependencies F"}},
      {R"({"dependencies": {"a": ["b", "c"]}})", R"({"b": 2})", {" /dependencies N"}},
      {R"({"dependencies": {"a": ["b"]}})", "{}", {" /dependencies N"}},
      {R"({"dependencies": {"a": []}})", R"({"a": 1})", {" /dependencies/a P", " /dependencies P"}},
      // A schema is applied to the whole object, then reported itself.
      {R"({"dependencies": {"a": {"required": ["b"]}}})", R"({"a": 1})",
       {" /dependencies/a/required/0 F", " /dependencies/a/required F", " /dependencies/a F", " /dependencies F"}},
      {R"({"dependencies": {"a": false}})", R"({"a": 1})", {" /dependencies/a F", " /dependencies/a F", " /dependencies F"}},
      {R"({"dependencies": {"a": true}})", R"({"a": 1})", {" /dependencies/a P", " /dependencies P"}},
      // Several dependencies in name order; only the applying ones report.
      {R"({"dependencies": {"b": {"minProperties": 3}, "a": ["x"], "c": ["a"]}})", R"({"a": 1, "b": 2, "x": 3})",
       {" /dependencies/a/0 P", " /dependencies/a P", " /dependencies/b/minProperties P", " /dependencies/b P",
        " /dependencies P"}},
      {R"({"dependencies": {"a/b": ["c"]}})", R"({"a/b": 1})",
       {" /dependencies/a~1b/0 F", " /dependencies/a~1b F", " /dependencies F"}},
      {R"({"dependencies": {"a": ["b"]}})", R"("a")", {" /dependencies N"}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(trace_events(compiled(row.schema, Draft::Draft7), row.instance), row.events)
        << row.schema << " with " << row.instance;
}

TEST(ValidatorDependencies, ErrorsAndApply) {
  Validator validator = compiled(R"({"dependencies": {"a": ["b", "c"], "d": {"maxProperties": 1}}})", Draft::Draft7);
  // The two names missing under "a" give an error each, and two members exceed the limit of 1
  // under "d": 2 + 1 = 3 errors, those of "a" first.
  ErrorList errors = validator.iter_errors(parse(R"({"a": 1, "d": 2})"));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(describe_error(*errors[0]).message, R"("b" is a required property)");
  // The error for a missing name points at the list, while its trace event points at the entry,
  // such as /dependencies/a/0.
  EXPECT_EQ(errors[0]->schema_path.text(), "/dependencies/a");
  EXPECT_EQ(describe_error(*errors[1]).message, R"("c" is a required property)");
  EXPECT_EQ(errors[2]->kind, ValidationErrorKind::MaxProperties);
  EXPECT_EQ(errors[2]->schema_path.text(), "/dependencies/d/maxProperties");
  EXPECT_EQ(errors[2]->instance_path.text(), "");

  // Here "a" is absent, so its list adds no unit, and the single member keeps within the limit of
  // "d".
  ApplyResult result = validator.apply(parse(R"({"d": 2})"));
  ASSERT_EQ(result.children.size(), 1u);
  ASSERT_EQ(result.children[0].children.size(), 1u);  // one unit per applying dependency
  EXPECT_EQ(result.children[0].children[0].keyword_location.text(), "/dependencies/d");
  EXPECT_TRUE(result.valid);

  auto failed = compile(R"({"dependencies": {"a": ["b", 1]}})", Draft::Draft7);
  ASSERT_FALSE(failed);
  EXPECT_EQ(describe_error(*failed.error()).message, R"(1 is not of type "string")");
  // A wrong entry is reported at the path of its list, without the entry's index 1.
  EXPECT_EQ(failed.error()->schema_path.text(), "/dependencies/a");
  failed = compile(R"({"dependencies": []})", Draft::Draft7);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error()->schema_path.text(), "/dependencies");
}

// A "properties" object of `count` members "p00", "p01", ... (of type
// integer) plus the given extra members.
std::string properties_schema(int count, std::string_view extra = "") {
  std::string schema = R"({"properties": {)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) schema += ", ";
    // The zero padding keeps name order equal to number order, so p02 sorts before p10; it covers
    // two digits, that is counts up to 100.
    schema += "\"p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + R"(": {"type": "integer"})";
  }
  if (!extra.empty()) schema += std::string(", ") + std::string(extra);
  return schema + "}}";
}

TEST(ValidatorPropertiesMap, ListAndMapFormsAgree) {
  // 14 members use the list form, 15 the hashed one: the same outcomes,
  // events, errors and annotations.
  const char* instances[] = {"{}", R"({"p01": 1, "zz": "x"})", R"({"p13": "x", "p00": 1.5, "a": 1})", "[]"};
  for (std::string_view extra : {"", R"("x/y": false)"}) {
    Validator list = compiled(properties_schema(14, extra)), map = compiled(properties_schema(15, extra));
    for (const char* text : instances) {
      Json instance = parse(text);
      Events list_events = trace_events(list, text), map_events = trace_events(map, text);
      // The map form reports p14 too; otherwise the same events.
      std::erase_if(map_events, [](const std::string& line) { return line.find("/properties/p14 ") != std::string::npos; });
      EXPECT_EQ(list_events, map_events) << text;
      ErrorList list_errors = list.iter_errors(instance), map_errors = map.iter_errors(instance);
      // The loop below indexes both lists, so the sizes must match first. The third instance has
      // two errors to find, as "x" and 1.5 are not integers.
      ASSERT_EQ(list_errors.size(), map_errors.size()) << text;
      for (std::size_t i = 0; i < list_errors.size(); ++i)
        EXPECT_EQ(list_errors[i]->instance_path.text(), map_errors[i]->instance_path.text());
      EXPECT_EQ(list.apply(instance).children[0].annotations, map.apply(instance).children[0].annotations) << text;
    }
  }
}

TEST(ValidatorPropertiesMap, Behaviour) {
  Validator validator = compiled(properties_schema(15, R"("x/y": false)"));
  // None of the declared names: NotApplicable everywhere, an empty annotation.
  Events events = trace_events(validator, R"({"other": 1})");
  // 16 declared names (p00 to p14 and x/y) plus the keyword make 17.
  ASSERT_EQ(events.size(), 17u);
  // Leaves out the last event, the keyword's own. A set of 16 from 16 lines shows that no line
  // repeats, without fixing their order.
  EXPECT_EQ(std::set<std::string>(events.begin(), events.end() - 1).size(), 16u);
  for (const std::string& line : events) EXPECT_TRUE(line.ends_with(" N")) << line;
  EXPECT_EQ(events.back(), " /properties N");
  EXPECT_EQ(validator.apply(parse(R"({"other": 1})")).children[0].annotations, parse("[]"));

  // Errors and the annotation in member-name order; "/" escaped in events.
  Json instance = parse(R"({"x/y": 1, "p10": "s", "p02": "t", "q": 3})");
  // The instance text has x/y first, yet its error comes last; q is not declared and gives none.
  ErrorList errors = validator.iter_errors(instance);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0]->instance_path.text(), "/p02");
  EXPECT_EQ(errors[1]->instance_path.text(), "/p10");
  EXPECT_EQ(errors[2]->instance_path.text(), "/x~1y");
  EXPECT_EQ(validator.validate(instance)->instance_path.text(), "/p02");
  // A failing keyword hands its names over as dropped annotations. They are plain names, so x/y is
  // not escaped here as it is in a path.
  EXPECT_EQ(validator.apply(instance).children[0].dropped_annotations, parse(R"(["p02", "p10", "x/y"])"));
  events = trace_events(validator, R"({"x/y": 1})");
  // The false schema reports at the member's instance path; the next check looks for the member's
  // own report, made at the root.
  EXPECT_NE(std::find(events.begin(), events.end(), "/x~1y /properties/x~1y F"), events.end());
  EXPECT_NE(std::find(events.begin(), events.end(), " /properties/x~1y F"), events.end());
  EXPECT_EQ(events.back(), " /properties F");
}

}  // namespace
}  // namespace varnitel

// "unevaluatedItems" and "unevaluatedProperties": which items and members
// the evaluation models count as evaluated (each keyword that evaluates them,
// in-place branches, references, cycles), the messages, trace and apply.
//
// The model rows look only at the unevaluated keyword's own outcome, so they
// hold whichever other keywords the validator checks.

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::expect_schema_errors;
using testing::parse;
using testing::Recorder;
using testing::trace_events;
using Events = std::vector<std::string>;

// The unevaluated keyword's own message for `instance`, or "" when it
// accepts it; checks that its trace outcome at the root agrees, and that
// trace and is_valid agree on the whole.
std::string unexpected(const Validator& validator, std::string_view instance_text, std::string_view keyword) {
  Json instance = parse(instance_text);
  std::string message;
  for (const ErrorPtr& error : validator.iter_errors(instance))
    if (error->schema_path == std::string("/") + std::string(keyword)) message = describe_error(*error).message;
  Recorder recorder;
  EXPECT_EQ(validator.trace(instance, recorder), validator.is_valid(instance)) << instance_text;
  std::string outcome = message.empty() ? " P" : " F";
  EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), " /" + std::string(keyword) + outcome),
            recorder.events.end())
      << instance_text << ": " << message;
  return message;
}

struct ModelRow {
  std::string_view schema;
  std::string_view instance;
  std::string_view message;  // "" when the keyword accepts
  Draft draft = Draft::Draft202012;
};

void check_model(const std::vector<ModelRow>& rows, std::string_view keyword) {
  for (const ModelRow& row : rows)
    EXPECT_EQ(unexpected(compiled(row.schema, row.draft), row.instance, keyword), row.message)
        << row.schema << " with " << row.instance;
}

std::string items_message(std::string_view listed, bool one) {
  return "Unevaluated items are not allowed (" + std::string(listed) + (one ? " was" : " were") + " unexpected)";
}
std::string properties_message(std::string_view listed, bool one) {
  return "Unevaluated properties are not allowed (" + std::string(listed) + (one ? " was" : " were") +
         " unexpected)";
}

TEST(ValidatorUnevaluated, ItemsModel) {
  std::string two = items_message("'2'", true);
  std::string three = items_message("'3'", true);
  check_model({
      {R"({"prefixItems": [{}], "unevaluatedItems": false})", "[1]", ""},
      {R"({"prefixItems": [{}], "unevaluatedItems": false})", "[1, 2]", two},
      {R"({"prefixItems": [{}], "unevaluatedItems": false})", R"([1, {"a": [2]}, "x"])",
       items_message(R"('{"a":[2]}', '"x"')", false)},
      {R"({"items": {"type": "string"}, "unevaluatedItems": false})", "[1, 2]", ""},
      {R"({"items": [{}, {}], "unevaluatedItems": false})", "[1, 2, 3, 4]", items_message("'3', '4'", false),
       Draft::Draft201909},
      {R"({"items": [{}, {}], "additionalItems": false, "unevaluatedItems": false})", "[1, 2, 3, 4]", "",
       Draft::Draft201909},
      {R"({"contains": {"type": "string"}, "unevaluatedItems": false})", R"(["a", 1])",
       items_message("'1'", true)},
      // In-place branches count only when valid.
      {R"({"allOf": [{"prefixItems": [{}, {}]}, {"type": "integer"}], "unevaluatedItems": false})", "[1, 2, 3]",
       three},
      {R"({"anyOf": [{"prefixItems": [{"type": "string"}]}, {"prefixItems": [{}, {}]}], "unevaluatedItems": false})",
       "[1, 2]", ""},
      {R"({"anyOf": [{"prefixItems": [{"type": "string"}]}, {"prefixItems": [{}, {}]}], "unevaluatedItems": false})",
       "[1, 2, 3]", three},
      {R"({"oneOf": [{"prefixItems": [{}]}, {"contains": {}}], "unevaluatedItems": false})", "[1]",
       items_message("'1'", true)},
      {R"({"if": {"prefixItems": [{"const": 1}]}, "then": {"prefixItems": [{}, {}]},
           "else": {"prefixItems": [{}, {}, {}]}, "unevaluatedItems": false})",
       "[1, 2, 3]", three},
      {R"({"if": {"prefixItems": [{"const": 1}]}, "then": {"prefixItems": [{}, {}]},
           "else": {"prefixItems": [{}, {}, {}]}, "unevaluatedItems": false})",
       "[2, 3, 4]", ""},
      // A nested "unevaluatedItems" marks what its subschema accepts.
      {R"({"allOf": [{"unevaluatedItems": true}], "unevaluatedItems": false})", "[1, 2]", ""},
      {R"({"allOf": [true, {"prefixItems": [{}]}], "unevaluatedItems": false})", "[1, 2]", two},
      {R"({"$ref": "#/$defs/two", "$defs": {"two": {"prefixItems": [{}, {}]}}, "unevaluatedItems": false})",
       "[1, 2, 3]", three},
  }, "unevaluatedItems");
}

TEST(ValidatorUnevaluated, PropertyModel) {
  std::string b = properties_message("'b'", true);
  check_model({
      {R"({"properties": {"a": {}}, "unevaluatedProperties": false})", R"({"a": 1, "b": 2})", b},
      // A declared member counts even when its value fails.
      {R"({"properties": {"a": {"type": "string"}}, "unevaluatedProperties": false})", R"({"a": 1})", ""},
      // Patterns match anywhere in the name; literal and engine patterns.
      {R"({"patternProperties": {"^x-": {}}, "unevaluatedProperties": false})", R"({"x-id": 1, "id": 2})",
       properties_message("'id'", true)},
      {R"({"patternProperties": {"id": {}}, "unevaluatedProperties": false})", R"({"user-id": 1})", ""},
      {R"({"patternProperties": {"^[a-z]+\\d$": {}}, "unevaluatedProperties": false})", R"({"ab1": 1, "b": 2})", b},
      {R"({"additionalProperties": {"type": "string"}, "unevaluatedProperties": false})", R"({"a": 1})", ""},
      {R"({"allOf": [{"properties": {"a": {}}, "required": ["z"]}], "unevaluatedProperties": false})",
       R"({"a": 1})", properties_message("'a'", true)},
      {R"({"anyOf": [{"properties": {"a": {}}, "required": ["a"]}, {"properties": {"b": {}}, "required": ["b"]}],
           "unevaluatedProperties": false})",
       R"({"a": 1, "b": 2})", ""},
      {R"({"oneOf": [{"properties": {"a": {}}}, {"properties": {"b": {}}}], "unevaluatedProperties": false})",
       R"({"a": 1})", properties_message("'a'", true)},
      {R"({"if": {"properties": {"kind": {"const": "x"}}}, "then": {"properties": {"x": {}}},
           "else": {"properties": {"y": {}}}, "unevaluatedProperties": false})",
       R"({"kind": "x", "x": 1})", ""},
      {R"({"if": {"properties": {"kind": {"const": "x"}}}, "then": {"properties": {"x": {}}},
           "else": {"properties": {"y": {}}}, "unevaluatedProperties": false})",
       R"({"kind": "z", "y": 1})", properties_message("'kind'", true)},
      {R"({"dependentSchemas": {"a": {"properties": {"b": {}}}}, "properties": {"a": {}},
           "unevaluatedProperties": false})",
       R"({"a": 1, "b": 2})", ""},
      {R"({"dependentSchemas": {"a": {"properties": {"b": {}}}}, "properties": {"a": {}},
           "unevaluatedProperties": false})",
       R"({"b": 2})", b},
      // A reference target counts whether or not the object passes it, and
      // its own "unevaluatedProperties" marks what its subschema accepts.
      {R"({"$ref": "#/$defs/s", "$defs": {"s": {"unevaluatedProperties": {"type": "string"}}},
           "unevaluatedProperties": false})",
       R"({"a": "x", "b": 1})", b},
      {R"({"properties": {"a": {}}, "unevaluatedProperties": false})", R"({"a'b": 1, "c": 2})",
       properties_message("'a'b', 'c'", false)},
  }, "unevaluatedProperties");
}

TEST(ValidatorUnevaluated, ApplicatorVocabularyOff) {
  // A meta-schema without the applicator vocabulary: the record counts no
  // applicator keyword; a reference still counts, and a target in a
  // resource of the standard meta-schema counts its own.
  Json meta = parse(R"({"$id": "http://example.com/meta", "$schema": "https://json-schema.org/draft/2020-12/schema",
      "$vocabulary": {"https://json-schema.org/draft/2020-12/vocab/core": true,
                      "https://json-schema.org/draft/2020-12/vocab/unevaluated": true}})");
  Json schema = parse(R"({"$id": "http://example.com/s", "$schema": "http://example.com/meta",
      "properties": {"a": {}}, "$ref": "b", "$defs": {"b": {"$id": "b", "$schema": "https://json-schema.org/draft/2020-12/schema",
      "properties": {"b": {}}}},
      "unevaluatedProperties": false})");
  RegistryInput input;
  input.add(*parse_uri("http://example.com/meta"), ResourceInput::resource_ref(meta, Draft::Draft202012));
  input.add(*parse_uri("http://example.com/s"), ResourceInput::resource_ref(schema, Draft::Unknown));
  auto registry = build_registry(std::move(input));
  ASSERT_TRUE(registry);
  ValidatorOptions options;
  auto validator = build_validator(options, schema, Draft::Unknown, schema, Draft::Unknown, *registry);
  ASSERT_TRUE(validator) << describe_error(*validator.error()).message;
  EXPECT_EQ(unexpected(*validator, R"({"a": 1, "b": 2})", "unevaluatedProperties"),
            properties_message("'a'", true));
}

TEST(ValidatorUnevaluated, CyclesEnd) {
  check_model({
      // A reference back to the schema whose record is being built.
      {R"({"allOf": [{"$ref": "#"}], "properties": {"a": {}}, "unevaluatedProperties": false})", R"({"a": 1})", ""},
      {R"({"allOf": [{"$ref": "#"}], "properties": {"a": {}}, "unevaluatedProperties": false})", R"({"b": 1})",
       properties_message("'b'", true)},
      {R"({"$id": "http://example.com/root", "$dynamicAnchor": "node", "properties": {"a": {}},
           "anyOf": [{"$dynamicRef": "#node"}], "unevaluatedProperties": false})",
       R"({"a": 1, "b": 2})", properties_message("'b'", true)},
      {R"({"$ref": "#/$defs/a", "$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}},
           "unevaluatedProperties": false})",
       R"({"b": 1})", properties_message("'b'", true)},
      // Recursion through members: each level has its own object.
      {R"({"properties": {"v": {}, "next": {"$ref": "#"}}, "unevaluatedProperties": false})",
       R"({"v": 1, "next": {"v": 2, "next": {"v": 3}}})", ""},
  }, "unevaluatedProperties");
  EXPECT_FALSE(compiled(R"({"properties": {"v": {}, "next": {"$ref": "#"}}, "unevaluatedProperties": false})")
                   .is_valid(parse(R"({"v": 1, "next": {"v": 2, "next": {"x": 3}}})")));
  check_model({
      {R"({"prefixItems": [{}], "allOf": [{"$ref": "#"}], "unevaluatedItems": false})", "[1]", ""},
      {R"({"prefixItems": [{}], "allOf": [{"$ref": "#"}], "unevaluatedItems": false})", "[1, 2]",
       items_message("'2'", true)},
      {R"({"$schema": "https://json-schema.org/draft/2019-09/schema", "$recursiveAnchor": true,
           "items": [{}], "anyOf": [{"$recursiveRef": "#"}], "unevaluatedItems": false})",
       "[1, 2]", items_message("'2'", true), Draft::Draft201909},
  }, "unevaluatedItems");
}

TEST(ValidatorUnevaluated, ReferencesResolveFromTheirOwnBase) {
  // "u" read against the target's base is nested/u (two items); against the
  // referring schema's base it would be the other "u" (one item).
  constexpr std::string_view kDefs = R"("$defs": {
      "t": {"$id": "http://example.com/nested/t", "$ref": "u"},
      "u": {"$id": "http://example.com/nested/u", "prefixItems": [{}, {}],
            "properties": {"a": {}, "b": {}}},
      "wrong": {"$id": "http://example.com/u", "prefixItems": [{}], "properties": {"a": {}}}})";
  for (std::string_view reach : {R"("$ref": "nested/t")", R"("allOf": [{"$id": "nested/x", "$ref": "u"}])"}) {
    std::string items = R"({"$id": "http://example.com/root", )" + std::string(reach) + ", " + std::string(kDefs) +
                        R"(, "unevaluatedItems": false})";
    EXPECT_EQ(unexpected(compiled(items), "[1, 2]", "unevaluatedItems"), "") << reach;
    EXPECT_EQ(unexpected(compiled(items), "[1, 2, 3]", "unevaluatedItems"), items_message("'3'", true)) << reach;
    std::string properties = R"({"$id": "http://example.com/root", )" + std::string(reach) + ", " +
                             std::string(kDefs) + R"(, "unevaluatedProperties": false})";
    EXPECT_EQ(unexpected(compiled(properties), R"({"a": 1, "b": 2})", "unevaluatedProperties"), "") << reach;
  }
}

TEST(ValidatorUnevaluated, Trace) {
  Validator items = compiled(R"({"prefixItems": [{"type": "integer"}], "unevaluatedItems": false})");
  EXPECT_EQ(trace_events(items, "[1]"),
            (Events{"/0 /prefixItems/0/type P", " /prefixItems/0 P", " /prefixItems P", " /unevaluatedItems P"}));
  EXPECT_EQ(trace_events(items, "[1, 2]"),
            (Events{"/0 /prefixItems/0/type P", " /prefixItems/0 P", " /prefixItems P", "/1 /unevaluatedItems F",
                    " /unevaluatedItems F"}));
  EXPECT_EQ(trace_events(items, "[]"), (Events{" /prefixItems P", " /unevaluatedItems P"}));
  EXPECT_EQ(trace_events(items, "{}"), (Events{" /prefixItems N", " /unevaluatedItems N"}));
  EXPECT_EQ(trace_events(compiled(R"({"unevaluatedItems": {"type": "string"}})"), R"(["a", 1])"),
            (Events{"/0 /unevaluatedItems/type P", "/1 /unevaluatedItems/type F", " /unevaluatedItems F"}));

  Validator properties = compiled(R"({"properties": {"a": {}}, "unevaluatedProperties": false})");
  EXPECT_EQ(trace_events(properties, R"({"a": 1, "b": 2, "c": 3})"),
            (Events{" /properties/a P", " /properties P", "/b /unevaluatedProperties F", "/c /unevaluatedProperties F",
                    " /unevaluatedProperties F"}));
  EXPECT_EQ(trace_events(properties, "{}"), (Events{" /properties/a N", " /properties N", " /unevaluatedProperties P"}));
  EXPECT_EQ(trace_events(properties, R"("x")"), (Events{" /properties N", " /unevaluatedProperties N"}));
  EXPECT_EQ(trace_events(compiled(R"({"unevaluatedProperties": {"type": "string"}})"), R"({"a": "x", "b": 1})"),
            (Events{"/a /unevaluatedProperties/type P", "/b /unevaluatedProperties/type F",
                    " /unevaluatedProperties F"}));
  for (std::string_view inert : {R"({"unevaluatedItems": true})", R"({"unevaluatedProperties": true})"})
    EXPECT_TRUE(compiled(inert).root().entries().empty()) << inert;
}

// A schema object whose "patternProperties" lost names its caller refused
// (the member `kRefusedPatternsMember`, "\u0000refused patternProperties"
// below as "R", listing no subschema): any member might be one a refused
// pattern matches, so none is additional or unevaluated for sure.
// "additionalProperties" beside it builds nothing (the mark's own validator
// leaves undecided a member it would fail); a member only perhaps evaluated
// that "unevaluatedProperties" would fail leaves its outcome N unless
// another member fails. Where such an object does not apply, nothing
// changes.
TEST(ValidatorUnevaluated, MembersARefusedPatternMightMatch) {
  struct Row {
    const char* schema;
    const char* instance;
    const char* outcome;  // the root event of the keyword the row ends with; "" for none
    bool valid;
  };
  const Row rows[] = {
      {R"({R, "patternProperties": {"^x": {"type": "string"}}, "additionalProperties": false})", R"({"ab": 1})", "",
       true},
      {R"({R, "patternProperties": {"^x": {"type": "string"}}, "additionalProperties": false})", R"({"x": 1})", "",
       false},
      {R"({R, "additionalProperties": {"type": "string"}, "unevaluatedProperties": false})", R"({"ab": 1})", "P",
       true},
      {R"({R, "unevaluatedProperties": false})", R"({"ab": 1})", "N", true},
      {R"({R, "unevaluatedProperties": false})", "{}", "P", true},
      // Beside a branch, a reference, and a member certainly evaluated.
      {R"({"allOf": [{R}], "unevaluatedProperties": false})", R"({"ab": 1})", "N", true},
      {R"({"$ref": "#/$defs/d", "$defs": {"d": {R}}, "unevaluatedProperties": false})", R"({"ab": 1})", "N", true},
      {R"({"allOf": [{R, "patternProperties": {"^x": {}}}], "unevaluatedProperties": false})", R"({"x": 1})", "P",
       true},
      {R"({"allOf": [{R}], "properties": {"a": {}}, "unevaluatedProperties": false})", R"({"a": 1, "b": 1})", "N",
       true},
      {R"({"allOf": [{R}], "unevaluatedProperties": {"type": "integer"}})", R"({"b": "s"})", "N", true},
      // A failing member outside stays a failure; a branch that does not
      // apply leaves the members unevaluated.
      {R"({"allOf": [{"properties": {"a": false}}, {R}], "unevaluatedProperties": false})", R"({"a": 1})", "N",
       false},
      {R"({"anyOf": [{R, "required": ["k"]}, true], "unevaluatedProperties": false})", R"({"a": 1})", "F", false},
  };
  for (const Row& row : rows) {
    std::string schema = row.schema;
    schema.replace(schema.find('R'), 1, R"("\u0000refused patternProperties": true)");
    std::string keyword = schema.ends_with(R"("additionalProperties": false})") ? "/additionalProperties"
                                                                              : "/unevaluatedProperties";
    Validator validator = compiled(schema);
    Events own;
    for (const std::string& event : trace_events(validator, row.instance))
      if (event.starts_with(" " + keyword + " ")) own.push_back(event.substr(keyword.size() + 2));
    EXPECT_EQ(own, *row.outcome ? Events{row.outcome} : Events{}) << schema << " with " << row.instance;
    EXPECT_EQ(validator.is_valid(parse(row.instance)), row.valid) << schema << " with " << row.instance;
  }
}

TEST(ValidatorUnevaluated, ApplyAndErrors) {
  ApplyResult items = compiled(R"({"prefixItems": [{}], "unevaluatedItems": {"type": "integer"}})")
                          .apply(parse(R"([1, "a"])"));
  ASSERT_FALSE(items.valid);
  const OutputUnit& items_unit = items.children.back();
  EXPECT_EQ(items_unit.errors.size(), 1u);
  ASSERT_EQ(items_unit.children.size(), 1u);
  EXPECT_EQ(items_unit.children[0].instance_location.text(), "/1");

  ApplyResult members = compiled(R"({"properties": {"a": {}}, "unevaluatedProperties": {"type": "integer"}})")
                            .apply(parse(R"({"a": 1, "b": "x"})"));
  ASSERT_FALSE(members.valid);
  const OutputUnit& members_unit = members.children.back();
  EXPECT_EQ(members_unit.errors,
            (std::vector<ErrorDescription>{{"unevaluatedProperties", properties_message("'b'", true)}}));
  ASSERT_EQ(members_unit.children.size(), 1u);
  EXPECT_EQ(members_unit.children[0].instance_location.text(), "/b");

  ErrorPtr error = compiled(R"({"properties": {"o": {"unevaluatedProperties": false}}})")
                       .validate(parse(R"({"o": {"x": 1}})"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, ValidationErrorKind::UnevaluatedProperties);
  EXPECT_EQ(error->instance_path.text(), "/o");
  EXPECT_EQ(error->schema_path.text(), "/properties/o/unevaluatedProperties");

  expect_schema_errors({
      {R"({"unevaluatedItems": 5})", R"(5 is not of types "boolean", "object")", "/unevaluatedItems"},
      {R"({"allOf": [{"unevaluatedProperties": []}]})", R"([] is not of types "boolean", "object")",
       "/allOf/0/unevaluatedProperties"},
  });
}

}  // namespace
}  // namespace varnitel

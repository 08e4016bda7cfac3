// "additionalProperties" with its siblings: which keyword builds what, the
// compile errors of every combination with their schema paths, the errors
// of each form in their order, apply output, the one trace walk, the list
// and map forms agreeing, and patterns that cannot decide a name failing
// the keyword.

#include <gtest/gtest.h>

#include "json/writer.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::parse;
using testing::trace_events;
using Lines = std::vector<std::string>;

// "instance-path schema-path message" per error.
Lines error_lines(const ErrorList& errors) {
  Lines lines;
  // An error at the root has empty path text, so its line starts with a space, as in "
  // /additionalProperties False schema does not allow 2". The pointers are dereferenced unchecked,
  // so a caller that builds the list itself must rule out a null entry first.
  for (const ErrorPtr& error : errors)
    lines.push_back(std::string(error->instance_path.text()) + " " + std::string(error->schema_path.text()) + " " +
                    describe_error(*error).message);
  return lines;
}

// The schema paths of the root's entries, in the order the validator holds them. Callers compare
// whole vectors, so they pin the order of the keywords as well as which were built. A keyword
// missing from the result has no entry of its own: either another keyword does its work or nothing
// does.
Lines entry_locations(const Validator& validator) {
  Lines locations;
  for (const ValidatorEntry& entry : validator.root().entries())
    locations.emplace_back(entry.keyword_location.text());
  return locations;
}

// Each schema here must be refused at compile time, and the row fixes the message and the place of
// the one error returned. Where a schema holds several faults, the row therefore also fixes which
// of them is met first.
TEST(ValidatorAdditionalProperties, CompileErrorsOfEveryCombination) {
  struct Row {
    std::string_view schema;
    std::string_view message;
    std::string_view schema_path;
  };
  // Rows with two faults use the distinct values 5 and 6, so the message tells which was compiled
  // first. With "additionalProperties": {"type": 5} and a property of {"type": 6}, the error names
  // 6; adding an empty "patternProperties" to the same schema turns it into 5. In the schema paths
  // "" is the schema object itself, and a "/" inside a name is written "~1", so the property "a/b"
  // gives "/properties/a~1b/type".
  const Row rows[] = {
      // "patternProperties" not an object, whatever the keyword's value.
      {R"({"additionalProperties": true, "patternProperties": 5})", R"(5 is not of type "object")",
       "/patternProperties"},
      {R"({"additionalProperties": false, "patternProperties": []})", R"([] is not of type "object")",
       "/patternProperties"},
      {R"({"additionalProperties": {}, "patternProperties": null, "properties": 5})",
       R"(null is not of type "object")", "/patternProperties"},
      // "properties" not an object: at the schema object, or at
      // "properties" when patterns are present.
      {R"({"additionalProperties": false, "properties": 5})", "Unexpected type", ""},
      {R"({"additionalProperties": false, "properties": 5, "required": ["a"]})", "Unexpected type", ""},
      {R"({"additionalProperties": {}, "properties": "a"})", "Unexpected type", ""},
      {R"({"additionalProperties": false, "properties": 5, "patternProperties": {}})", "Unexpected type",
       "/properties"},
      {R"({"additionalProperties": {}, "properties": 5, "patternProperties": {}})", "Unexpected type", "/properties"},
      {R"({"properties": {"o": {"additionalProperties": false, "properties": []}}})", "Unexpected type",
       "/properties/o"},
      // With true the keyword builds nothing and "properties" reports.
      {R"({"additionalProperties": true, "properties": 5})", R"(5 is not of type "object")", "/properties"},
      // A refused pattern is reported by this keyword, at
      // "patternProperties", even when its value is true.
      {R"({"additionalProperties": true, "patternProperties": {"(": {}}})", R"("(" is not a "regex")",
       "/patternProperties"},
      {R"({"additionalProperties": false, "patternProperties": {"^a": {}, "[": {}}})", R"("[" is not a "regex")",
       "/patternProperties"},
      // Values other than booleans take the subschema branch and fail there.
      {R"({"additionalProperties": null})", R"(null is not of types "boolean", "object")", "/additionalProperties"},
      {R"({"additionalProperties": 5, "properties": {"a": {}}})", R"(5 is not of types "boolean", "object")",
       "/additionalProperties"},
      // Compile order: patterns, then the subschema, then the table beside
      // patterns; the table before the subschema without them.
      {R"({"additionalProperties": {"type": 5}, "patternProperties": {"x": {"type": 6}}})",
       R"(6 is not of types "string", "array")", "/patternProperties/x/type"},
      {R"({"additionalProperties": {"type": 5}, "properties": {"a": {"type": 6}}, "patternProperties": {}})",
       R"(5 is not of types "string", "array")", "/additionalProperties/type"},
      {R"({"additionalProperties": {"type": 5}, "properties": {"a": {"type": 6}}})",
       R"(6 is not of types "string", "array")", "/properties/a/type"},
      {R"({"additionalProperties": false, "properties": {"a/b": {"type": 6}}})",
       R"(6 is not of types "string", "array")", "/properties/a~1b/type"},
  };
  for (const Row& row : rows) {
    auto result = compile(row.schema);
    // The checks below dereference the error, which is there only when compiling failed, so a
    // schema that compiles has to end the test here.
    ASSERT_FALSE(result) << row.schema;
    EXPECT_EQ(describe_error(*result.error()).message, row.message) << row.schema;
    EXPECT_EQ(result.error()->schema_path.text(), row.schema_path) << row.schema;
    // No instance is involved while compiling, so the instance path stays empty even where the
    // schema path is deep.
    EXPECT_EQ(result.error()->instance_path.text(), "") << row.schema;
  }
}

// Looks at the entries built for the root to see which keyword took over the work of its siblings.
// In the first row "properties" and the single required name have no entry, so
// "additionalProperties" must check both; a second required name is enough to give "required" its
// own entry again.
TEST(ValidatorAdditionalProperties, WhoChecksWhat) {
  struct Row {
    std::string_view schema;
    Lines keywords;
  };
  // The rows vary one condition at a time around the folding case: the value false, "properties"
  // present, no "patternProperties", and exactly one required name. Changing the value to {},
  // adding patterns or adding a name each brings "/required" back. Where it is listed it stands
  // before "/additionalProperties", and the comparison depends on that order.
  const Row rows[] = {
      {R"({"additionalProperties": false, "properties": {"a": {}}, "required": ["a"]})", {"/additionalProperties"}},
      {R"({"additionalProperties": false, "properties": {"a": {}}, "required": ["a", "b"]})",
       {"/required", "/additionalProperties"}},
      {R"({"additionalProperties": {}, "properties": {"a": {}}, "required": ["a"]})",
       {"/required", "/additionalProperties"}},
      // With patterns the name is never folded.
      {R"({"additionalProperties": false, "properties": {}, "patternProperties": {}, "required": ["a"]})",
       {"/required", "/additionalProperties"}},
      {R"({"additionalProperties": false, "patternProperties": {"^a": {}}})", {"/additionalProperties"}},
      {R"({"additionalProperties": true, "properties": {"a": {}}, "patternProperties": {"^a": {}}})",
       {"/properties", "/patternProperties"}},
      // Two names fold into a small "properties" only when nothing stands in
      // for it.
      {R"({"properties": {"a": {}}, "required": ["a", "b"]})", {"/properties"}},
      {R"({"additionalProperties": {}, "properties": {"a": {}}, "required": ["a", "b"]})",
       {"/required", "/additionalProperties"}},
  };
  for (const Row& row : rows) EXPECT_EQ(entry_locations(compiled(row.schema)), row.keywords) << row.schema;

  // A single name that is not a string is checked, and rejected, by
  // "required" itself.
  auto number = compile(R"({"additionalProperties": false, "properties": {"a": {}}, "required": [5]})");
  // This schema has the shape that folds in the first row above, except that its one name is the
  // number 5. Folding on the count alone would lose the type error, so the path checked next has
  // to be that of "required".
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error()->schema_path.text(), "/required");
  EXPECT_EQ(describe_error(*number.error()).message, R"(5 is not of type "string")");
}

// A custom keyword that accepts any instance. Both methods have to give the same answer, a null
// error and true, so that whichever one the validator calls, a failure seen in the test comes from
// a sibling keyword.
class Accepting final : public CustomKeyword {
 public:
  ErrorPtr validate(const Json&, const LazyLocation&) const override { return nullptr; }
  bool is_valid(const Json&) const override { return true; }
};

class AcceptingFactory final : public CustomKeywordFactory {
 public:
  // The keyword's value is ignored, so the false written under "additionalProperties" forbids
  // nothing once this factory stands in for the built-in keyword.
  std::expected<std::unique_ptr<CustomKeyword>, ErrorPtr> create(const Json&, const Json&, const Location&,
                                                                 std::string_view) const override {
    return std::make_unique<Accepting>();
  }
};

TEST(ValidatorAdditionalProperties, NoFoldIntoAKeywordThatIsNotBuiltHere) {
  // Taken by its text alone this schema meets the conditions for folding "required" and
  // "properties" into "additionalProperties". Both halves of the test replace or remove that
  // keyword while leaving the text alike in this respect; if the siblings still relied on it, the
  // missing name "a" would go unnoticed.
  const char* schema = R"({"additionalProperties": false, "properties": {"a": {"type": "string"}}, "required": ["a"]})";
  // A custom "additionalProperties": its siblings check themselves.
  ValidatorOptions options;
  options.keywords.emplace("additionalProperties", std::make_shared<AcceptingFactory>());
  auto custom = compile(schema, Draft::Draft202012, options);
  ASSERT_TRUE(custom);
  // All three keywords keep an entry. The instances that follow test them in turn: {} fails by
  // "required", {"a": 1} fails by the type under "properties", and the extra member "b" passes
  // because the custom keyword has replaced the false.
  EXPECT_EQ(entry_locations(*custom), (Lines{"/required", "/properties", "/additionalProperties"}));
  EXPECT_FALSE(custom->is_valid(parse("{}")));
  EXPECT_FALSE(custom->is_valid(parse(R"({"a": 1})")));
  EXPECT_TRUE(custom->is_valid(parse(R"({"a": "x", "b": 1})")));

  // A meta-schema without the applicator vocabulary: "additionalProperties"
  // is not compiled, so "required" keeps its name.
  const char* meta = R"({"$schema": "https://json-schema.org/draft/2020-12/schema",
      "$id": "http://example.com/validation-only",
      "$vocabulary": {"https://json-schema.org/draft/2020-12/vocab/core": true,
                      "https://json-schema.org/draft/2020-12/vocab/validation": true}})";
  const char* user = R"({"$schema": "http://example.com/validation-only", "additionalProperties": false,
      "properties": {"a": {}}, "required": ["a"]})";
  // The registry holds both documents: the user schema and the meta-schema that its "$schema"
  // names. The key of the meta-schema has to equal that "$schema" text, since its "$vocabulary" is
  // what decides here which keywords are compiled.
  RegistryInput input;
  input.draft = Draft::Draft202012;
  input.add(*parse_uri("http://example.com/validation-only"), ResourceInput::resource(parse(meta), Draft::Draft202012));
  input.add(*parse_uri("http://example.com/user"), ResourceInput::resource(parse(user), Draft::Draft202012));
  // The input is moved into the registry and must not be used after this line.
  auto registry = build_registry(std::move(input));
  ASSERT_TRUE(registry);
  ValidatorOptions plain;
  // The same URI under which the user schema was added to the registry, so the validator's base
  // and the registered document agree.
  plain.base_uri = "http://example.com/user";
  auto validator = build_validator(plain, parse(user), Draft::Draft202012, parse(user), Draft::Draft202012, *registry);
  // The streamed text is evaluated only when the assertion fails, so the error is not read from a
  // validator that was built.
  ASSERT_TRUE(validator) << describe_error(*validator.error()).message;
  // "properties" is absent as well, because it belongs to the applicator vocabulary too. The extra
  // member "b" in the last check therefore passes in spite of the false, while {} still fails by
  // "required".
  EXPECT_EQ(entry_locations(*validator), (Lines{"/required"}));
  EXPECT_FALSE(validator->is_valid(parse("{}")));
  EXPECT_TRUE(validator->is_valid(parse(R"({"a": 1, "b": 2})")));
}

// Runs each instance through iter_errors, validate and is_valid, which must agree that it is
// invalid. The first two are compared as full lines, so paths, messages and order are all fixed; a
// change to the order in which members are visited shows up here.
TEST(ValidatorAdditionalProperties, ErrorsInWalkOrder) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    Lines errors;          // iter_errors
    // Kept apart from the list because it need not be the list's first line. For {"b": 1, "c": 2,
    // "a": 3} with only "c" declared, iter_errors gathers the unexpected names and puts them after
    // the error at /c, whereas validate stops at "a", the first member it meets, and names that
    // one alone.
    std::string validate;  // validate's one error
  };
  // Members are met in name order, not in the order of the instance text. That is why {"b": 1,
  // "a": 2} under a plain false reports the value 2, which belongs to "a", and why unexpected
  // names are listed as 'a', 'b' although "b" was written first.
  const Row rows[] = {
      // false alone: the first member's value, at the object's path.
      {R"({"additionalProperties": false})", R"({"b": 1, "a": 2})",
       {" /additionalProperties False schema does not allow 2"}, " /additionalProperties False schema does not allow 2"},
      {R"({"additionalProperties": {"type": "string"}})", R"({"a": "x", "b": 1, "c": 2})",
       {R"(/b /additionalProperties/type 1 is not of type "string")",
        R"(/c /additionalProperties/type 2 is not of type "string")"},
       R"(/b /additionalProperties/type 1 is not of type "string")"},
      // Declared members meet their own subschema, in name order.
      {R"({"properties": {"a": {"type": "string"}}, "additionalProperties": {"type": "integer"}})",
       R"({"b": "y", "a": 1})",
       {R"(/a /properties/a/type 1 is not of type "string")",
        R"(/b /additionalProperties/type "y" is not of type "integer")"},
       R"(/a /properties/a/type 1 is not of type "string")"},
      // Unexpected names come last in iter_errors, one at a time in
      // validate.
      {R"({"additionalProperties": false, "properties": {"c": {"type": "string"}}})", R"({"b": 1, "c": 2, "a": 3})",
       {R"(/c /properties/c/type 2 is not of type "string")",
        " /additionalProperties Additional properties are not allowed ('a', 'b' were unexpected)"},
       " /additionalProperties Additional properties are not allowed ('a' was unexpected)"},
      {R"({"additionalProperties": false, "properties": {"b": {"type": "string"}}, "required": ["r"]})",
       R"({"a": 1, "b": 2})",
       {R"(/b /properties/b/type 2 is not of type "string")",
        " /additionalProperties Additional properties are not allowed ('a' was unexpected)",
        R"( /required "r" is a required property)"},
       " /additionalProperties Additional properties are not allowed ('a' was unexpected)"},
      {R"({"additionalProperties": false, "properties": {"b": {}}, "required": ["r"]})", "{}",
       {R"( /required "r" is a required property)"}, R"( /required "r" is a required property)"},
      // A required name that is not declared is reported once, as unexpected.
      {R"({"additionalProperties": false, "properties": {"b": {}}, "required": ["r"]})", R"({"r": 1})",
       {" /additionalProperties Additional properties are not allowed ('r' was unexpected)"},
       " /additionalProperties Additional properties are not allowed ('r' was unexpected)"},
      {R"({"additionalProperties": false, "patternProperties": {"^b": {"type": "string"}}})", R"({"a": 1, "b": 2})",
       {R"(/b /patternProperties/^b/type 2 is not of type "string")",
        " /additionalProperties Additional properties are not allowed ('a' was unexpected)"},
       " /additionalProperties Additional properties are not allowed ('a' was unexpected)"},
      {R"({"additionalProperties": {"type": "integer"}, "patternProperties": {"^a": false, "b$": {"type": "string"}}})",
       R"({"ab": 1, "c": "x"})",
       {"/ab /patternProperties/^a False schema does not allow 1",
        R"(/ab /patternProperties/b$/type 1 is not of type "string")",
        R"(/c /additionalProperties/type "x" is not of type "integer")"},
       "/ab /patternProperties/^a False schema does not allow 1"},
      {R"({"properties": {"b": {"type": "string"}}, "patternProperties": {"^z": {}},
           "additionalProperties": {"type": "integer"}})",
       R"({"a": "x", "b": 1})",
       {R"(/a /additionalProperties/type "x" is not of type "integer")",
        R"(/b /properties/b/type 1 is not of type "string")"},
       R"(/a /additionalProperties/type "x" is not of type "integer")"},
      // A declared name that patterns match too: its property, then each
      // pattern in order.
      {R"({"additionalProperties": false, "properties": {"ab": {"type": "string"}},
           "patternProperties": {"^a": {"type": "null"}, "b$": {"type": "boolean"}}})",
       R"({"ab": 1, "x": 2})",
       {R"(/ab /properties/ab/type 1 is not of type "string")", R"(/ab /patternProperties/^a/type 1 is not of type "null")",
        R"(/ab /patternProperties/b$/type 1 is not of type "boolean")",
        " /additionalProperties Additional properties are not allowed ('x' was unexpected)"},
       R"(/ab /properties/ab/type 1 is not of type "string")"},
      // Names differ by bytes alone.
      {R"({"additionalProperties": false, "properties": {"a": {}}, "patternProperties": {"^b": {}}})",
       R"({"A": 1, "a": 2, "bc": 3})",
       {" /additionalProperties Additional properties are not allowed ('A' was unexpected)"},
       " /additionalProperties Additional properties are not allowed ('A' was unexpected)"},
  };
  for (const Row& row : rows) {
    Validator validator = compiled(row.schema);
    Json instance = parse(row.instance);
    EXPECT_EQ(error_lines(validator.iter_errors(instance)), row.errors) << row.schema << " with " << row.instance;
    // The single error goes into a list so that error_lines can format it. The assertion has to
    // stand between the two steps, because error_lines would dereference a null pointer if
    // validate had found nothing.
    ErrorList first;
    first.push_back(validator.validate(instance));
    ASSERT_TRUE(first.front()) << row.schema << " with " << row.instance;
    EXPECT_EQ(error_lines(first).front(), row.validate) << row.schema << " with " << row.instance;
    EXPECT_FALSE(validator.is_valid(instance)) << row.schema << " with " << row.instance;
  }
  // Nothing for instances that are not objects.
  for (const char* schema : {R"({"additionalProperties": false})",
                             R"({"additionalProperties": false, "properties": {}, "required": ["a"]})",
                             R"({"additionalProperties": {"type": "null"}, "patternProperties": {}})"}) {
    // An instance of another type passes whatever the keyword's form, even for the second schema,
    // whose required name no such instance could have.
    Validator validator = compiled(schema);
    for (const char* instance : {"null", "1", R"("a")", "[1]", "true"}) {
      EXPECT_TRUE(validator.iter_errors(parse(instance)).empty()) << schema << " with " << instance;
      ApplyResult applied = validator.apply(parse(instance));
      // One child unit means that the siblings have no unit of their own, also where "required"
      // was folded in. The size is asserted before the child is indexed, since reading an element
      // of an empty vector is undefined.
      ASSERT_EQ(applied.children.size(), 1u);
      EXPECT_TRUE(applied.children[0].valid);
      EXPECT_FALSE(applied.children[0].annotations) << schema << " with " << instance;
    }
  }
}

// The keyword's own output unit: validity, annotation, its own error
// keywords, and the keyword locations of its children.
std::string unit_summary(const Validator& validator, std::string_view instance) {
  ApplyResult applied = validator.apply(parse(instance));
  const OutputUnit* unit = nullptr;
  // The suffix test picks the keyword's unit among the root's direct children, and the last match
  // would win. The pointer refers into the result held above, which therefore has to live until
  // the function returns.
  for (const OutputUnit& child : applied.children)
    if (child.keyword_location.text().ends_with("/additionalProperties")) unit = &child;
  if (unit == nullptr) return "no unit";
  std::string out = unit->valid ? "valid" : "invalid";
  // An invalid unit keeps what it would have annotated in a separate field. Reading that field
  // lets a row check the collected names on failure too, as in "invalid ["a","b"]"; a dash marks a
  // unit with neither.
  const std::optional<Json>& annotation = unit->valid ? unit->annotations : unit->dropped_annotations;
  out += annotation ? " " + to_json(*annotation) : " -";
  // Only the unit's own errors are listed, each with a leading "!". Errors of a child stay out, so
  // a unit can be invalid with none: with "a" declared as false the summary is "invalid -
  // /properties/a".
  for (const ErrorDescription& error : unit->errors) out += " !" + error.keyword;
  // Only direct children are listed. A child's annotation follows its location without a space,
  // and a child's dropped annotations are not printed.
  for (const OutputUnit& child : unit->children)
    out += " " + std::string(child.keyword_location.text()) + (child.annotations ? to_json(*child.annotations) : "");
  return out;
}

TEST(ValidatorAdditionalProperties, ApplyOutput) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    std::string_view summary;
  };
  // Reading one row: with "a" declared, false for the rest and "r" required, {"a": 1, "z": 1}
  // gives "invalid - !additionalProperties !required /properties/a". The unexpected "z" and the
  // missing "r" are both errors of one unit because the required name was folded into it, and the
  // declared "a" supplies the only child. A location printed twice, as for {"b": 1, "a": "x"},
  // stands for two members that met the same subschema.
  const Row rows[] = {
      {R"({"additionalProperties": {}})", "{}", "valid []"},
      {R"({"additionalProperties": {"type": "string"}})", R"({"b": 1, "a": "x"})",
       R"(invalid ["a","b"] /additionalProperties /additionalProperties)"},
      {R"({"additionalProperties": false})", R"({"a": 1})", "invalid - !falseSchema"},
      // Additional names only when there are some.
      {R"({"properties": {"a": {}}, "additionalProperties": {}})", "{}", "valid -"},
      {R"({"properties": {"a": {}}, "additionalProperties": {}})", R"({"a": 1, "b": 2})",
       R"(valid ["b"] /properties/a /additionalProperties)"},
      // Both siblings: always the array.
      {R"({"properties": {"a": {}}, "patternProperties": {"^x": {}}, "additionalProperties": {}})", "{}", "valid []"},
      // Patterns without properties: a patternProperties unit listing the
      // matched names, once per pattern.
      {R"({"patternProperties": {"^x": {}, "y$": {}}, "additionalProperties": {}})", R"({"b": 1, "xy": 2})",
       R"(valid ["b"] /additionalProperties /patternProperties/^x /patternProperties/y$ /patternProperties["xy","xy"])"},
      {R"({"patternProperties": {"^x": {}}, "additionalProperties": false})", R"({"b": 1, "xy": 2})",
       R"(invalid - !additionalProperties /patternProperties/^x /patternProperties["xy"])"},
      {R"({"properties": {"a": {}}, "additionalProperties": false, "required": ["r"]})", R"({"a": 1, "z": 1})",
       "invalid - !additionalProperties !required /properties/a"},
      {R"({"properties": {"a": false}, "additionalProperties": false})", R"({"a": 1})", "invalid - /properties/a"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(unit_summary(compiled(row.schema), row.instance), row.summary) << row.schema << " with " << row.instance;
}

// Although one keyword may do the work of its siblings, the trace still has to report them one by
// one. A folded "required" gets its own event after that of "additionalProperties", except for an
// instance that is not an object, where a single event covers the group.
TEST(ValidatorAdditionalProperties, TraceWalk) {
  struct Row {
    std::string_view schema;
    std::string_view instance;
    // Each event is the instance path, the schema path and a letter, in the order reported. In
    // these rows P goes with a check that held, F with one that failed, and N with a keyword that
    // found nothing to apply to. On {} the value false gives P but the value {} gives N.
    Lines events;
  };
  const Row rows[] = {
      // Not an object: one event, for the keyword alone.
      {R"({"additionalProperties": false, "properties": {"a": {}}, "required": ["a"]})", "5",
       {" /additionalProperties N"}},
      // The empty object.
      {R"({"additionalProperties": false})", "{}", {" /additionalProperties P"}},
      {R"({"additionalProperties": {}})", "{}", {" /additionalProperties N"}},
      {R"({"additionalProperties": false, "properties": {"a": {}}})", "{}",
       {" /properties N", " /additionalProperties P"}},
      {R"({"additionalProperties": false, "properties": {"a": {}}, "required": ["a"]})", "{}",
       {" /properties N", " /additionalProperties P", " /required F"}},
      {R"({"additionalProperties": {}, "properties": {"a": {}}})", "{}",
       {" /properties N", " /additionalProperties N"}},
      {R"({"additionalProperties": {}, "patternProperties": {"^a": {}}})", "{}",
       {" /patternProperties N", " /additionalProperties N"}},
      // Member events carry the member's location; the keywords' come last.
      {R"({"additionalProperties": false, "properties": {"a": true}})", R"({"a": 1})",
       {"/a /properties/a P", " /properties P", " /additionalProperties P"}},
      {R"({"additionalProperties": false, "properties": {"a": false}})", R"({"a": 1})",
       {"/a /properties/a F", "/a /properties/a F", " /properties F", " /additionalProperties P"}},
      {R"({"additionalProperties": false, "properties": {"a": true}})", R"({"b": 1, "c": 2})",
       {" /properties N", " /additionalProperties F"}},
      {R"({"additionalProperties": false, "properties": {"a": true}, "patternProperties": {"^x": true}})",
       R"({"a": 1, "b": 2, "xy": 3})",
       {"/a /properties/a P", "/xy /patternProperties/^x P", " /properties P", " /patternProperties P",
        " /additionalProperties F"}},
      // A declared name the patterns match as well; an additional member's
      // subschema reports, the keyword once at the end.
      {R"({"additionalProperties": {"type": "integer"}, "properties": {"ab": {"type": "string"}},
           "patternProperties": {"^a": {"type": "string"}}})",
       R"({"ab": "x", "c": 1})",
       {"/ab /properties/ab/type P", "/ab /properties/ab P", "/ab /patternProperties/^a/type P",
        "/ab /patternProperties/^a P", "/c /additionalProperties/type P", " /properties P", " /patternProperties P",
        " /additionalProperties P"}},
      {R"({"additionalProperties": {"type": "integer"}})", R"({"a": 1, "b": "x", "c": 2})",
       {"/a /additionalProperties/type P", "/b /additionalProperties/type F", "/c /additionalProperties/type P",
        " /additionalProperties F"}},
      // All members declared or matched: nothing additional.
      {R"({"additionalProperties": {}, "patternProperties": {"^a": true, "b$": true}})", R"({"ab": 1})",
       {"/ab /patternProperties/^a P", "/ab /patternProperties/b$ P", " /patternProperties P",
        " /additionalProperties N"}},
      {R"({"additionalProperties": false, "properties": {"a": true}, "required": ["r"]})", R"({"r": 1})",
       {" /properties N", " /additionalProperties F", " /required P"}},
      // true: the siblings trace themselves.
      {R"({"additionalProperties": true, "properties": {"a": {}}})", R"({"a": 1, "b": 2})",
       {" /properties/a P", " /properties P"}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(trace_events(compiled(row.schema), row.instance), row.events) << row.schema << " with " << row.instance;
}

// Fourteen declared names are scanned, fifteen hashed: a fifteenth name
// that the instances lack changes nothing.
TEST(ValidatorAdditionalProperties, ListAndMapFormsAgree) {
  // Declares the names p0 to p<count-1>, each an integer, and appends `rest` as further members of
  // the schema. `rest` is bare member text without braces and must not be empty, because a comma
  // has already been written before it.
  auto with_properties = [](int count, std::string_view rest) {
    std::string schema = R"({"properties": {)";
    for (int i = 0; i < count; ++i)
      schema += (i ? ", " : "") + ("\"p" + std::to_string(i) + R"(": {"type": "integer"})");
    schema += "}, ";
    schema += rest;
    schema += "}";
    return schema;
  };
  const char* rests[] = {R"("additionalProperties": false)", R"("additionalProperties": false, "required": ["p3"])",
                         R"("additionalProperties": {"type": "string"})",
                         R"("additionalProperties": false, "patternProperties": {"^p1": {"type": "number"}, "x": {}})",
                         R"("additionalProperties": {"type": "string"}, "patternProperties": {"^p1": {"type": "string"}})"};
  // The names are chosen against the rests: "p13" is the last of fourteen, "p10" with 2.5 fails
  // its property but satisfies the number under "^p1", "xx" matches only the pattern "x", and "P1"
  // differs from "p1" by case. None may be "p14": with false, the schema of fourteen names would
  // reject it and the one of fifteen would accept it.
  const char* instances[] = {"{}", R"({"p1": 1, "p3": 2})", R"({"p0": "a", "p13": 1, "q": "s", "xx": 1})",
                             R"({"P1": 1, "p10": 2.5, "z": 3})", "[]"};
  for (const char* rest : rests) {
    Validator list = compiled(with_properties(14, rest));
    Validator map = compiled(with_properties(15, rest));
    for (const char* instance : instances) {
      Json value = parse(instance);
      // The two validators are compared with each other, not with fixed answers, through each kind
      // of output: verdict, errors in order, trace and output unit.
      EXPECT_EQ(list.is_valid(value), map.is_valid(value)) << rest << " with " << instance;
      EXPECT_EQ(error_lines(list.iter_errors(value)), error_lines(map.iter_errors(value))) << rest << " with " << instance;
      EXPECT_EQ(trace_events(list, instance), trace_events(map, instance)) << rest << " with " << instance;
      EXPECT_EQ(unit_summary(list, instance), unit_summary(map, instance)) << rest << " with " << instance;
    }
  }
}

// A name on which a pattern's engine gives up fails the keyword with the
// engine's error; no subschema is skipped and no member counts as
// additional on a guess.
TEST(ValidatorAdditionalProperties, UndecidedPatternsFailClosed) {
  ValidatorOptions options;
  // Low enough for the engine to give up at once on the name below. Left to finish, the match
  // would fail, since the name ends in "b" and the pattern allows nothing but a's; the rows are
  // about that answer not being assumed.
  options.patterns.backtrack_limit = 1000;
  const std::string name = std::string(24, 'a') + "b";  // 2^24 ways to split the a's
  // The nested repetition can split a run of a's in a number of ways that doubles with each
  // letter, and the final "b" makes every split fail at "$". The lookahead is a construct that
  // automaton-based engines commonly lack, and the error expected below comes from backtracking.
  // The text has no quote, backslash, "/" or "~", so it can be pasted into the JSON schemas and
  // paths unescaped.
  const std::string hostile = "^(?=a)(a+)+$";
  const std::string error = "/" + name + " /patternProperties/" + hostile +
                            " Error executing regex: Max limit for backtracking count exceeded";
  struct Row {
    std::string schema;
    Lines errors;
    Lines events;
  };
  // The subschema under the hostile pattern is false in three rows, yet the expected error is the
  // engine's and not "False schema does not allow 1": an undecided name fails before its subschema
  // counts. In the first row "additionalProperties" reports N, which shows that the member was not
  // passed on to it. In the last row the error carries the member's path while the trace events
  // stay at the object's.
  const Row rows[] = {
      // Would pass on a guess of "no match": the member would go to an
      // accepting subschema.
      {R"({"additionalProperties": {}, "patternProperties": {")" + hostile + R"(": false}})",
       {error},
       {"/" + name + " /patternProperties/" + hostile + " F", " /patternProperties F", " /additionalProperties N"}},
      // Would pass because another pattern matches.
      {R"({"additionalProperties": false, "patternProperties": {")" + hostile + R"(": false, "^a": true}})",
       {error},
       {"/" + name + " /patternProperties/" + hostile + " F", "/" + name + " /patternProperties/^a P",
        " /patternProperties F", " /additionalProperties P"}},
      // A declared name: undecided at compile time, matched again when
      // validated.
      {R"({"additionalProperties": false, "properties": {")" + name + R"(": true}, "patternProperties": {")" + hostile +
           R"(": false}})",
       {error},
       {"/" + name + " /properties/" + name + " P", "/" + name + " /patternProperties/" + hostile + " F",
        " /properties P", " /patternProperties F", " /additionalProperties P"}},
      // "patternProperties" alone: per pattern at the object's location.
      {R"({"patternProperties": {")" + hostile + R"(": true, "b$": true}})",
       {error},
       {" /patternProperties/" + hostile + " F", " /patternProperties/b$ P", " /patternProperties F"}},
  };
  Json instance = Json::object({JsonMember{Json::string(name), Json::number(1)}});
  for (const Row& row : rows) {
    // The options have to be passed for each schema, since they carry the backtracking limit on
    // which the expected error depends.
    auto validator = compile(row.schema, Draft::Draft202012, options);
    ASSERT_TRUE(validator) << row.schema;
    EXPECT_FALSE(validator->is_valid(instance)) << row.schema;
    EXPECT_EQ(error_lines(validator->iter_errors(instance)), row.errors) << row.schema;
    ErrorPtr first = validator->validate(instance);
    ASSERT_TRUE(first) << row.schema;
    EXPECT_EQ(first->kind, ValidationErrorKind::RegexEngine);
    // The error's instance is the member's name as a string, the text the pattern was tried on,
    // and not the member's value 1.
    EXPECT_EQ(first->instance, Json::string(name));
    // A new recorder for each row keeps the events of one schema out of the next comparison. It is
    // used directly here because the verdict returned by trace is checked along with the events.
    testing::Recorder recorder;
    EXPECT_FALSE(validator->trace(instance, recorder)) << row.schema;
    EXPECT_EQ(recorder.events, row.events) << row.schema;
    EXPECT_FALSE(validator->apply(instance).valid) << row.schema;
  }
}

}  // namespace
}  // namespace varnitel

// Compilation: schema errors with their locations, keyword gating by draft,
// annotations, custom keywords, subschema drafts, and bounded recursion.

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile;
using testing::compiled;
using testing::parse;
using testing::trace_events;

// Compiles small schemas and compares either the compile error or what the finished validator
// does: its verdicts, entry order, trace events, annotations and error paths. Each test builds its
// own validators and shares no state with the others. `compiled` hands over a validator directly,
// while the result of `compile` must be tested first, since it may hold an error instead. `Always`
// and `Factory` supply custom keywords whose outcome follows from the value in the schema, and
// they reach compilation through the `keywords` map of the options.
TEST(ValidatorCompile, SchemaErrors) {
  struct Row {
    std::string_view schema;
    Draft draft;
    std::string_view keyword;
    std::string_view message;
    std::string_view schema_path;
  };
  // An unknown type name on its own, bare or as the only array item, gives "Unexpected type" with
  // no keyword; beside other items it becomes an "enum" error. Items are judged in order, so
  // ["int", 5] reports "int" and not the 5.
  const Row rows[] = {
      {R"({"type": "strnig"})", Draft::Draft202012, "", "Unexpected type", "/type"},
      {R"({"type": ["strnig"]})", Draft::Draft202012, "", "Unexpected type", "/type"},
      {R"({"type": ["string", "strnig"]})", Draft::Draft202012, "enum",
       R"("strnig" is not one of "array", "boolean" or 5 other candidates)", "/type"},
      {R"({"type": ["int", 5]})", Draft::Draft7, "enum", R"("int" is not one of "array", "boolean" or 5 other candidates)",
       "/type"},
      {R"({"type": 5})", Draft::Draft202012, "type", R"(5 is not of types "string", "array")", "/type"},
      {R"({"type": ["null", 1]})", Draft::Draft4, "type", R"(1 is not of type "string")", "/type"},
      {R"({"required": "a"})", Draft::Draft202012, "type", R"("a" is not of type "array")", "/required"},
      {R"({"required": ["a", 1, true]})", Draft::Draft202012, "type", R"(1 is not of type "string")", "/required"},
      {R"({"properties": {"a": {}}, "required": ["a", 1]})", Draft::Draft202012, "type",
       R"(1 is not of type "string")", "/required"},
      {R"({"properties": []})", Draft::Draft202012, "type", R"([] is not of type "object")", "/properties"},
      {R"({"properties": {"a": {"type": 5}}})", Draft::Draft202012, "type", R"(5 is not of types "string", "array")",
       "/properties/a/type"},
      {R"({"allOf": [{}, {"not": 5}]})", Draft::Draft202012, "type", R"(5 is not of types "boolean", "object")",
       "/allOf/1/not"},
      {R"({"oneOf": {}})", Draft::Draft202012, "type", R"({} is not of type "array")", "/oneOf"},
      {R"({"anyOf": null})", Draft::Draft202012, "type", R"(null is not of type "array")", "/anyOf"},
      {R"({"enum": 1})", Draft::Draft202012, "type", R"(1 is not of type "array")", "/enum"},
      {"5", Draft::Draft202012, "type", R"(5 is not of types "boolean", "object")", ""},
      {R"({"$ref": 5})", Draft::Draft6, "type", R"(5 is not of type "string")", "/$ref"},
      {R"({"$dynamicRef": 5})", Draft::Draft202012, "type", R"(5 is not of type "string")", "/$dynamicRef"},
      {R"({"$ref": "#/nope"})", Draft::Draft202012, "$ref", "Pointer '/nope' does not exist", ""},
  };
  for (const Row& row : rows) {
    auto result = compile(row.schema, row.draft);
    // Must stop the test here, because the lines below dereference the error, which exists only
    // when compilation failed.
    ASSERT_FALSE(result) << row.schema;
    ErrorDescription description = describe_error(*result.error());
    EXPECT_EQ(description.keyword, row.keyword) << row.schema;
    EXPECT_EQ(description.message, row.message) << row.schema;
    // The path leads to the keyword whose value is bad, as in "/allOf/1/not", while the
    // unresolvable "$ref" is reported at the empty path of the schema that holds it.
    EXPECT_EQ(result.error()->schema_path.text(), row.schema_path) << row.schema;
    EXPECT_EQ(result.error()->instance_path.text(), "") << row.schema;
    EXPECT_FALSE(result.error()->absolute_keyword_location) << row.schema;
  }
}

TEST(ValidatorCompile, DraftsGateKeywords) {
  const char* schema = R"({"$ref": "#/definitions/s", "type": "integer", "definitions": {"s": {"type": "string"}}})";
  // Up to Draft 7 a "$ref" hides its siblings: they become annotations.
  Validator draft7 = compiled(schema, Draft::Draft7);
  // The sibling "type": "integer" would reject this string, so passing shows that only the
  // reference was evaluated.
  EXPECT_TRUE(draft7.is_valid(parse(R"("x")")));
  ApplyResult applied = draft7.apply(parse(R"("x")"));
  ASSERT_TRUE(applied.annotations);
  EXPECT_TRUE(applied.annotations->contains("type"));
  // From 2019-09 both compile, "type" (priority 1) first.
  Validator later = compiled(schema, Draft::Draft201909);
  // The failed "type" does not stop the trace. The target's events carry its own location under
  // "/definitions/s" instead of a path through "$ref".
  EXPECT_EQ(trace_events(later, R"("x")"),
            (std::vector<std::string>{" /type F", " /definitions/s/type P", " /$ref P", " /definitions/s P"}));

  // Known keywords without a validator are dropped; unknown ones kept.
  Validator draft4 = compiled(R"({"exclusiveMaximum": 3, "contentMediaType": "text/plain", "title": "t", "x-y": 1})",
                              Draft::Draft4);
  EXPECT_TRUE(draft4.root().entries().empty());
  ASSERT_TRUE(draft4.root().annotations());
  // Of the four members only "exclusiveMaximum" goes, which leaves "contentMediaType", "title" and
  // "x-y".
  EXPECT_EQ(draft4.root().annotations()->size(), 3u);
  EXPECT_FALSE(draft4.root().annotations()->contains("exclusiveMaximum"));
  // "const" is not a Draft 4 keyword.
  EXPECT_TRUE(compiled(R"({"const": 1})", Draft::Draft4).is_valid(parse("2")));
  EXPECT_FALSE(compiled(R"({"const": 1})", Draft::Draft6).is_valid(parse("2")));
}

TEST(ValidatorCompile, SubschemaDraftFromItsOwnSchemaMember) {
  Validator validator = compiled(
      R"({"allOf": [{"$schema": "http://json-schema.org/draft-04/schema#", "type": "integer"}, {"type": "integer"}]})");
  // The second branch has no "$schema" and follows the outer draft, where 1.0 counts as an
  // integer, so the rejection has to come from the first branch.
  EXPECT_FALSE(validator.is_valid(parse("1.0")));  // Draft 4 reads 1.0 as no integer
  EXPECT_TRUE(validator.is_valid(parse("1")));
}

// A custom keyword whose verdict is fixed at construction and does not depend on the instance.
// Validity and the advisory flag are separate: an advisory object can still report failure, and it
// is up to the validator to discount it.
class Always final : public CustomKeyword {
 public:
  explicit Always(bool valid, bool advisory) : valid_(valid), advisory_(advisory) {}
  ErrorPtr validate(const Json& instance, const LazyLocation& path) const override {
    if (valid_) return nullptr;
    // Neither "other" nor "/elsewhere" may reach the user: the test below expects the registered
    // name and the keyword's own place instead.
    return keyword_error(ValidationErrorKind::Custom, CustomData{"other", "custom says no"}, instance, path, nullptr,
                         Location("/elsewhere"));
  }
  // Has to agree with validate, which returns null exactly when valid_ is set.
  bool is_valid(const Json&) const override { return valid_; }
  bool is_advisory() const override { return advisory_; }

 private:
  bool valid_, advisory_;
};

class Factory final : public CustomKeywordFactory {
 public:
  std::expected<std::unique_ptr<CustomKeyword>, ErrorPtr> create(const Json&, const Json& value, const Location&,
                                                                 std::string_view) const override {
    // The keyword's value picks the behaviour: true gives a passing keyword, false a failing one,
    // and null a failing one that is advisory. No value is refused, so creation never returns an
    // error.
    return std::make_unique<Always>(value.is_true(), value.is_null());
  }
};

TEST(ValidatorCompile, CustomKeywordsReplaceBuiltinsAndRunLast) {
  ValidatorOptions options;
  auto factory = std::make_shared<Factory>();
  // One factory serves all three names. Under "type" it displaces the built-in, which is why
  // "type": false compiles below instead of being a schema error.
  options.keywords.emplace("type", factory);
  options.keywords.emplace("x-b", factory);
  options.keywords.emplace("x-a", factory);
  auto validator = compile(R"({"x-b": true, "type": false, "x-a": null, "required": ["q"]})", Draft::Draft202012,
                           options);
  ASSERT_TRUE(validator);
  // Built-ins by priority, then custom keywords in member (key) order.
  std::vector<std::string> order;
  for (const ValidatorEntry& entry : validator->root().entries()) order.emplace_back(entry.keyword_location.text());
  EXPECT_EQ(order, (std::vector<std::string>{"/required", "/type", "/x-a", "/x-b"}));
  // The advisory "x-a" fails without failing the trace; "type" is custom now.
  testing::Recorder recorder;
  ValidationContext context;
  Json instance = parse(R"({"q": 1})");
  // The instance has "q", so "required" passes and the false result is due to "type" alone.
  EXPECT_FALSE(validator->root().top_trace(instance, LazyLocation(), recorder, context));
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{" /required/0 P", " /required P", " /type F", " /x-a F", " /x-b P"}));
  // Errors are re-anchored under the registered name and the keyword's place.
  ErrorPtr error = validator->validate(instance);
  ASSERT_TRUE(error);
  EXPECT_EQ(describe_error(*error), (ErrorDescription{"type", "custom says no"}));
  EXPECT_EQ(error->schema_path.text(), "/type");
  // An advisory keyword fails no value, whoever asks: a `not` over it, an
  // `unevaluatedProperties` reading the branch that holds it.
  for (const char* schema : {R"({"x-a": null})", R"({"not": {"not": {"x-a": null}}})",
                             R"({"anyOf": [{"properties": {"q": {"x-a": null}}}], "unevaluatedProperties": false})"}) {
    auto advisory = compile(schema, Draft::Draft202012, options);
    ASSERT_TRUE(advisory) << schema;
    // If "x-a" counted as a failure, the inner `not` would hold and the outer one would fail.
    // Likewise the `anyOf` branch would fail, "q" would stay unevaluated, and
    // `unevaluatedProperties` would reject it.
    EXPECT_TRUE(advisory->is_valid(instance)) << schema;
    EXPECT_EQ(advisory->validate(instance), nullptr) << schema;
  }
}

TEST(ValidatorCompile, CyclesTerminate) {
  // References that lead only to each other.
  Validator loop = compiled(R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})");
  // Neither definition constrains the instance, so the cycle has to end in acceptance.
  EXPECT_TRUE(loop.is_valid(parse("1")));
  EXPECT_EQ(loop.validate(parse("1")), nullptr);
  // A recursive schema evaluates every level of a nested instance.
  Validator tree = compiled(R"({"type": "object", "properties": {"child": {"$ref": "#"}}})");
  // "child" is not required, so the recursion ends at the innermost empty object.
  EXPECT_TRUE(tree.is_valid(parse(R"({"child": {"child": {}}})")));
  ErrorPtr error = tree.validate(parse(R"({"child": {"child": 3}})"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->instance_path.text(), "/child/child");
  // Each level down adds "/properties/child/$ref", here twice, before the failing "type". The
  // error is moved away in this call, so its instance path has to be read first.
  EXPECT_EQ(unbox_error(std::move(error)).evaluation_path.text(), "/properties/child/$ref/properties/child/$ref/type");
}

TEST(ValidatorCompile, NestingBounds) {
  // Compilation: deeper than the bound fails with an error, never a crash.
  // (Deeper than the readers take: such schemas come from Python dicts.)
  Json deep = Json::empty_object();
  // Each pass wraps the previous value in one more "not", which leaves 300 schemas around the
  // empty one, past the limit of 256.
  for (int i = 0; i < 300; ++i) deep = Json::object({JsonMember{Json::string("not"), deep}});
  auto nested = testing::compile_value(deep);
  ASSERT_FALSE(nested);
  EXPECT_EQ(describe_error(*nested.error()).message, "Schema nested deeper than the limit of 256 schemas");

  // Evaluation: shared targets chain deeper than any one compilation.
  std::string chain = R"({"definitions": {"d0000": {"type": "integer"})";
  // Two strings grow side by side: the definitions, and a root "allOf" that refers to them.
  std::string all_of = R"(, "allOf": [)";
  // Names are "d" and four digits, six bytes with the terminator; a counter of seven digits would
  // be cut off.
  char name[8];
  for (int i = 1; i < 1100; ++i) {
    std::snprintf(name, sizeof name, "d%04d", i);
    char previous[8];
    std::snprintf(previous, sizeof previous, "d%04d", i - 1);
    chain += std::string(R"(, ")") + name + R"(": {"allOf": [{"$ref": "#/definitions/)" + previous + R"("}]})";
    // References are listed in ascending order, so each definition comes after the one it depends
    // on. Only the first item goes without a leading comma.
    all_of += std::string(i > 1 ? ", " : "") + R"({"$ref": "#/definitions/)" + name + R"("})";
  }
  Validator long_chain = compiled(chain + "}" + all_of + "]}");
  ValidationContext context;
  // The value 1 satisfies "d0000" and with it the whole chain, so false here means that evaluation
  // gave up, not that the instance is wrong. The flag on the context tells the two apart.
  EXPECT_FALSE(long_chain.root().is_valid(parse("1"), context));
  EXPECT_TRUE(context.depth_exceeded());
  ErrorPtr error = long_chain.validate(parse("1"));
  ASSERT_TRUE(error);
  // validate takes no context, so the message is how its caller learns that the depth limit was
  // hit.
  EXPECT_EQ(describe_error(*error).message, evaluation_depth_message());
  testing::Recorder recorder;
  EXPECT_FALSE(long_chain.trace(parse("1"), recorder));
}

}  // namespace
}  // namespace varnitel

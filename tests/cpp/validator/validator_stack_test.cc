// Compiling, checking and evaluating on threads with small stacks: what the
// stack cannot hold fails the way the nesting bounds fail, never with a
// crash; work whose stack is bounded but large (GMP) gives the same answer
// as on a large stack.

#include <gtest/gtest.h>

#include <string>

#include "../support/small_stack.h"
#include "validator/meta/meta_check.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compile_value;
using testing::parse;
using testing::run_on_stack;

// `levels` schemas, each with "properties", "anyOf" and "not"/"not" through
// a "$ref" to the next.
Json reference_chain(int levels) {
  std::string defs;
  for (int i = 0; i < levels; ++i) {
    std::string next = R"({"$ref": "#/$defs/s)" + std::to_string(i + 1) + R"("})";
    defs += R"("s)" + std::to_string(i) + R"(": {"type": "object", "properties": {"next": )" + next +
            R"(}, "anyOf": [)" + next + R"(, {"type": "string"}], "not": {"not": )" + next + "}}, ";
  }
  defs += R"("s)" + std::to_string(levels) + R"(": {"type": "string"})";
  return parse(R"({"$ref": "#/$defs/s0", "$defs": {)" + defs + "}}");
}

std::string compile_message(const Json& schema) {
  auto validator = compile_value(schema);
  return validator ? "compiled" : describe_error(*validator.error()).message;
}

const std::string kDepthBound = "Schema nested deeper than the limit of 256 schemas";
const std::string kCompileStack = "Schema nested too deep for the thread's stack";

TEST(SmallStacks, CompilingAReferenceChainStopsWithANestingError) {
  struct Case {
    int levels;
    std::size_t kib;
    std::string main_thread;  // the answer on a large stack
    std::string small;        // the answer on `kib` KiB
  };
  for (const Case& c : {Case{300, 128, kDepthBound, kCompileStack}, Case{300, 256, kDepthBound, kCompileStack},
                        Case{60, 128, "compiled", kCompileStack}, Case{4, 128, "compiled", "compiled"}}) {
    Json schema = reference_chain(c.levels);
    EXPECT_EQ(compile_message(schema), c.main_thread) << c.levels;
    std::string small;
    run_on_stack(c.kib, [&] { small = compile_message(schema); });
    EXPECT_EQ(small, c.small) << c.levels << " levels on " << c.kib << " KiB";
  }
}

TEST(SmallStacks, DeepInstancesFailTheValueInEveryOperation) {
  Validator tree = testing::compiled(
      R"({"type": "object", "properties": {"a": {"$ref": "#"}}, "additionalProperties": false,
          "anyOf": [{"required": ["a"]}, {"maxProperties": 0}]})");
  std::string text = "{}";
  for (int i = 0; i < 126; ++i) text = R"({"a": )" + text + "}";
  Json deep = parse(text);
  ASSERT_TRUE(tree.is_valid(deep));
  run_on_stack(48, [&] {
    EXPECT_FALSE(tree.is_valid(deep));
    ErrorPtr error = tree.validate(deep);
    ASSERT_TRUE(error);
    EXPECT_EQ(describe_error(*error).message, "Schema evaluation nested too deep for the thread's stack");
    EXPECT_FALSE(tree.iter_errors(deep).empty());
    EXPECT_FALSE(tree.apply(deep).valid);
    testing::Recorder recorder;
    EXPECT_FALSE(tree.trace(deep, recorder));
  });
}

TEST(SmallStacks, MetaSchemaChecksStopWithANestingError) {
  Json deep = parse("{}");
  for (int i = 0; i < 200; ++i) deep = Json::object({JsonMember{Json::string("not"), deep}});
  for (Draft draft : {Draft::Draft4, Draft::Draft7, Draft::Draft201909, Draft::Draft202012}) {
    EXPECT_EQ(check_meta_schema(draft, deep), nullptr);
    run_on_stack(64, [&] {
      ErrorPtr error = check_meta_schema(draft, deep);
      ASSERT_TRUE(error);
      EXPECT_EQ(describe_error(*error).message, kCompileStack);
    });
  }
}

TEST(SmallStacks, BigNumbersGiveTheSameAnswers) {
  // GMP keeps up to about 150 KiB of temporaries on the stack for these.
  std::string big = "1" + std::string(40000, '7') + ".5e-99000";
  // Exponents beyond 64 bits are compared through GMP too.
  std::string wide = "1e-" + std::string(40000, '9');
  Json schemas[] = {
      parse(R"({"properties": {"a": {"properties": {"a": {"multipleOf": 7e-300, "maximum": 0.3}}}}})"),
      parse(R"({"properties": {"a": {"properties": {"a": {"multipleOf": )" + big + R"(, "minimum": )" + big + "}}}}}"),
      parse(R"({"properties": {"a": {"properties": {"a": {"exclusiveMinimum": )" + wide + R"(, "maximum": 1}}}}})"),
  };
  Json instances[] = {parse(R"({"a": {"a": )" + big + "}}"), parse(R"({"a": {"a": 3}})"),
                      parse(R"({"a": {"a": 2)" + wide.substr(1) + "}}")};
  for (const Json& schema : schemas) {
    Validator validator = std::move(*compile_value(schema));
    for (const Json& instance : instances) {
      bool expected = validator.is_valid(instance);
      run_on_stack(128, [&] {
        EXPECT_EQ(compile_message(schema), "compiled");
        EXPECT_EQ(validator.is_valid(instance), expected);
        EXPECT_EQ(validator.validate(instance) == nullptr, expected);
      });
    }
  }
}

}  // namespace
}  // namespace varnitel

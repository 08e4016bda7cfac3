// Schemas whose paths through references multiply: levels that each reach
// the next through two or three references, recursive targets reached
// twice per item, unevaluated keywords composed through references. The
// work of a run follows (schema nodes) x (instance values), which the
// context's step count shows; the verdicts agree; and trace counts every
// event as often as a walk of every path would report it.

#include <gtest/gtest.h>

#include <cstdint>  // std::uint64_t
#include <limits>   // std::numeric_limits
#include <map>      // std::map
#include <string>   // std::string

#include "validator/evaluation_memo.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::parse;

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// Counts per "keyword-location outcome", summing the events' counts.
class Counts final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override {
    std::string key(event.keyword_location.text());
    key += "PFN"[static_cast<int>(event.outcome)];
    std::uint64_t& count = counts[key];
    count = count + event.count < count ? kSaturated : count + event.count;
  }
  std::map<std::string, std::uint64_t> counts;
};

// Levels L0 .. L<levels-1>, each reaching the next through `refs`
// references in `form` ("allOf", "anyOf", "oneOf", or "if" for if, then
// and else); the last level is {"type": "integer"}.
std::string chain(std::string_view form, int refs, int levels) {
  std::string defs;
  for (int i = 0; i < levels; ++i) {
    std::string next = R"({"$ref": "#/$defs/L)" + std::to_string(i + 1) + R"("})";
    std::string level;
    if (form == "if") {
      level = R"({"if": )" + next + R"(, "then": )" + next + R"(, "else": )" + next + "}";
    } else {
      level = R"({")" + std::string(form) + R"(": [)";
      for (int r = 0; r < refs; ++r) level += (r > 0 ? ", " : "") + next;
      level += "]}";
    }
    defs += R"("L)" + std::to_string(i) + R"(": )" + level + ", ";
  }
  defs += R"("L)" + std::to_string(levels) + R"(": {"type": "integer"})";
  return R"({"$defs": {)" + defs + R"(}, "$ref": "#/$defs/L0"})";
}

std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

std::string nested_objects(int depth, std::string_view innermost = "{}") {
  std::string text(innermost);
  for (int i = 0; i < depth; ++i) text = R"({"a": )" + text + "}";
  return text;
}

struct Outcome {
  bool valid;
  std::uint64_t steps;
};

Outcome run_is_valid(const Validator& validator, const Json& instance) {
  ValidationContext context;
  bool valid = validator.root().is_valid(instance, context);
  return {valid, context.steps()};
}

Outcome run_trace(const Validator& validator, const Json& instance, Counts& counts) {
  ValidationContext context;
  bool valid = validator.root().trace(instance, LazyLocation(), counts, context);
  return {valid, context.steps()};
}

std::uint64_t power(std::uint64_t base, int exponent) {
  std::uint64_t result = 1;
  for (int i = 0; i < exponent; ++i) result = result > kSaturated / base ? kSaturated : result * base;
  return result;
}

TEST(ValidatorSharedNodes, ReferenceChainsCostTheirLevels) {
  struct Row {
    std::string_view form;
    int refs;
    bool valid_for_integer;  // oneOf of equal branches never holds
    int visits;              // how many times a level's evaluation reaches the next
  };
  for (const Row& row : std::vector<Row>{{"allOf", 3, true, 3},
                                         {"anyOf", 2, true, 2},
                                         {"anyOf", 3, true, 3},
                                         {"oneOf", 3, false, 3},
                                         {"if", 3, true, 2}}) {
    for (int levels : {5, 64}) {
      SCOPED_TRACE(std::string(row.form) + " x" + std::to_string(row.refs) + ", " + std::to_string(levels) +
                   " levels");
      Validator validator = compiled(chain(row.form, row.refs, levels));
      std::string leaf = "/$defs/L" + std::to_string(levels) + "/type";
      for (bool integer : {true, false}) {
        Json instance = parse(integer ? "1" : R"("x")");
        bool expected = integer && row.valid_for_integer;
        Outcome checked = run_is_valid(validator, instance);
        EXPECT_EQ(checked.valid, expected);
        EXPECT_LE(checked.steps, 8u * levels + 8);
        Counts counts;
        Outcome traced = run_trace(validator, instance, counts);
        EXPECT_EQ(traced.valid, expected);
        EXPECT_LE(traced.steps, 50u * levels + 50);
        // Every path reaches the leaf once.
        EXPECT_EQ(counts.counts[leaf + (integer ? "P" : "F")], power(row.visits, levels));
        EXPECT_EQ(validator.validate(instance) == nullptr, expected);
      }
    }
  }
}

TEST(ValidatorSharedNodes, RecursiveTargetsCostTheInstance) {
  // Each row's schema sees every level of the instance through two paths;
  // the instances are 127 deep (the readers' bound).
  struct Row {
    std::string_view schema;
    std::string valid;
    std::string invalid;
  };
  const std::string arrays = nested_arrays(127);
  const std::string objects = nested_objects(126);
  for (const Row& row : std::vector<Row>{
           {R"({"$defs": {"S": {"type": "array", "items": {"anyOf": [{"$ref": "#/$defs/S"}, {"$ref": "#/$defs/S"}]}}},
               "$ref": "#/$defs/S"})",
            arrays, nested_arrays(126).insert(126, "1")},
           {R"({"$defs": {"S": {"$dynamicAnchor": "node", "type": "array",
                                "items": {"anyOf": [{"$dynamicRef": "#node"}, {"$dynamicRef": "#node"}]}}},
               "$ref": "#/$defs/S"})",
            arrays, nested_arrays(126).insert(126, "1")},
           {R"({"$defs": {"S": {"unevaluatedProperties": false,
                                "allOf": [{"properties": {"a": {"$ref": "#/$defs/S"}}}]}},
               "$ref": "#/$defs/S"})",
            objects, nested_objects(125, R"({"b": 1})")},
           {R"({"$defs": {"S": {"unevaluatedProperties": false,
                                "anyOf": [{"properties": {"a": {"$ref": "#/$defs/S"}}},
                                          {"properties": {"a": {"$ref": "#/$defs/S"}}}]}},
               "$ref": "#/$defs/S"})",
            objects, nested_objects(125, R"({"b": 1})")},
           {R"({"$defs": {"S": {"type": "object", "unevaluatedProperties": false,
                                "allOf": [{"unevaluatedProperties": {"$ref": "#/$defs/S"}}]}},
               "$ref": "#/$defs/S"})",
            objects, nested_objects(125, R"({"a": 1})")},
           {R"({"$defs": {"S": {"type": "array", "unevaluatedItems": false,
                                "allOf": [{"prefixItems": [{"$ref": "#/$defs/S"}]}]}},
               "$ref": "#/$defs/S"})",
            arrays, nested_arrays(126).insert(126, "[], 1")},
       }) {
    SCOPED_TRACE(row.schema);
    Validator validator = compiled(row.schema);
    for (const std::string* text : {&row.valid, &row.invalid}) {
      Json instance = parse(*text);
      bool expected = text == &row.valid;
      Outcome checked = run_is_valid(validator, instance);
      EXPECT_EQ(checked.valid, expected);
      EXPECT_LE(checked.steps, 40u * 128);
      Counts counts;
      Outcome traced = run_trace(validator, instance, counts);
      EXPECT_EQ(traced.valid, expected);
      EXPECT_LE(traced.steps, 100u * 128);
      EXPECT_EQ(validator.validate(instance) == nullptr, expected);
    }
  }
}

}  // namespace
}  // namespace varnitel

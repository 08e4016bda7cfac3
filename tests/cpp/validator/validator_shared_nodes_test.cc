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

#include "support/sanitizers.h"
#include "validator/evaluation_memo.h"
#include "shared_shapes.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::chain;
using testing::compiled;
using testing::nested_arrays;
using testing::nested_objects;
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
  bool valid = validator.root().top_trace(instance, LazyLocation(), counts, context);
  return {valid, context.steps()};
}

// is_valid, or the trace into `counts`, of the root in `context`.
bool evaluate(const Validator& validator, const Json& instance, bool traced, Counts& counts,
              ValidationContext& context) {
  return traced ? validator.root().top_trace(instance, LazyLocation(), counts, context)
                : validator.root().is_valid(instance, context);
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
    for (int levels : {5, 12, 64}) {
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

TEST(ValidatorSharedNodes, RecordsOfRepeatedTargetsAreShared) {
  // The unevaluated keyword's record reaches each level through two
  // references: one record per level, walked once per instance.
  std::string defs = R"("A": {"unevaluatedProperties": false, "allOf": [{"$ref": "#/$defs/L0"}, {"$ref": "#/$defs/L0"}]})";
  const int levels = 64;
  for (int i = 0; i < levels; ++i) {
    std::string next = R"({"$ref": "#/$defs/L)" + std::to_string(i + 1) + R"("})";
    defs += R"(, "L)" + std::to_string(i) + R"(": {"properties": {"p)" + std::to_string(i) + R"(": {}}, "allOf": [)" +
            next + ", " + next + "]}";
  }
  defs += R"(, "L64": {"properties": {"z": {}}})";
  Validator validator = compiled(R"({"$defs": {)" + defs + R"(}, "$ref": "#/$defs/A"})");
  for (auto [text, valid] : {std::pair{R"({"p0": 1, "p63": 2, "z": 3})", true}, {R"({"p0": 1, "q": 2})", false}}) {
    SCOPED_TRACE(text);
    Json instance = parse(text);
    Outcome checked = run_is_valid(validator, instance);
    EXPECT_EQ(checked.valid, valid);
    EXPECT_LE(checked.steps, 20u * levels);
    Counts counts;
    EXPECT_EQ(run_trace(validator, instance, counts).valid, valid);
    EXPECT_EQ(validator.validate(instance) == nullptr, valid);
  }
}

TEST(ValidatorSharedNodes, AnswersHoldOnlyWhereTheNestingBoundAllowsThem) {
  // x is reached at depth 2 and, through six wrappers, at depth 8: with
  // the bound at 8 the shallow evaluation holds and the deep one fails,
  // whichever comes first.
  std::string x = R"({"$ref": "#/$defs/x"})";
  std::string deep = x;
  for (int i = 0; i < 6; ++i) deep = R"({"allOf": [)" + deep + "]}";
  std::string defs = R"("$defs": {"x": {"allOf": [{"allOf": [{"type": "integer"}]}]}})";
  struct Row {
    std::string schema;
    bool valid;
  };
  for (const Row& row : std::vector<Row>{{"{" + defs + R"(, "allOf": [)" + x + ", " + deep + "]}", false},
                                         {"{" + defs + R"(, "anyOf": [)" + deep + ", " + x + "]}", true}}) {
    SCOPED_TRACE(row.schema);
    Validator validator = compiled(row.schema);
    Json instance = parse("1");
    EXPECT_TRUE(validator.is_valid(instance));
    ValidationContext context;
    context.wake_memo();
    context.set_max_depth(8);
    EXPECT_EQ(validator.root().is_valid(instance, context), row.valid);
    EXPECT_TRUE(context.depth_exceeded());
    ValidationContext traced;
    traced.wake_memo();
    traced.set_max_depth(8);
    Counts counts;
    EXPECT_EQ(validator.root().top_trace(instance, LazyLocation(), counts, traced), row.valid);
  }
}

TEST(ValidatorSharedNodes, ValuesMadeDuringEvaluationAreTheirOwn) {
  // Property names are checked as values made one after the other in one
  // place: the answer for "a" (kept, as n meets it twice) is not the answer
  // for "bb".
  Validator validator = compiled(R"({"$defs": {"n": {"maxLength": 1}},
                                     "propertyNames": {"allOf": [{"$ref": "#/$defs/n"}, {"$ref": "#/$defs/n"}]}})");
  Json instance = parse(R"({"a": 1, "bb": 2})");
  ValidationContext checked;
  checked.wake_memo();
  EXPECT_FALSE(validator.root().is_valid(instance, checked));
  ValidationContext traced;
  traced.wake_memo();
  Counts counts;
  EXPECT_FALSE(validator.root().top_trace(instance, LazyLocation(), counts, traced));
  EXPECT_EQ(counts.counts["/$defs/n/maxLengthF"], 2u);
}

TEST(ValidatorSharedNodes, TheWorkBudgetGrowsWithTheSchemaAndTheInstance) {
  // Each item meets the component once per reference: work that grows with
  // the references times the items, as the same schema written inline does,
  // is all done. (Events are tallied, not keyed: there are 10^8 of them.)
  class Tally final : public TraceCallback {
   public:
    void report(const TraceEvent& event) override {
      if (event.outcome == TraceOutcome::Failed) failed += event.count;
      if (event.keyword_location.text() == "/$defs/C/type") component += event.count;
    }
    std::uint64_t failed = 0;
    std::uint64_t component = 0;
  };
  struct Row {
    int refs;
    int items;
  };
  // The second row needs the budget's share for each value and each unit of
  // the schema (5000 references take more than 4096 steps a value). Under
  // the sanitizers, which run it some fifteen times slower, a smaller one
  // that still needs that share.
#ifdef VARNITEL_ADDRESS_SANITIZER
  const Row rows[] = {{20000, 100}, {6000, 2000}};
#else
  const Row rows[] = {{20000, 100}, {5000, 10000}};
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.refs) + " references, " + std::to_string(row.items) + " items");
    Validator validator = compiled(testing::items_of_references(row.refs));
    Json instance = parse(testing::integers(row.items));
    EXPECT_TRUE(validator.is_valid(instance));
    Tally tally;
    EXPECT_TRUE(validator.trace(instance, tally));
    EXPECT_EQ(tally.failed, 0u);
    EXPECT_EQ(tally.component, static_cast<std::uint64_t>(row.refs) * static_cast<std::uint64_t>(row.items));
    if (row.items <= 100) {
      EXPECT_EQ(validator.validate(instance), nullptr);
    }
  }
  // The size counts each node, keyword and place once, however many paths
  // lead to it: 64 levels of three references each stay 64 levels.
  EXPECT_LT(compiled(chain("allOf", 3, 64)).size(), 64u * 16);
  EXPECT_LT(compiled(testing::items_of_references(100)).size(), 100u * 8);
}

TEST(ValidatorSharedNodes, TheWorkBudgetEndsWhatStillMultiplies) {
  // Errors multiply with the paths: every path of an allOf chain fails at
  // the leaf, and anyOf errors hold their branches' errors. The first
  // error of allOf is one path; the rest end with the budget's error.
  Validator all_of = compiled(chain("allOf", 3, 64));
  Validator any_of = compiled(chain("anyOf", 2, 64));
  Json text = parse(R"("x")");
  auto message = [](const ErrorPtr& error) { return error ? describe_error(*error).message : std::string(); };
  ErrorPtr first = all_of.validate(text);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->schema_path.text(), "/$defs/L64/type");
  ErrorList every = all_of.iter_errors(text);
  ASSERT_EQ(every.size(), 1u);
  EXPECT_EQ(message(every.front()), evaluation_budget_message());
  EXPECT_EQ(message(any_of.validate(text)), evaluation_budget_message());
  // Output units multiply alike, for valid instances too.
  for (const Json& instance : {text, parse("1")}) {
    ApplyResult applied = any_of.apply(instance);
    EXPECT_FALSE(applied.valid);
    ASSERT_EQ(applied.errors.size(), 1u);
    EXPECT_EQ(applied.errors.front().message, evaluation_budget_message());
  }
  // A valid instance is never walked for errors.
  EXPECT_EQ(all_of.validate(parse("1")), nullptr);
  EXPECT_TRUE(all_of.iter_errors(parse("1")).empty());

  // The budget stops any evaluation; an instance's values raise it.
  Json one = parse("1");
  for (bool sized : {false, true}) {
    ValidationContext context;
    context.set_step_budget(8);
    if (sized) context.set_instance(&one);
    EXPECT_EQ(all_of.root().is_valid(one, context), sized);
    EXPECT_EQ(context.budget_exhausted(), !sized);
  }
}

TEST(ValidatorSharedNodes, WhatTheMemoKeepsIsBoundedWhateverTheBudget) {
  // Each evaluation of a clique's component holds for one set of pairs, so
  // every step keeps more until the budget stops the run. What the memo
  // keeps past its first bytes is charged to the budget, and a larger
  // budget lets it keep no more than its bound: there it starts afresh, and
  // the run goes on, charged for every fill, to the same stop. (One
  // table's growth may pass the bound before the memo sees it.)
  Json instance = parse("1");
  constexpr std::uint64_t kBound = 256 << 10;
  for (bool traced : {false, true}) {
    // anyOf stops at the first branch that holds; allOf at none.
    Validator validator = compiled(testing::clique(8, traced ? "anyOf" : "allOf"));
    for (std::uint64_t budget : {std::uint64_t{1} << 16, std::uint64_t{1} << 18, std::uint64_t{1} << 20}) {
      const bool bounded = budget < (std::uint64_t{1} << 20);
      SCOPED_TRACE(std::string(traced ? "trace" : "is_valid") + ", budget " + std::to_string(budget) +
                   (bounded ? ", memo bound lowered" : ""));
      ValidationContext context;
      context.wake_memo();
      if (bounded) context.limit_memo(kBound);
      context.set_step_budget(budget);
      Counts counts;
      evaluate(validator, instance, traced, counts, context);
      EXPECT_TRUE(context.budget_exhausted());
      EXPECT_LE(context.memo().kept_bytes(),
                bounded ? 2 * kBound : kMemoFreeBytes + kMemoBytesPerStep * budget);
    }
  }
}

TEST(ValidatorSharedNodes, AFullMemoStartsAfreshAndLinearWorkStaysLinear) {
  // Forty levels that each reach the next through two references, entered
  // from every item of an array or every member name: a walk of every path
  // takes 2^40 evaluations per value. What the memo keeps for one value is
  // no use to the next, so a memo that fills (its bound lowered to what a
  // few values need) lets go of it and goes on: no stop, the work linear in
  // the values, and every event counted as with room for all. Each value is
  // a place of its own, names too (the same name in each item is made in
  // place of the one before): the work of all of them is not what one may
  // spend (the base budget lowered so that it would be).
  constexpr int kLevels = 40;
  constexpr int kValues = 300;
  std::string strings = "[", names = "{", objects = "[";
  for (int i = 0; i < kValues; ++i) {
    std::string text = R"("s)" + std::to_string(i) + R"(")";
    strings += (i > 0 ? ", " : "") + text;
    names += (i > 0 ? ", " : "") + text + ": 0";
    objects += (i > 0 ? ", " : "") + std::string(R"({"id": 0})");
  }
  strings += "]", names += "}", objects += "]";
  constexpr std::string_view kPattern = R"({"type": "string", "pattern": "^zz"})";
  constexpr std::string_view kShort = R"({"type": "string", "maxLength": 5})";
  struct Row {
    std::string_view keywords;
    std::string_view leaf;
    const std::string& instance;
    bool valid;
  };
  for (const Row& row : {Row{"items", kPattern, strings, false}, Row{"items", kShort, strings, true},
                         Row{"propertyNames", kPattern, names, false}, Row{"items/propertyNames", kShort, objects, true}}) {
    Validator validator = compiled(chain("anyOf", 2, kLevels, row.leaf, row.keywords));
    Json instance = parse(row.instance);
    for (bool traced : {false, true}) {
      auto run = [&](std::uint64_t bound, Counts& counts) {
        ValidationContext context;
        context.set_instance(&instance, validator.size());
        context.set_step_budget(1 << 16);
        context.wake_memo();
        context.limit_memo(bound);
        EXPECT_EQ(evaluate(validator, instance, traced, counts, context), row.valid);
        EXPECT_FALSE(context.budget_exhausted());
        EvaluationMemo& memo = context.memo();
        return std::tuple{context.steps(), memo.fresh_starts(), memo.kept_bytes()};
      };
      SCOPED_TRACE(std::string(row.keywords) + " " + std::string(row.leaf) + (traced ? ", trace" : ", is_valid"));
      constexpr std::uint64_t kBound = 16 << 10;
      Counts expected;
      auto [all_steps, none, all_kept] = run(kMemoMaxBytes, expected);
      EXPECT_EQ(none, 0u);
      Counts counts;
      auto [steps, fresh_starts, kept] = run(kBound, counts);
      // (is_valid stops at the first value that fails; one name in each
      // item is answered for all.)
      if (all_kept > 4 * kBound) EXPECT_GT(fresh_starts, all_kept / kBound / 2);
      EXPECT_LE(kept, 2 * kBound);
      EXPECT_LE(steps, 16u * kLevels * kValues);
      EXPECT_EQ(counts.counts, expected.counts);
    }
  }
}

TEST(ValidatorSharedNodes, AStoppedPlaceSpendsWhatItsOwnValuesAllow) {
  // A value that enters a clique stops its run, and the values beside it
  // raise the run's budget, not what the place stopped may spend: about
  // the same work with 3,000 of them as with none (the run's budget, a
  // little larger than the place's, stops it first then). The memo wakes
  // alike: the visits at the place in a row wake it.
  for (bool traced : {false, true}) {
    // anyOf stops at the first branch that holds; allOf at none.
    Validator validator = compiled(testing::clique(8, traced ? "anyOf" : "allOf", "a"));
    std::uint64_t alone = 0;
    for (int padding : {0, 3000}) {
      SCOPED_TRACE(std::string(traced ? "trace" : "is_valid") + " beside " + std::to_string(padding) + " values");
      Json instance = parse(R"({"a": 1, "pad": )" + testing::integers(padding) + "}");
      ValidationContext context;
      context.set_instance(&instance, validator.size());
      Counts counts;
      evaluate(validator, instance, traced, counts, context);
      EXPECT_TRUE(context.budget_exhausted());
      if (padding == 0) alone = context.steps();
      EXPECT_LE(context.steps(), alone + alone / 4);
      EXPECT_LT(context.steps(), 2 * kEvaluationStepBudget);
    }
  }
}

TEST(ValidatorSharedNodes, AFullMemoChangesNoOutcome) {
  // The memo fills from the start or part way, in the middle of the records
  // being made: the verdicts and every event's count are those of a memo
  // that never fills.
  struct Row {
    std::string schema;
    std::string valid;
    std::string invalid;
  };
  const std::vector<Row> rows{
      {chain("anyOf", 2, 8), "1", R"("x")"},
      {chain("allOf", 3, 6), "1", R"("x")"},
      {chain("if", 3, 6), "1", R"("x")"},
      {testing::clique(4), "1", R"("x")"},
      {chain("anyOf", 2, 8, R"({"type": "integer"})", "items"), testing::integers(20), R"([1, 2, "x", 3])"},
      {testing::clique(4, "allOf"), "1", R"("x")"},
      {R"({"$defs": {"S": {"type": "array", "items": {"anyOf": [{"$ref": "#/$defs/S"}, {"$ref": "#/$defs/S"}]}}},
          "$ref": "#/$defs/S"})",
       nested_arrays(12), nested_arrays(11).insert(11, "1")},
      {R"({"$defs": {"S": {"unevaluatedProperties": false,
                           "anyOf": [{"properties": {"a": {"$ref": "#/$defs/S"}}},
                                     {"properties": {"a": {"$ref": "#/$defs/S"}}}]}},
          "$ref": "#/$defs/S"})",
       nested_objects(10), nested_objects(9, R"({"b": 1})")},
  };
  for (const Row& row : rows) {
    Validator validator = compiled(row.schema);
    for (const std::string* text : {&row.valid, &row.invalid}) {
      Json instance = parse(*text);
      auto run = [&](std::uint64_t bound, Counts& counts) {
        ValidationContext checked;
        checked.wake_memo();
        checked.limit_memo(bound);
        bool valid = validator.root().is_valid(instance, checked);
        ValidationContext traced;
        traced.wake_memo();
        traced.limit_memo(bound);
        EXPECT_EQ(validator.root().top_trace(instance, LazyLocation(), counts, traced), valid);
        EXPECT_FALSE(checked.budget_exhausted() || traced.budget_exhausted());
        return valid;
      };
      Counts expected;
      const bool valid = run(kMemoMaxBytes, expected);
      EXPECT_EQ(valid, text == &row.valid);
      for (std::uint64_t bound : {0, 1 << 9, 1 << 10, 2 << 10, 4 << 10, 8 << 10, 16 << 10}) {
        SCOPED_TRACE(row.schema + " at " + *text + ", memo bound " + std::to_string(bound));
        Counts counts;
        EXPECT_EQ(run(bound, counts), valid);
        EXPECT_EQ(counts.counts, expected.counts);
      }
    }
  }
}

TEST(ValidatorSharedNodes, AStoppedTraceReportsNoReplays) {
  // The replays are reported when the trace ends, but a run the budget
  // stopped counts nothing: past the stop only the unwinding reports.
  class AfterStop final : public TraceCallback {
   public:
    explicit AfterStop(const ValidationContext& context) : context_(context) {}
    void report(const TraceEvent&) override { after += context_.budget_exhausted() ? 1 : 0; }
    std::uint64_t after = 0;

   private:
    const ValidationContext& context_;
  };
  Validator validator = compiled(testing::clique(8));
  ValidationContext context;
  context.wake_memo();
  AfterStop callback(context);
  validator.root().top_trace(parse("1"), LazyLocation(), callback, context);
  EXPECT_TRUE(context.budget_exhausted());
  EXPECT_LT(callback.after, 1000u);
}

}  // namespace
}  // namespace varnitel

// The five operations give one verdict: is_valid, validate (null or not),
// iter_errors (empty or not), apply's validity and trace's result. Rows are
// schemas on which they once disagreed (found by fuzz/validator_fuzz.cc):
// recursive references met again while they are being evaluated, and
// evaluations that reach the nesting bound.

#include <gtest/gtest.h>

#include <string>  // std::string

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::parse;

class Counting final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override { events += event.count; }
  std::size_t events = 0;
};

struct AgreementRow {
  std::string schema;
  std::string instance;
  bool valid;
  Draft draft = Draft::Draft202012;
};

void expect_agreement(const std::vector<AgreementRow>& rows) {
  for (const AgreementRow& row : rows) {
    SCOPED_TRACE(row.schema + " with " + row.instance.substr(0, 80));
    Validator validator = compiled(row.schema, row.draft);
    Json instance = parse(row.instance);
    EXPECT_EQ(validator.is_valid(instance), row.valid);
    EXPECT_EQ(validator.validate(instance) == nullptr, row.valid);
    EXPECT_EQ(validator.iter_errors(instance).empty(), row.valid);
    EXPECT_EQ(validator.apply(instance).valid, row.valid);
    Counting counting;
    EXPECT_EQ(validator.trace(instance, counting), row.valid);
    // With the evaluation memo awake from the start (a run wakes it only
    // after many visits of shared nodes), its answers and counts agree.
    for (bool trace : {false, true}) {
      ValidationContext context;
      context.wake_memo();
      Counting awake;
      EXPECT_EQ(trace ? validator.root().top_trace(instance, LazyLocation(), awake, context)
                      : validator.root().is_valid(instance, context),
                row.valid);
      if (trace) {
        EXPECT_EQ(awake.events, counting.events);
      }
    }
  }
}

// `inner` wrapped in `levels` single-member "allOf"s.
std::string wrapped(std::string inner, int levels) {
  for (int i = 0; i < levels; ++i) inner = R"({"allOf": [)" + inner + "]}";
  return inner;
}

// An object nested `levels` deep under member "a".
std::string nested(int levels) {
  std::string text = "{}";
  for (int i = 0; i < levels; ++i) text = R"({"a": )" + text + "}";
  return text;
}

TEST(ValidatorAgreement, ReferenceCycles) {
  expect_agreement({
      // A cycle closed under an outer evaluation of the same pair is valid
      // only there: its answer must not be reused where that pair is gone.
      {R"({"allOf": [{"oneOf": [{"not": {"$ref": "#"}}]}, {"$ref": "#"}]})", "{}", false},
      // The same through a second recursive target: D's answer inside the
      // root's evaluation differs from its answer outside it.
      {R"({"$ref": "#/$defs/E", "$defs": {
            "D": {"not": {"oneOf": [{"allOf": [{"$ref": "#/$defs/D"}]}, {"not": {"$ref": "#"}}]}},
            "E": {"not": {"oneOf": [{}, {"$ref": "#/$defs/D"}]}}}})",
       "{}", false},
  });
}

TEST(ValidatorAgreement, NestingBound) {
  // Each level of the instance nests ten nodes; the leaf under the
  // innermost object's "allOf" sits exactly past the bound. A leaf of "type"
  // alone or of no keyword at all fails there like any other node; the true
  // schema holds anywhere.
  auto at_bound = [](std::string_view leaf) {
    return R"({"properties": {"a": )" + wrapped(R"({"$ref": "#"})", 9) + R"(}, "allOf": [)" + std::string(leaf) +
           "]}";
  };
  expect_agreement({
      {at_bound(R"({"type": "object"})"), nested(93), false},
      {at_bound("{}"), nested(93), false},
      {at_bound("true"), nested(93), true},
      {at_bound(R"({"type": "object"})"), nested(92), true},
  });
}

TEST(ValidatorAgreement, RepeatedTargetsAreEvaluatedOnce) {
  // Two references to one recursive target per level: without reuse of the
  // first answer, is_valid would take 2^40 steps.
  Validator validator = compiled(R"({"$ref": "#/$defs/t", "$defs": {"t": {
      "properties": {"a": {"allOf": [{"$ref": "#/$defs/t"}, {"$ref": "#/$defs/t"}]}}, "required": ["b"]}}})");
  std::string instance = R"({"b": 1})";
  for (int i = 0; i < 40; ++i) instance = R"({"b": 1, "a": )" + instance + "}";
  EXPECT_TRUE(validator.is_valid(parse(instance)));
}

}  // namespace
}  // namespace varnitel

// Trace event orders: every keyword reports as its rules order the events,
// nothing is skipped after the outcome is decided, and the result always
// equals is_valid (checked by trace_events for every row).

#include <gtest/gtest.h>

#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::compiled;
using testing::trace_events;
using Events = std::vector<std::string>;

struct TraceRow {
  std::string_view schema;
  std::string_view instance;
  Events events;
  Draft draft = Draft::Draft202012;
};

void check_rows(const std::vector<TraceRow>& rows) {
  for (const TraceRow& row : rows) {
    Validator validator = compiled(row.schema, row.draft);
    EXPECT_EQ(trace_events(validator, row.instance), row.events) << row.schema << " with " << row.instance;
  }
}

TEST(ValidatorTrace, LeafKeywords) {
  check_rows({
      {R"({"type": "null"})", "0", {" /type F"}},
      {R"({"type": "null"})", "null", {" /type P"}},
      {R"({"type": []})", "{}", {" /type F"}},
      {R"({"type": ["integer", "string"]})", "1.0", {" /type P"}},
      {R"({"type": ["integer", "string"]})", "1.0", {" /type F"}, Draft::Draft4},
      {R"({"const": null})", "[]", {" /const F"}},
      {R"({"const": [1, 2]})", "[1.0, 2e0]", {" /const P"}},
      {R"({"enum": ["a", 1]})", "true", {" /enum F"}},
      {R"({"enum": []})", "null", {" /enum F"}},
      // Numbers beyond every exact reading still equal themselves.
      {R"({"const": 1e2000000})", "10e1999999", {" /const P"}},
      {R"({"enum": [1e2000000, "x"]})", "1e2000000", {" /enum P"}},
  });
}

TEST(ValidatorTrace, RequiredAndProperties) {
  check_rows({
      // Each listed name, then the keyword; NotApplicable alone for others.
      {R"({"required": ["a", "b"]})", R"({"a": 1})", {" /required/0 P", " /required/1 F", " /required F"}},
      {R"({"required": ["a"]})", "{}", {" /required/0 F", " /required F"}},
      {R"({"required": ["a"]})", "5", {" /required N"}},
      {R"({"required": []})", "{}", {" /required P"}},
      // Member nodes report for the object's location after their own events.
      {R"({"properties": {"a": {"type": "string"}, "b": {"type": "number"}}})",
       R"({"a": 1})",
       {"/a /properties/a/type F", " /properties/a F", " /properties/b N", " /properties F"}},
      {R"({"properties": {}})", "{}", {" /properties N"}},
      {R"({"properties": {"a": true, "b": false}})", R"({"a": 1, "b": 2})",
       {" /properties/a P", "/b /properties/b F", " /properties/b F", " /properties F"}},
      {R"({"properties": {"a/b": {}}})", R"({"a/b": 1})", {" /properties/a~1b P", " /properties P"}},
      {R"({"properties": {"a": {}}})", "[]", {" /properties N"}},
      // Two required names fold into "properties" and report after it.
      {R"({"properties": {"a": {}, "b": {}}, "required": ["a", "b"]})",
       R"({"a": 1})",
       {" /properties/a P", " /properties/b N", " /properties P", " /required/0 P", " /required/1 F", " /required F"}},
      {R"({"properties": {"a": {}, "b": {}}, "required": ["a", "b"]})",
       "5",
       {" /properties N", " /required/0 N", " /required/1 N", " /required N"}},
      // The worked example: type, required, properties in priority order.
      {R"({"type": "object", "required": ["a"], "properties": {"a": {"type": "string"}}})",
       R"({"a": 1})",
       {" /type P", " /required/0 P", " /required P", "/a /properties/a/type F", " /properties/a F",
        " /properties F"}},
  });
}

TEST(ValidatorTrace, Combinators) {
  check_rows({
      {R"({"allOf": []})", "1", {" /allOf P"}},
      {R"({"anyOf": []})", "1", {" /anyOf F"}},
      {R"({"oneOf": []})", "1", {" /oneOf F"}},
      // The single forms report as the list forms do: the subschema, then
      // the keyword, so each can be covered.
      {R"({"allOf": [{"type": "string"}]})", "5", {" /allOf/0/type F", " /allOf/0 F", " /allOf F"}},
      {R"({"anyOf": [{"type": "string"}]})", "5", {" /anyOf/0/type F", " /anyOf/0 F", " /anyOf F"}},
      {R"({"oneOf": [{"type": "string"}]})", "5", {" /oneOf/0/type F", " /oneOf/0 F", " /oneOf F"}},
      {R"({"allOf": [{"type": "string"}]})", R"("s")", {" /allOf/0/type P", " /allOf/0 P", " /allOf P"}},
      // Every branch is traced even after the outcome is known.
      {R"({"anyOf": [true, {"type": "string"}]})", "5", {" /anyOf/0 P", " /anyOf/1/type F", " /anyOf/1 F", " /anyOf P"}},
      {R"({"oneOf": [{}, {"type": "number"}]})", "5", {" /oneOf/0 P", " /oneOf/1/type P", " /oneOf/1 P", " /oneOf F"}},
      {R"({"allOf": [{"type": "string"}, {"type": "number"}]})", "5",
       {" /allOf/0/type F", " /allOf/0 F", " /allOf/1/type P", " /allOf/1 P", " /allOf F"}},
      // "not" reports its subschema's outcome, then its own.
      {R"({"not": {}})", "1", {" /not P", " /not F"}},
      {R"({"not": false})", "1", {" /not F", " /not F", " /not P"}},
      {"false", "1", {"  F"}},
      {"true", "1", {}},
      {"{}", "1", {}},
  });
}

TEST(ValidatorTrace, References) {
  check_rows({
      // The target's events, then the keyword, then the target's pointer.
      {R"({"definitions": {"a": {"type": "integer"}}, "$ref": "#/definitions/a"})", "1",
       {" /definitions/a/type P", " /$ref P", " /definitions/a P"}, Draft::Draft7},
      // Two references share one target node and report per evaluation.
      {R"({"$defs": {"a": {"type": "string"}}, "properties": {"x": {"$ref": "#/$defs/a"}, "y": {"$ref": "#/$defs/a"}}})",
       R"({"x": 1, "y": "s"})",
       {"/x /$defs/a/type F", "/x /properties/x/$ref F", "/x /$defs/a F", " /properties/x F", "/y /$defs/a/type P",
        "/y /properties/y/$ref P", "/y /$defs/a P", " /properties/y P", " /properties F"}},
      // A reference to "#" has no target pointer: one event per reference.
      // The root is compiled once more as the target; inside that copy the
      // reference finds it pending, and each level of the instance evaluates
      // it again.
      {R"({"properties": {"next": {"$ref": "#"}}})", R"({"next": {"next": 1}})",
       {"/next/next /properties N", "/next/next /properties/next/$ref P", "/next /properties/next P",
        "/next /properties P", "/next /properties/next/$ref P", " /properties/next P", " /properties P"},
       Draft::Draft7},
      // Without descending, the second visit of the pending target with the
      // same instance counts as valid and reports nothing.
      {R"({"allOf": [{"$ref": "#"}]})", "1",
       {" /allOf/0 P", " /allOf P", " /allOf/0/$ref P", " /allOf/0 P", " /allOf P", " /allOf/0/$ref P",
        " /allOf/0 P", " /allOf P"},
       Draft::Draft7},
      // A reference to the schema itself constrains nothing.
      {R"({"$ref": "#"})", "1", {}, Draft::Draft7},
  });
}

TEST(ValidatorTrace, RepeatedTargetsReplay) {
  // q is reached three times at one instance location, p twice per
  // evaluation of q. With the run's memo awake (a run wakes it once its
  // shared nodes have been visited a few thousand times), each node's first
  // two evaluations report as they go; later visits replay the second's
  // events, merged with their counts and reported when the run's trace
  // ends: q's record once, then p's four replays (two inside q's second
  // evaluation, two through q's replayed record) as one event.
  auto check_rows = [](const std::vector<TraceRow>& rows) {
    for (const TraceRow& row : rows) {
      Validator validator = compiled(row.schema, row.draft);
      Json instance = testing::parse(row.instance);
      testing::Recorder recorder;
      ValidationContext context;
      context.wake_memo();
      EXPECT_EQ(validator.root().top_trace(instance, LazyLocation(), recorder, context), validator.is_valid(instance));
      EXPECT_EQ(recorder.events, row.events);
    }
  };
  check_rows({
      {R"({"$defs": {"p": {"type": "string"}, "q": {"allOf": [{"$ref": "#/$defs/p"}, {"$ref": "#/$defs/p"}]}},
           "properties": {"b": {"allOf": [{"$ref": "#/$defs/q"}, {"$ref": "#/$defs/q"}, {"$ref": "#/$defs/q"}]}}})",
       R"({"b": 1})",
       {// q, first: p twice, as it goes
        "/b /$defs/p/type F", "/b /$defs/q/allOf/0/$ref F", "/b /$defs/p F", "/b /$defs/q/allOf/0 F",
        "/b /$defs/p/type F", "/b /$defs/q/allOf/1/$ref F", "/b /$defs/p F", "/b /$defs/q/allOf/1 F",
        "/b /$defs/q/allOf F", "/b /properties/b/allOf/0/$ref F", "/b /$defs/q F", "/b /properties/b/allOf/0 F",
        // q, second (recorded): p replayed twice
        "/b /$defs/q/allOf/0/$ref F", "/b /$defs/p F", "/b /$defs/q/allOf/0 F", "/b /$defs/q/allOf/1/$ref F",
        "/b /$defs/p F", "/b /$defs/q/allOf/1 F", "/b /$defs/q/allOf F",
        "/b /properties/b/allOf/1/$ref F", "/b /$defs/q F", "/b /properties/b/allOf/1 F",
        // q, third: replayed
        "/b /properties/b/allOf/2/$ref F", "/b /$defs/q F", "/b /properties/b/allOf/2 F", "/b /properties/b/allOf F",
        " /properties/b F", " /properties F",
        // the replays: q's record, then p's, with the visits of both
        "/b /$defs/q/allOf/0/$ref F", "/b /$defs/p F", "/b /$defs/q/allOf/0 F", "/b /$defs/q/allOf/1/$ref F",
        "/b /$defs/p F", "/b /$defs/q/allOf/1 F", "/b /$defs/q/allOf F", "/b /$defs/p/type F x4"}},
  });
}

}  // namespace
}  // namespace varnitel

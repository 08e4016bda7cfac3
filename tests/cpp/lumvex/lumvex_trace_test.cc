// Trace recording: what a traced value counts in its schema's map (type and
// enum items, folded keywords, the root, first-covered times, the fully
// covered flag), and the recorder's rules for single events.

#include <gtest/gtest.h>

#include <string>         // std::string
#include <unordered_set>  // std::unordered_set
#include <vector>         // std::vector

#include "json/reader.h"
#include "lumvex/coverage.h"
#include "lumvex/trace.h"
#include "validator/pattern/engine.h"
#include "validator/validator.h"

namespace varnitel {
namespace {

Json parse(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

// A schema with its map, built and promoted as the document model does.
struct Traced {
  explicit Traced(std::string_view text, Draft draft = Draft::Draft4) : schema(parse(text)) {
    auto result = compile_validator(schema, draft);
    EXPECT_TRUE(result.has_value()) << text;
    if (result) compiled = std::move(*result);
    std::unordered_set<std::string> visited;
    build_keyword_map(schema, schema, draft, visited, "", map);
    promote_satisfiability(map);
    mark_invalid_patterns(map, compiled);
  }
  void trace(std::string_view instance, double timestamp = 1.0) {
    BacktrackBudget budget;
    trace_value(map, schema, parse(instance), compiled, timestamp, budget);
  }
  // "valid/invalid/not_applicable@first_covered" of one entry.
  std::string at(std::string_view path) const {
    const KeywordEntry* entry = map.find(path);
    if (entry == nullptr) return "absent";
    return std::to_string(entry->valid) + "/" + std::to_string(entry->invalid) + "/" +
           std::to_string(entry->not_applicable) + "@" + std::to_string(static_cast<int>(entry->first_covered));
  }

  Json schema;
  CompiledSchema compiled;
  KeywordCoverageMap map;
};

TEST(TraceRecording, TypeListItems) {
  Traced t(R"({"type": ["integer", "number"]})");
  t.trace("3");  // an integer is an "integer" and a "number"
  EXPECT_EQ(t.at("/type/0"), "1/1/0@0");
  EXPECT_EQ(t.at("/type/1"), "1/1/0@0");
  t.trace("3.5");
  t.trace("3.0");  // not an integer text
  EXPECT_EQ(t.at("/type/0"), "1/1/0@0");
  EXPECT_EQ(t.at("/type/1"), "3/3/0@0");
  EXPECT_EQ(t.at("/type"), "3/0/0@0");
  t.trace("\"x\"", 7.0);
  EXPECT_EQ(t.at("/type"), "3/1/0@7");
  EXPECT_EQ(t.at(""), "3/1/0@7");

  Traced single(R"({"type": "integer"})");
  single.trace("3");
  EXPECT_EQ(single.at("/type/0"), "absent");
}

TEST(TraceRecording, EnumItems) {
  Traced t(R"({"enum": ["y", "x", "x"]})");
  t.trace("\"x\"");
  EXPECT_EQ(t.at("/enum"), "1/0/0@0");
  EXPECT_EQ(t.at("/enum/1"), "1/0/0@0");
  EXPECT_EQ(t.at("/enum/2"), "0/0/0@0");
  t.trace("\"z\"");
  EXPECT_EQ(t.at("/enum/0"), "0/0/0@0");
  EXPECT_EQ(t.at("/enum"), "1/1/0@1");
  // Nested: the matched value is found at its instance location.
  Traced nested(R"({"properties": {"a": {"items": {"enum": [1, 2]}}}})");
  nested.trace(R"({"a": [2.0, 2]})");
  EXPECT_EQ(nested.at("/properties/a/items/enum/1"), "2/0/0@0");
}

// A long enum finds the matched item through its index: the first equal
// item counts, by value, in the map and in a copy of it.
TEST(TraceRecording, LongEnumItems) {
  Traced t(R"({"enum": [0, 1, 2, 3, 4, 5, 6, 7, 8, "x", {"a": [1]}, 2.0e0, 1e-2000000, 0e5, {"a": [1.0]}]})");
  t.trace("2.0");
  t.trace(R"({"a": [1e0]})");
  t.trace("1e-2000000");
  t.trace("-0.0");
  t.trace("9");
  EXPECT_EQ(t.at("/enum/2"), "1/0/0@0");
  EXPECT_EQ(t.at("/enum/11"), "0/0/0@0");
  EXPECT_EQ(t.at("/enum/10"), "1/0/0@0");
  EXPECT_EQ(t.at("/enum/14"), "0/0/0@0");
  EXPECT_EQ(t.at("/enum/12"), "1/0/0@0");
  EXPECT_EQ(t.at("/enum/0"), "1/0/0@0");
  EXPECT_EQ(t.at("/enum/13"), "0/0/0@0");
  EXPECT_EQ(t.at("/enum"), "4/1/0@1");
  KeywordCoverageMap copy = t.map;
  BacktrackBudget budget;
  trace_value(copy, t.schema, parse("\"x\""), t.compiled, 2.0, budget);
  EXPECT_EQ(copy.find("/enum/9")->valid, 1u);
  EXPECT_EQ(t.at("/enum/9"), "0/0/0@0");
}

TEST(TraceRecording, FoldedKeywordsMarkedWhenTheirSchemaPasses) {
  Traced t(R"({"type": "object", "additionalProperties": true, "uniqueItems": false,
               "properties": {"a": {"type": "array", "uniqueItems": false}}})");
  ASSERT_EQ(t.map.find("/additionalProperties")->sat(), Satisfiability::NeedsValid);
  t.trace("5", 3.0);  // fails at the root: nothing marked
  EXPECT_EQ(t.at("/additionalProperties"), "0/0/0@0");
  t.trace(R"({"a": 1})", 4.0);  // the root fails again ("a" is no array)
  EXPECT_EQ(t.at("/additionalProperties"), "0/0/0@0");
  t.trace(R"({"b": 1})", 5.0);
  EXPECT_EQ(t.at("/additionalProperties"), "1/0/0@5");
  EXPECT_EQ(t.at("/uniqueItems"), "1/0/0@5");
  EXPECT_EQ(t.at("/properties/a/uniqueItems"), "0/0/0@0");  // "a" was not there
  t.trace(R"({"a": []})", 6.0);
  EXPECT_EQ(t.at("/additionalProperties"), "1/0/0@5");  // marked once
  EXPECT_EQ(t.at("/properties/a/uniqueItems"), "1/0/0@6");
}

TEST(TraceRecording, FullyCoveredByTheLastKeyword) {
  Traced t(R"({"type": "string", "minLength": 2, "example": "ab"})");
  t.trace("\"ab\"", 1.0);
  EXPECT_FALSE(t.map.fully_covered);
  EXPECT_EQ(t.at("/example"), "1/0/0@0");  // an example needs both outcomes too
  t.trace("\"a\"", 2.0);
  EXPECT_FALSE(t.map.fully_covered);  // /type never failed
  EXPECT_EQ(t.at("/example"), "1/1/0@2");
  t.trace("5", 3.0);
  EXPECT_TRUE(t.map.fully_covered);
  EXPECT_EQ(t.at("/type"), "2/1/0@3");
  EXPECT_EQ(t.at("/minLength"), "1/1/1@2");  // NotApplicable to 5
}

TEST(TraceRecording, ManyLocationsCountedOnceEach) {
  // More keyword locations than the recorder's first table holds.
  std::string schema = R"({"type": "object", "properties": {)";
  std::string instance = "{";
  for (int i = 0; i < 200; ++i) {
    std::string name = "\"p" + std::to_string(i) + "\"";
    schema += (i ? ", " : "") + name + R"(: {"type": "integer", "minimum": 0})";
    instance += (i ? ", " : "") + name + ": " + std::to_string(i);
  }
  Traced t(schema + "}}");
  t.trace(instance + "}", 1.0);
  t.trace(instance + "}", 2.0);
  for (int i = 0; i < 200; ++i) {
    std::string at = "/properties/p" + std::to_string(i);
    ASSERT_EQ(t.at(at + "/type"), "2/0/0@0") << at;
    ASSERT_EQ(t.at(at + "/minimum"), "2/0/0@0") << at;
  }
}

// Once an entry is covered, later outcomes only raise its counts; a copy of
// the map counts on its own entries, not on those of the map it came from.
TEST(TraceRecording, CoveredEntriesKeepCountingAndCopiesCountApart) {
  Traced t(R"({"type": "integer", "minimum": 0, "enum": [1, -1]})");
  for (const char* value : {"1", "-1", "\"x\"", "1", "1", "-1"}) t.trace(value, 1.0);
  EXPECT_EQ(t.at("/type"), "5/1/0@1");
  EXPECT_EQ(t.at("/minimum"), "3/2/1@1");
  EXPECT_EQ(t.at("/enum/0"), "3/0/0@0");  // enum items count on every pass
  EXPECT_EQ(t.at("/enum/1"), "2/0/0@0");

  KeywordCoverageMap copy = t.map;
  BacktrackBudget budget;
  trace_value(copy, t.schema, parse("1"), t.compiled, 2.0, budget);
  trace_value(copy, t.schema, parse("-1"), t.compiled, 2.0, budget);
  EXPECT_EQ(t.at("/type"), "5/1/0@1");
  EXPECT_EQ(t.at("/enum/0"), "3/0/0@0");
  EXPECT_EQ(copy.find("/type")->valid, 7u);
  EXPECT_EQ(copy.find("/minimum")->invalid, 3u);
  EXPECT_EQ(copy.find("/enum/0")->valid, 4u);
  EXPECT_EQ(copy.find("/enum/1")->valid, 3u);
}

// Single events through the recorder.
class RecorderEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    map.insert("", KeywordEntry::make(EntryKind::Node, Satisfiability::Both));
    map.insert("/a", KeywordEntry::make(EntryKind::Keyword, Satisfiability::Both));
    map.insert("/b", KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsInvalid));
    map.insert("/x", KeywordEntry::make(EntryKind::Example, Satisfiability::Both));
    map.insert("/$defs/a/$recursiveRef/type", KeywordEntry::make(EntryKind::Element, Satisfiability::Both));
    map.insert("/properties/a/$dynamicRef", KeywordEntry::make(EntryKind::Element, Satisfiability::Both));
  }
  void event(std::string_view location, TraceOutcome outcome, double timestamp) {
    TraceRecorder recorder(map, schema, instance, timestamp);
    recorder.record_trace_event(LazyLocation(), location, outcome);
  }
  KeywordCoverageMap map;
  Json schema = Json::object({});
  Json instance;
};

TEST_F(RecorderEvents, CountsAndFirstCovered) {
  event("/$defs/a/$recursiveRef/type", TraceOutcome::Passed, 1.0);
  EXPECT_EQ(map.find("/$defs/a/$recursiveRef/type")->valid, 0u);
  event("/properties/a/$dynamicRef", TraceOutcome::Passed, 1.0);
  EXPECT_EQ(map.find("/properties/a/$dynamicRef")->valid, 1u);

  event("/a", TraceOutcome::Passed, 1.0);
  event("/a", TraceOutcome::Passed, 2.0);
  event("/a", TraceOutcome::Failed, 3.0);
  event("/a", TraceOutcome::Failed, 4.0);
  EXPECT_EQ(map.find("/a")->first_covered, 3.0);
  for (int i = 0; i < 4; ++i) event("/x", TraceOutcome::Passed, 5.0);
  event("/x", TraceOutcome::Failed, 6.0);
  EXPECT_EQ(map.find("/x")->first_covered, 6.0);

  // A NotApplicable changes no coverage; an unknown path changes nothing,
  // not even the flag.
  event("/b", TraceOutcome::NotApplicable, 7.0);
  EXPECT_EQ(map.find("/b")->not_applicable, 1u);
  EXPECT_FALSE(map.fully_covered);
  event("/b", TraceOutcome::Failed, 8.0);
  EXPECT_TRUE(map.fully_covered);  // Node, Example and Element entries do not count
}

// Every entry's counts, first-covered time and notes, and the map's flag.
std::vector<std::string> map_state(const KeywordCoverageMap& map) {
  std::vector<std::string> state;
  for (const auto& [path, entry] : map)
    state.push_back(std::string(path) + " " + std::to_string(entry.valid) + "/" + std::to_string(entry.invalid) +
                    "/" + std::to_string(entry.not_applicable) + "@" + std::to_string(entry.first_covered) + " " +
                    std::to_string(entry.recorder_notes));
  state.push_back(map.fully_covered ? "fully covered" : "not fully covered");
  return state;
}

// The pattern checks of one recorded value share a budget. A body of 3,000
// strings, as items or member names, each taking about 364,000 steps to
// decide (and valid when decided): the budget decides the first few and
// stops the next, so the value counts on no entry, as one the work budget
// stops, and the checks after it go undecided without running the engine.
// The evaluation of "unevaluatedProperties" matches the names again, on the
// same budget.
TEST(TraceRecording, AValueWhosePatternChecksOutrunTheBudgetCountsNothing) {
  const std::string costly = "^(?=a)(?:(a|aa)*c|a*b)";
  const std::string item = std::string(23, 'a') + "b";
  struct Form {
    std::string schema;  // "%" stands for the pattern
    std::string counted;
    bool names;  // the strings are member names, else items
    std::string one;  // the counts at `counted` after one string
  };
  const Form forms[] = {
      {R"({"type": "array", "items": {"pattern": "%"}})", "/items/pattern", false, "1/0/0@0"},
      {R"({"patternProperties": {"%": {}}})", "/patternProperties/%", true, "1/0/0@1"},
      {R"({"patternProperties": {"%": {}}, "additionalProperties": false})", "/patternProperties/%", true,
       "1/0/0@1"},
      {R"({"propertyNames": {"pattern": "%"}})", "/propertyNames/pattern", true, "1/0/0@0"},
      {R"({"patternProperties": {"%": {}}, "unevaluatedProperties": false})", "/unevaluatedProperties", true,
       "1/0/0@0"},
  };
  auto body = [&](bool names, int count) {
    std::string text = names ? "{" : "[";
    for (int i = 0; i < count; ++i) {
      text += i ? ", \"" : "\"";
      text += item;
      text += names ? std::to_string(10000 + i) + "\": 0" : "\"";
    }
    return text + (names ? "}" : "]");
  };
  for (const Form& form : forms) {
    std::string schema = form.schema, counted = form.counted;
    schema.replace(schema.find('%'), 1, costly);
    if (auto at = counted.find('%'); at != std::string::npos) counted.replace(at, 1, costly);
    Traced t(schema, Draft::Draft202012);
    t.trace(body(form.names, 1));
    EXPECT_EQ(t.at(counted), form.one) << form.schema;
    EXPECT_TRUE(t.at("").starts_with("1/0/0@")) << form.schema;
    const std::vector<std::string> before = map_state(t.map);
    t.trace(body(form.names, 3000), 2.0);
    EXPECT_EQ(map_state(t.map), before) << form.schema;
    EXPECT_EQ(t.map.stopped_values, 1u) << form.schema;
  }
}

// Schemas S0 .. S6 that each reach all the others at one instance: the
// paths through them multiply past what the evaluation memo can fold, and
// the work budget stops the value that enters them.
std::string clique_defs() {
  std::string defs;
  for (int i = 0; i < 7; ++i) {
    std::string refs;
    for (int j = 0; j < 7; ++j)
      if (j != i) refs += (refs.empty() ? "" : ", ") + std::string(R"({"$ref": "#/$defs/S)") + std::to_string(j) + R"("})";
    defs += (i ? ", " : "") + std::string(R"("S)") + std::to_string(i) + R"(": {"type": "integer", "anyOf": [)" + refs +
            "]}";
  }
  return R"("$defs": {)" + defs + "}";
}

// What a recorder changed, it can undo: counts, items, first-covered times,
// folded marks and their notes, the fully covered flag. A run whose memo
// never woke took no notes: the same run again gives what to take off.
TEST(TraceRecording, DiscardUndoesEveryChange) {
  Traced t(R"({"type": ["object", "null"], "additionalProperties": true,
               "properties": {"e": {"enum": [1, 2]}, "n": {"type": "object", "uniqueItems": false}}})");
  t.trace(R"({"e": 1})", 1.0);
  const std::vector<std::string> before = map_state(t.map);
  Json instance = parse(R"({"e": 2, "n": {}})");
  TraceRecorder recorder(t.map, t.schema, instance, 2.0);
  EXPECT_TRUE(t.compiled.validator->trace(instance, recorder));
  EXPECT_EQ(t.at("/properties/e/enum/1"), "1/0/0@0");
  EXPECT_EQ(t.at("/properties/n/uniqueItems"), "1/0/0@2");
  EXPECT_TRUE(t.map.recording->touched.empty());
  recorder.discard(*t.compiled.validator);
  EXPECT_EQ(map_state(t.map), before);
  // The map counts on as if that value had never come.
  t.trace(R"({"e": 2, "n": {}})", 3.0);
  EXPECT_EQ(t.at("/properties/e/enum/1"), "1/0/0@0");
  EXPECT_EQ(t.at("/properties/n/uniqueItems"), "1/0/0@3");
}

// The stopped value changed entries before the memo woke (the enum, the
// folded mark, the clique's first visits), after it (the rest of the
// clique), and both: every change goes.
TEST(TraceRecording, AValueTheWorkBudgetStopsCountsNothing) {
  Traced t(R"({"type": "object", "additionalProperties": true,
               "properties": {"e": {"enum": [1, 2]}, "n": {"type": "object", "uniqueItems": false},
                              "z": {"$ref": "#/$defs/S0"}}, )" +
               clique_defs() + "}",
           Draft::Draft202012);
  t.trace(R"({"e": 1})", 1.0);
  const std::vector<std::string> before = map_state(t.map);
  EXPECT_EQ(t.map.stopped_values, 0u);
  t.trace(R"({"e": 2, "n": {}, "z": 1})", 2.0);
  EXPECT_EQ(map_state(t.map), before);
  EXPECT_EQ(t.map.stopped_values, 1u);
  t.trace(R"({"e": 2})", 3.0);
  EXPECT_EQ(t.at("/properties/e/enum/1"), "1/0/0@0");
  EXPECT_EQ(t.at(""), "2/0/0@0");  // the two values that counted
}

TEST_F(RecorderEvents, UnknownPathDoesNotSetTheFlag) {
  map = KeywordCoverageMap();
  map.insert("", KeywordEntry::make(EntryKind::Node, Satisfiability::Both));
  event("/nowhere", TraceOutcome::Passed, 1.0);
  EXPECT_FALSE(map.fully_covered);
  event("", TraceOutcome::NotApplicable, 1.0);
  EXPECT_TRUE(map.fully_covered);  // no Keyword entry at all
}

}  // namespace
}  // namespace varnitel

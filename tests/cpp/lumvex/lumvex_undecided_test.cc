// What a pattern no engine runs does to the keywords above it. The OpenAPI
// compilation takes such a pattern out and marks its place; the check it
// would have made is undecided, so a keyword that could turn on it counts
// neither way. Each row is checked against every way the pattern could
// have gone: a pattern of the literal strings it matches in its place, for
// every subset of the strings it would be asked about. Every Passed or
// Failed that the undecided run reports must be what every assignment
// reports at the same place; the root, and the row's keyword, are
// undecided exactly where the assignments disagree.

#include <gtest/gtest.h>

#include <map>     // std::map
#include <string>  // std::string
#include <vector>  // std::vector

#include "json/reader.h"
#include "json/writer.h"
#include "lumvex/coverage.h"
#include "validator/context.h"
#include "validator/node.h"
#include "validator/trace.h"
#include "validator/undecided.h"
#include "validator/validator.h"

namespace varnitel {
namespace {

Json parse(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

// Events per (instance location, keyword location), in order: P, F or N.
struct Run {
  bool valid = false;
  bool undecided = false;
  char cases = 'N';  // the verdict decided by cases where the run left it undecided
  std::map<std::string, std::string> events;
  char verdict() const { return !valid ? 'F' : undecided ? 'N' : 'P'; }
};

char letter(Decision decision) { return "PFN"[static_cast<int>(decision)]; }

class Collector final : public TraceCallback {
 public:
  explicit Collector(Run& run) : run_(run) {}
  void report(const TraceEvent& event) override {
    std::string key(event.instance_location.to_location().text());
    key += ' ';
    key += event.keyword_location.text();
    run_.events[key] += "PFN"[static_cast<int>(event.outcome)];
  }

 private:
  Run& run_;
};

// `schema` with `"@"` replaced by the pattern's JSON text.
std::string with_pattern(std::string_view schema, std::string_view pattern) {
  std::string text(schema);
  std::string quoted = to_json(Json::string(pattern));
  for (std::size_t at = text.find("\"@\""); at != std::string::npos; at = text.find("\"@\"", at + quoted.size()))
    text.replace(at, 3, quoted);
  return text;
}

Run traced(std::string_view schema, Draft draft, const Json& instance, bool expect_refused) {
  Json value = parse(schema);
  auto compiled = compile_validator(value, draft);
  Run run;
  if (!compiled) {
    ADD_FAILURE() << schema << ": " << compiled.error().message;
    return run;
  }
  EXPECT_EQ(!compiled->invalid_patterns.empty(), expect_refused) << schema;
  Collector collector(run);
  ValidationContext context;
  RefusedAnswers asked;
  context.set_refused_answers(&asked);
  run.valid = compiled->validator->trace(instance, collector, context);
  run.undecided = run.valid && context.undecided();
  run.cases = run.undecided ? letter(compiled->validator->decide_by_cases(instance, asked)) : run.verdict();
  // is_valid says the same, and so do both with the evaluation memo awake
  // from the start (shared nodes then answer from what it kept).
  for (bool woken : {false, true}) {
    ValidationContext again;
    if (woken) again.wake_memo();
    bool valid = compiled->validator->root().is_valid(instance, again);
    EXPECT_EQ(valid, run.valid) << schema;
    EXPECT_EQ(valid && again.undecided(), run.undecided) << schema;
  }
  Run memoised;
  Collector memo_collector(memoised);
  ValidationContext woken;
  woken.wake_memo();
  memoised.valid = compiled->validator->trace(instance, memo_collector, woken);
  EXPECT_EQ(memoised.valid && woken.undecided(), run.undecided) << schema;
  for (auto& [key, outcomes] : run.events)
    EXPECT_EQ(memoised.events[key].find_first_not_of(outcomes), std::string::npos) << key;
  return run;
}

struct Row {
  const char* schema;    // "@" stands for the refused pattern
  const char* instance;  // strings it would be asked about: `strings`
  std::vector<const char*> strings;
  char verdict;             // of the whole value: P, F or N (undecided)
  const char* keyword = nullptr;  // "instance-location keyword-location" that must agree too
  Draft draft = Draft::Draft202012;
};

// `by_cases`: a row the run leaves undecided though every assignment
// agrees (one check that two places depend on), which cases decide.
void check(const Row& row, std::string_view refused, bool by_cases = false) {
  SCOPED_TRACE(std::string(row.schema) + " on " + row.instance + " with " + std::string(refused));
  Json instance = parse(row.instance);
  Run undecided = traced(with_pattern(row.schema, refused), row.draft, instance, true);
  std::vector<Run> assignments;
  for (std::size_t mask = 0; mask < (std::size_t{1} << row.strings.size()); ++mask) {
    std::string literal = "^(?:";
    bool any = false;
    for (std::size_t i = 0; i < row.strings.size(); ++i)
      if (mask & (std::size_t{1} << i)) {
        literal += any ? "|" : "";
        literal += row.strings[i];
        any = true;
      }
    literal += ")$";
    assignments.push_back(traced(with_pattern(row.schema, any ? literal : "(?!)"), row.draft, instance, false));
  }
  // Soundness: a decided event is what every assignment reports there.
  for (const auto& [key, outcomes] : undecided.events) {
    for (const Run& assignment : assignments) {
      auto found = assignment.events.find(key);
      if (found == assignment.events.end()) continue;
      ASSERT_EQ(found->second.size(), outcomes.size()) << key;
      for (std::size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i] != 'N') EXPECT_EQ(found->second[i], outcomes[i]) << key;
    }
  }
  // The verdict and the row's keyword: decided where every assignment
  // agrees, undecided where they do not.
  auto agreed = [&](auto&& outcome_of) {
    char first = outcome_of(assignments.front());
    for (const Run& assignment : assignments)
      if (outcome_of(assignment) != first) return 'N';
    return first;
  };
  char verdict = agreed([](const Run& run) { return run.verdict(); });
  EXPECT_EQ(undecided.verdict(), by_cases ? 'N' : verdict);
  EXPECT_EQ(undecided.cases, verdict);
  EXPECT_EQ(verdict, row.verdict);
  if (row.keyword != nullptr) {
    auto last = [&](const Run& run) {
      auto found = run.events.find(row.keyword);
      return found == run.events.end() ? '-' : found->second.back();
    };
    EXPECT_EQ(last(undecided), agreed(last)) << row.keyword;
  }
}

// An engine's refusal (a look-behind of no fixed length), one the parser
// refuses, and a back-reference ECMA-262 reads otherwise than the engines.
constexpr const char* kRefusedByEngine = "(?<=a+)b";
constexpr const char* kRefusedBySyntax = "(?i)^admin$";
constexpr const char* kRefusedBackReference = "^(?:(a)|b)+\\1$";

TEST(UndecidedPatterns, ApplicatorsAboveARefusedPatternAgreeWithEveryAssignment) {
  const Row rows[] = {
      {R"({"type": "string", "not": {"pattern": "@"}})", R"("bob")", {"bob"}, 'N', " /not"},
      {R"({"type": "string", "not": {"pattern": "@"}})", "5", {}, 'F', " /type"},
      {R"({"oneOf": [{"pattern": "@"}, {"pattern": "^c"}]})", R"("cb")", {"cb"}, 'N', " /oneOf"},
      {R"({"oneOf": [{"pattern": "@"}, {"pattern": "^c"}]})", R"("ab")", {"ab"}, 'N', " /oneOf"},
      {R"({"oneOf": [{"pattern": "@"}, {"type": "string"}, {"minLength": 1}]})", R"("cb")", {"cb"}, 'F', " /oneOf"},
      {R"({"anyOf": [{"pattern": "@"}, {"minLength": 5}]})", R"("cb")", {"cb"}, 'N', " /anyOf"},
      {R"({"not": {"anyOf": [{"pattern": "@"}, {"const": "cb"}]}})", R"("cb")", {"cb"}, 'F', " /not"},
      {R"({"not": {"allOf": [{"pattern": "@"}, {"maxLength": 1}]}})", R"("cb")", {"cb"}, 'P', " /not"},
      {R"({"not": {"allOf": [{"pattern": "@"}, {"maxLength": 5}]}})", R"("cb")", {"cb"}, 'N', " /not/allOf"},
      {R"({"not": {"pattern": "@", "maxLength": 1}})", R"("cb")", {"cb"}, 'P', " /not"},
      {R"({"if": {"pattern": "@"}, "then": {"minLength": 5}})", R"("cb")", {"cb"}, 'N', " /if"},
      {R"({"if": {"pattern": "@"}, "then": {"minLength": 5}})", R"("cbcbcb")", {"cbcbcb"}, 'P', " /if"},
      {R"({"if": {"pattern": "@"}, "then": {"minLength": 1}, "else": {"maxLength": 1}})", R"("cb")", {"cb"}, 'N'},
      {R"({"if": {"pattern": "@"}, "then": {"minLength": 1}, "else": {"maxLength": 5}})", R"("cb")", {"cb"}, 'P'},
      {R"({"if": {"type": "string"}, "then": {"not": {"pattern": "@"}}, "else": {"minimum": 1}})", "0", {}, 'F'},
      {R"({"contains": {"pattern": "@"}, "maxContains": 1})", R"(["ab", "cb"])", {"ab", "cb"}, 'N', " /maxContains"},
      {R"({"contains": {"pattern": "@"}, "minContains": 2})", R"(["ab", "cb", "x"])", {"ab", "cb", "x"}, 'N',
       " /minContains"},
      {R"({"contains": {"pattern": "@"}, "maxContains": 1})", R"([1, 2])", {}, 'F', " /contains"},
      {R"({"contains": {"pattern": "@"}, "maxContains": 0})", R"(["ab"])", {"ab"}, 'F', " /maxContains"},
      {R"({"contains": {"anyOf": [{"pattern": "@"}, {"type": "number"}]}, "maxContains": 1})", R"([1, 2, "a"])",
       {"a"}, 'F', " /maxContains"},
      {R"({"not": {"dependentSchemas": {"a": {"properties": {"a": {"pattern": "@"}}}}}})", R"({"a": "ab"})", {"ab"},
       'N', " /not/dependentSchemas"},
      {R"({"not": {"propertyNames": {"pattern": "@"}}})", R"({"ab": 1})", {"ab"}, 'N', " /not/propertyNames"},
      {R"({"propertyNames": {"not": {"pattern": "@"}}, "required": ["x"]})", R"({"ab": 1})", {"ab"}, 'F'},
      {R"({"not": {"patternProperties": {"@": {"type": "string"}}}})", R"({"ab": 1})", {"ab"}, 'N', " /not"},
      {R"({"not": {"patternProperties": {"@": {"type": "string"}}}})", R"({"ab": "x"})", {"ab"}, 'F', " /not"},
      // The names left hold a member the refused one might fail.
      {R"({"patternProperties": {"@": false, "^c": {}}})", R"({"cb": 0})", {"cb"}, 'N', " /patternProperties"},
      {R"({"patternProperties": {"@": {"type": "string"}, "^c": {}}})", R"({"cb": "x"})", {"cb"}, 'P',
       " /patternProperties"},
      // Beside "additionalProperties": a member that fails both the refused
      // name's subschema and it fails whichever way the name goes.
      {R"({"not": {"patternProperties": {"@": {"type": "string"}}, "additionalProperties": false}})", R"({"x": 1})",
       {"x"}, 'P', " /not"},
      {R"({"not": {"patternProperties": {"@": {"type": "string"}}, "additionalProperties": false}})", R"({"x": "s"})",
       {"x"}, 'N', " /not"},
      {R"({"not": {"patternProperties": {"@": {}, "^y": {}}, "properties": {"z": {}}, "additionalProperties": false}})",
       R"({"y": 1, "z": 2})", {"y", "z"}, 'F', " /not"},
      {R"({"not": {"patternProperties": {"@": {}}, "unevaluatedProperties": false}})", R"({"ab": 1})", {"ab"}, 'N',
       " /not"},
      // Beside "unevaluatedProperties" likewise, though the keyword itself
      // holds when the name matches.
      {R"({"not": {"patternProperties": {"@": {"type": "string"}}, "unevaluatedProperties": false}})", R"({"ab": 1})",
       {"ab"}, 'P', " /not"},
      {R"({"patternProperties": {"@": {"type": "string"}}, "unevaluatedProperties": {"type": "string"}})",
       R"({"cb": "x", "ab": 1})", {"ab", "cb"}, 'F', " /unevaluatedProperties"},
      {R"({"patternProperties": {"@": {"type": "string"}}, "unevaluatedProperties": false})", R"({"ab": "x"})", {"ab"},
       'N', " /unevaluatedProperties"},
      {R"({"allOf": [{"patternProperties": {"@": {"type": "string"}}, "properties": {"x": {}}}],
           "unevaluatedProperties": false})",
       R"({"ab": 1, "x": 1})", {"ab"}, 'F'},
      {R"({"$defs": {"b": {"patternProperties": {"@": {"type": "string"}}}}, "$ref": "#/$defs/b",
           "unevaluatedProperties": false})",
       R"({"ab": 1})", {"ab"}, 'F', " /unevaluatedProperties"},
      {R"({"patternProperties": {"@": {"type": "string"}}, "properties": {"ab": {}}, "unevaluatedProperties": false})",
       R"({"ab": 1, "cb": "x"})", {"ab", "cb"}, 'N'},
      {R"({"anyOf": [{"properties": {"a": {"pattern": "@"}}}], "unevaluatedProperties": false})", R"({"a": "ab"})",
       {"ab"}, 'N'},
      {R"({"anyOf": [{"properties": {"a": {"pattern": "@"}}}, {"properties": {"a": {"type": "string"}}}],
           "unevaluatedProperties": false})",
       R"({"a": "ab"})", {"ab"}, 'P'},
      {R"({"contains": {"pattern": "@"}, "minContains": 0, "unevaluatedItems": false})", R"(["ab"])", {"ab"}, 'N',
       " /unevaluatedItems"},
      {R"({"$defs": {"s": {"not": {"pattern": "@"}}}, "items": {"$ref": "#/$defs/s"}})", R"(["ab", "cb"])",
       {"ab", "cb"}, 'N', " /items"},
      // A shared node, reached through several references.
      {R"({"$defs": {"s": {"not": {"pattern": "@"}}}, "allOf": [{"$ref": "#/$defs/s"}, {"$ref": "#/$defs/s"}]})",
       R"("ab")", {"ab"}, 'N', " /allOf"},
      {R"({"$defs": {"s": {"pattern": "@"}}, "not": {"anyOf": [{"$ref": "#/$defs/s"}, {"$ref": "#/$defs/s"}]}})",
       R"("ab")", {"ab"}, 'N', " /not"},
      // A refused name's subschema holding a refused pattern, in a schema
      // reached through an anchor (compiled, and its errors placed, from
      // there).
      {R"({"$dynamicRef": "#n", "$defs": {"n": {"$dynamicAnchor": "n", "patternProperties": {"@": {"pattern": "@"}}}}})",
       R"({"ab": "x"})", {"ab", "x"}, 'N'},
      {R"({"$ref": "#n", "$defs": {"n": {"$anchor": "n",
           "patternProperties": {"@": {"properties": {"k": {"not": {"pattern": "@"}}}}}}}})",
       R"({"ab": {"k": "ab"}})", {"ab"}, 'N'},

      // Draft 4, as Swagger 2.0 and OpenAPI 3.0 read schemas.
      {R"({"type": "string", "not": {"pattern": "@"}})", R"("bob")", {"bob"}, 'N', " /not", Draft::Draft4},
      {R"({"not": {"patternProperties": {"@": {"type": "string"}}, "additionalProperties": false}})", R"({"x": 1})",
       {"x"}, 'P', " /not", Draft::Draft4},
  };
  for (const Row& row : rows)
    for (const char* refused : {kRefusedByEngine, kRefusedBySyntax, kRefusedBackReference}) check(row, refused);
}

TEST(UndecidedPatterns, OneCheckThatTwoPlacesDependOnIsDecidedByCases) {
  const Row rows[] = {
      // "contains" takes the item or "unevaluatedItems" fails it.
      {R"({"contains": {"pattern": "@"}, "minContains": 0, "maxContains": 0, "unevaluatedItems": false})", R"(["b"])",
       {"b"}, 'F'},
      {R"({"unevaluatedItems": false, "contains": {"pattern": "@"}, "maxContains": 1})", R"(["ab", "b"])",
       {"ab", "b"}, 'F'},
      {R"({"unevaluatedItems": false, "contains": {"pattern": "@"}, "maxContains": 3})", R"(["ab", "b", "cb", "x"])",
       {"ab", "b", "cb", "x"}, 'F'},
      {R"({"unevaluatedItems": false, "oneOf": [{"oneOf": [{"contains": {"pattern": "@"}}, {}]}]})", R"(["cb"])",
       {"cb"}, 'F'},
      // The same pattern at two places, and at a name and a value.
      {R"({"anyOf": [{"pattern": "@"}, {"not": {"pattern": "@"}}]})", R"("cb")", {"cb"}, 'P'},
      {R"({"allOf": [{"pattern": "@"}, {"not": {"pattern": "@"}}]})", R"("cb")", {"cb"}, 'F'},
      {R"({"propertyNames": {"pattern": "@"}, "properties": {"ab": {"not": {"pattern": "@"}}}})", R"({"ab": "ab"})",
       {"ab"}, 'F'},
      // A refused name, asked whether it matches a member.
      {R"({"anyOf": [{"patternProperties": {"@": {"type": "integer"}}},
                     {"not": {"patternProperties": {"@": {"type": "integer"}}}}]})",
       R"({"ab": "s"})", {"ab"}, 'P'},
      {R"({"allOf": [{"patternProperties": {"@": {"type": "integer"}}},
                     {"not": {"patternProperties": {"@": {"type": "integer"}}}}]})",
       R"({"ab": "s"})", {"ab"}, 'F'},
      {R"({"patternProperties": {"@": {"type": "integer"}}, "properties": {"ab": {"pattern": "@"}}})",
       R"({"ab": "ab"})", {"ab"}, 'F'},
      // Names whose subschema holds every member ask nothing: the one
      // unknown that decides is not crowded out.
      {R"({"patternProperties": {"@": {}},
           "properties": {"s": {"anyOf": [{"pattern": "@"}, {"not": {"pattern": "@"}}]}}})",
       R"({"s": "x", "a": 1, "b": 2, "c": 3, "d": 4})", {"x"}, 'P'},
  };
  for (const Row& row : rows)
    for (const char* refused : {kRefusedByEngine, kRefusedBySyntax, kRefusedBackReference}) check(row, refused, true);
}

TEST(UndecidedPatterns, ARefusedBackReferenceIsUndecidedToo) {
  const Row rows[] = {
      {R"({"not": {"pattern": "@"}})", R"("aba")", {"aba"}, 'N', " /not"},
      {R"({"not": {"pattern": "@", "maxLength": 2}})", R"("aba")", {"aba"}, 'P', " /not"},
      {R"({"not": {"patternProperties": {"@": {"type": "string"}}}})", R"({"aba": 1})", {"aba"}, 'N', " /not"},
  };
  for (const Row& row : rows) check(row, kRefusedBackReference);
}

}  // namespace
}  // namespace varnitel

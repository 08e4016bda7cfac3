// The OpenAPI compilation: the formats and keywords every schema gets, the
// retry that takes refused patterns out and puts them back, the five
// attempts, the rewrites of each side of an exchange, the base URI, and
// remote references through the build's one retriever.

#include <gtest/gtest.h>

#include <array>     // std::array
#include <chrono>    // std::chrono::steady_clock
#include <initializer_list>  // std::initializer_list
#include <optional>  // std::optional
#include <set>       // std::set
#include <unordered_set>  // std::unordered_set

#include "json/reader.h"
#include "json/writer.h"
#include "lumvex/coverage.h"
#include "lumvex/meta_regions.h"
#include "lumvex/openapi_formats.h"
#include "lumvex/preprocess.h"
#include "referencing/retrieval/default_retrieve.h"
#include "referencing/retrieval/retriever.h"
#include "suite/loopback_server.h"
#include "validator/trace.h"
#include "validator/validator.h"

namespace varnitel {
namespace {

Json parse(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Json();
}

CompiledSchema compiled(std::string_view schema, Draft draft = Draft::Draft4) {
  Json value = parse(schema);
  auto result = compile_validator(value, draft);
  if (!result) {
    ADD_FAILURE() << schema << ": " << result.error().message;
    return {};
  }
  return std::move(*result);
}

// The outcome the trace reports at the one keyword of the schema's root:
// P, F or N.
class LastOutcome final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override { outcome = "PFN"[static_cast<int>(event.outcome)]; }
  char outcome = '?';
};

TEST(OpenApiCompile, Formats) {
  struct Row {
    const char* format;
    const char* instance;
    char outcome;
  };
  const Row rows[] = {
      {"int32", "2147483647", 'P'},
      {"int32", "2147483648", 'F'},
      {"int32", "-2147483648", 'P'},
      {"int32", "3.0", 'P'},
      {"int32", "3.5", 'F'},
      {"int32", "\"12\"", 'F'},  // a string is no int32: Failed, not NotApplicable
      {"int64", "9223372036854775807", 'P'},
      {"int64", "9223372036854775808", 'F'},
      {"int64", "9007199254740992.0", 'P'},
      {"int64", "1e16", 'F'},  // above 2^53 on the float path
      {"int64", "1e3", 'P'},
      {"int32", "1e-2000000", 'F'},  // no integer, though its double is 0
      {"int64", "1.0000000000000000001", 'F'},
      {"double", "1e308", 'P'},
      {"double", "1e309", 'F'},
      {"double", "true", 'F'},
      {"uuid4", "\"123e4567-e89b-42d3-c456-426614174000\"", 'F'},  // variant c
      {"uuid4", "\"123e4567-e89b-42d3-8456-426614174000\"", 'P'},
      {"uuid4", "\"123e4567-e89b-12d3-8456-426614174000\"", 'F'},  // version 1
      {"uuid", "\"123e4567-e89b-42d3-c456-426614174000\"", 'P'},
      {"uuid", "5", 'N'},
      {"binary", "\"anything\"", 'P'},
      {"binary", "5", 'N'},
      {"byte", "\"!!\"", 'P'},
      {"uri-reference", "\"a/b\"", 'P'},
      {"iri", "\"a/b\"", 'F'},
      {"iri-reference", "\"/\xc3\xa9\"", 'P'},
      {"uri-reference", "\"/\xc3\xa9\"", 'F'},
      {"duration", "\"P1D\"", 'P'},
      {"json-pointer", "\"a\"", 'F'},
      {"relative-json-pointer", "\"0/a\"", 'P'},
      {"uri-template", "\"{a\"", 'F'},
      {"idn-hostname", "\"example.com\"", 'P'},
      {"no-such-format", "5", '?'},  // ignored: no validator, no event
  };
  for (Draft draft : {Draft::Draft4, Draft::Draft202012}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.format) + " " + row.instance);
      CompiledSchema schema = compiled(std::string(R"({"format":")") + row.format + "\"}", draft);
      ASSERT_NE(schema.validator, nullptr);
      Json instance = parse(row.instance);
      LastOutcome last;
      bool valid = schema.validator->trace(instance, last);
      EXPECT_EQ(last.outcome, row.outcome);
      EXPECT_EQ(valid, row.outcome != 'F');
      EXPECT_EQ(schema.validator->is_valid(instance), valid);
    }
  }
}

TEST(OpenApiCompile, NullableAndExample) {
  CompiledSchema nullable = compiled(R"({"nullable": false})");
  for (const char* instance : {"null", "\"null\""}) {
    ErrorPtr error = nullable.validator->validate(parse(instance));
    ASSERT_NE(error, nullptr) << instance;
    EXPECT_EQ(describe_error(*error), (ErrorDescription{"nullable", "instance is null but nullable=false"}));
  }
  for (const char* instance : {"\"NULL\"", "0"}) EXPECT_TRUE(nullable.validator->is_valid(parse(instance)));
  EXPECT_TRUE(compiled(R"({"x-nullable": true})").validator->is_valid(parse("null")));

  for (const char* keyword : {"example", "default"}) {
    SCOPED_TRACE(keyword);
    CompiledSchema example = compiled(std::string("{\"") + keyword + R"(": {"a": 1}})");
    LastOutcome equal;
    EXPECT_TRUE(example.validator->trace(parse(R"({"a": 1.0})"), equal));
    EXPECT_EQ(equal.outcome, 'P');
    // A different value is reported, but the schema still holds, however
    // it is asked.
    LastOutcome other;
    EXPECT_TRUE(example.validator->trace(parse(R"({"a": 2})"), other));
    EXPECT_EQ(other.outcome, 'F');
    EXPECT_TRUE(example.validator->is_valid(parse(R"({"a": 2})")));
    EXPECT_EQ(example.validator->validate(parse(R"({"a": 2})")), nullptr);
  }
}

// The outcomes the trace reports, "location outcome" in order.
class AllOutcomes final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override {
    if (!text.empty()) text += ' ';
    text += event.keyword_location.text();
    text += '=';
    text += "PFN"[static_cast<int>(event.outcome)];
  }
  std::string text;
};

// Swagger 2.0 and OpenAPI 3.0 (Draft 4 from the caller): a true "nullable",
// or without one a true "x-nullable", lets null through "type", traced as
// valid there; other keywords keep refusing it. OpenAPI 3.1 has no such
// member.
TEST(OpenApiCompile, NullableAddsNullToType) {
  struct Row {
    const char* schema;
    std::optional<Draft> draft;
    bool valid;
    const char* outcomes;
  };
  const Row rows[] = {
      {R"({"type": "string", "nullable": true})", Draft::Draft4, true, "/type=P /nullable=P"},
      {R"({"type": ["string", "integer"], "nullable": true})", Draft::Draft4, true, "/type=P /nullable=P"},
      {R"({"type": "string", "x-nullable": true})", Draft::Draft4, true, "/type=P /x-nullable=P"},
      {R"({"type": "string", "nullable": false, "x-nullable": true})", Draft::Draft4, false,
       "/type=F /nullable=F /x-nullable=P"},
      {R"({"type": "string", "nullable": false})", Draft::Draft4, false, "/type=F /nullable=F"},
      {R"({"type": "string", "enum": ["a"], "nullable": true})", Draft::Draft4, false,
       "/type=P /enum=F /nullable=P"},
      {R"({"type": "string", "nullable": true})", Draft::Draft202012, false, "/type=F /nullable=P"},
      {R"({"type": "string", "nullable": true})", std::nullopt, false, "/type=F /nullable=P"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.schema);
    Json schema = parse(row.schema);
    auto result = compile_validator(schema, row.draft);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->validator->is_valid(parse("null")), row.valid);
    AllOutcomes outcomes;
    EXPECT_EQ(result->validator->trace(parse("null"), outcomes), row.valid);
    EXPECT_EQ(outcomes.text, row.outcomes);
  }
  // A non-null value still has to match the type, and the message names the
  // declared type alone.
  CompiledSchema nullable = compiled(R"({"type": "string", "nullable": true})");
  ErrorPtr error = nullable.validator->validate(parse("5"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(describe_error(*error).message, "5 is not of type \"string\"");
}

// A "$schema" the validator knows chooses the draft in every version.
TEST(OpenApiCompile, SchemaMemberChoosesDraft) {
  for (Draft caller : {Draft::Draft4, Draft::Draft202012}) {
    Json schema = parse(R"({"$schema": "http://json-schema.org/draft-07/schema#", "type": "integer", "minimum": 3,
                           "const": 5})");
    auto result = compile_validator(schema, caller);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->validator->draft(), Draft::Draft7);
    EXPECT_FALSE(result->validator->is_valid(parse("\"x\"")));
    EXPECT_FALSE(result->validator->is_valid(parse("1")));
    EXPECT_TRUE(result->validator->is_valid(parse("5")));  // "const" is a Draft 7 keyword
    AllOutcomes outcomes;
    result->validator->trace(parse("1"), outcomes);
    EXPECT_EQ(outcomes.text, "/type=P /const=F /minimum=F");
  }
  // Unknown drafts leave the caller's.
  Json other = parse(R"({"$schema": "https://spec.openapis.org/oas/3.1/dialect/base", "type": "integer"})");
  EXPECT_EQ(compile_validator(other, Draft::Draft202012)->validator->draft(), Draft::Draft202012);
  EXPECT_EQ(schema_draft(Draft::Draft4, other), Draft::Draft4);
  EXPECT_EQ(schema_draft(std::nullopt, other), Draft::Unknown);
}

constexpr const char* kDraft4Uri = "http://json-schema.org/draft-04/schema#";
constexpr const char* kDraft7Uri = "http://json-schema.org/draft-07/schema#";
constexpr const char* kDraft2019Uri = "https://json-schema.org/draft/2019-09/schema";

// `text` with each "%N%" replaced by the N-th meta-schema identifier (4, 7,
// 19 for 2019-09).
std::string with_drafts(std::string text) {
  const std::pair<std::string_view, const char*> names[] = {
      {"%4%", kDraft4Uri}, {"%7%", kDraft7Uri}, {"%19%", kDraft2019Uri}};
  for (const auto& [mark, uri] : names)
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
      text.replace(at, mark.size(), uri);
  return text;
}

// Every keyword location a trace reports.
class TracedLocations final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override { locations.emplace(event.keyword_location.text()); }
  std::set<std::string> locations;
};

// A component reached by "$ref" is read in the draft of its place, by the
// validator and the keyword map alike: every place a trace reports has an
// entry that counts, and no entry the map leaves unchecked is ever reported.
// The part that names a draft follows it; a place it refers to follows its
// own (S follows the root's draft), as does a place inside it reached from
// outside.
TEST(OpenApiCompile, ValidatorAndMapAgreeOnTheDraftOfEveryPlace) {
  struct Instance {
    const char* value;
    bool valid;
  };
  struct Row {
    Draft draft;
    const char* schema;
    std::vector<Instance> instances;
  };
  const Row rows[] = {
      {Draft::Draft202012, R"({"$ref": "#/c/A", "c": {"A": {"$schema": "%4%", "type": "integer", "const": 1}}})",
       {{"1.0", false}, {"2", true}}},
      {Draft::Draft4, R"({"$ref": "#/c/A", "c": {"A": {"$schema": "%19%", "items": [{}], "unevaluatedItems": false}}})",
       {{"[1, 2]", false}, {"[1]", true}}},
      // The root names its draft too: the part's vocabularies are its own.
      {Draft::Draft4,
       R"({"$schema": "%4%", "$ref": "#/definitions/A",
           "definitions": {"A": {"$schema": "%19%", "items": [{}], "unevaluatedItems": false}}})",
       {{"[1, 2]", false}}},
      {Draft::Draft202012,
       R"({"$ref": "#/c/A", "c": {"A": {"$schema": "%7%", "$ref": "#/c/S", "minLength": 5},
                                 "S": {"type": "string", "const": "ab"}}})",
       {{"\"ab\"", true}, {"\"abc\"", false}}},
      {Draft::Draft4,
       R"({"$ref": "#/c/A", "c": {"A": {"$schema": "%7%", "$ref": "#/c/S", "minLength": 5},
                                 "S": {"type": "string", "const": "ab"}}})",
       {{"\"abc\"", true}}},
      {Draft::Draft202012,
       R"({"$ref": "#/c/A/properties/n",
           "c": {"A": {"$schema": "%4%", "properties": {"n": {"type": "integer", "const": 1}}}}})",
       {{"2", true}, {"1.0", false}}},
      {Draft::Draft4, R"({"properties": {"a": {"$schema": "%7%", "exclusiveMinimum": 5, "const": 6}}})",
       {{"{\"a\": 5}", false}, {"{\"a\": 6}", true}}},
  };
  for (const Row& row : rows) {
    Json schema = parse(with_drafts(row.schema));
    auto compiled = compile_validator(schema, row.draft);
    ASSERT_TRUE(compiled.has_value()) << row.schema << ": " << compiled.error().message;
    Draft chosen = schema_draft(row.draft, schema);
    KeywordCoverageMap map;
    std::unordered_set<std::string> visited;
    build_keyword_map(schema, schema, chosen, visited, "", map, nullptr, &openapi_validator_config(chosen));
    TracedLocations traced;
    for (const Instance& instance : row.instances)
      EXPECT_EQ(compiled->validator->trace(parse(instance.value), traced), instance.valid)
          << row.schema << " " << instance.value;
    for (const std::string& location : traced.locations) {
      const KeywordEntry* entry = map.find(location);
      EXPECT_TRUE(entry != nullptr && entry->kind != EntryKind::Unsupported) << row.schema << " " << location;
    }
    for (const auto& [path, entry] : map)
      if (entry.kind == EntryKind::Unsupported) {
        EXPECT_FALSE(traced.locations.contains(std::string(path))) << path;
      }
  }
}

// The meta-schema check reads each part in its draft too: a part naming
// another draft is checked against that draft's meta-schema and left out of
// the check around it, wherever it stands; a "$schema" naming no draft the
// validator knows is checked as 2020-12, at the root as below it. Errors
// name their place from the root, so a refused pattern in a part is taken
// out where it is.
TEST(OpenApiCompile, MetaSchemaCheckReadsEachPartInItsDraft) {
  struct Row {
    Draft draft;
    const char* schema;
    const char* error;  // "path: message"; nullptr: it passes
  };
  const Row rows[] = {
      // Draft 4's check alone would refuse these numeric exclusive limits.
      {Draft::Draft4, R"({"properties": {"a": {"$schema": "%7%", "exclusiveMinimum": 5}}})", nullptr},
      {Draft::Draft4, R"({"$ref": "#/definitions/A", "definitions": {"A": {"$schema": "%7%", "exclusiveMinimum": 5}}})",
       nullptr},
      // ... and rightly refuses this one, left in its check.
      {Draft::Draft4, R"({"properties": {"a": {"$schema": "%4%", "exclusiveMinimum": 5}}})",
       "/properties/a: \"minimum\" is a required property"},
      // Components that nothing checked before are checked in their draft,
      // as is what lies inside one.
      {Draft::Draft202012, R"({"$ref": "#/c/A", "c": {"A": {"$schema": "%4%", "title": 5}}})",
       "/c/A/title: 5 is not of type \"string\""},
      {Draft::Draft202012,
       R"({"$ref": "#/c/A/properties/b", "c": {"A": {"$schema": "%4%", "properties": {"b": {"title": 5}}}}})",
       "/c/A/properties/b/title: 5 is not of type \"string\""},
      // A part naming the root's own draft, reached from a part of another.
      {Draft::Draft4,
       R"({"properties": {"a": {"$schema": "%7%", "$ref": "#/c/B"}}, "c": {"B": {"$schema": "%4%", "title": 5}}})",
       "/c/B/title: 5 is not of type \"string\""},
      // No draft the validator knows: 2020-12's check, at the root as below it.
      {Draft::Draft4, R"({"$ref": "#/c/A", "c": {"A": {"$schema": "custom", "$comment": 5}}})",
       "/c/A/$comment: 5 is not of type \"string\""},
      {Draft::Draft4, R"({"$schema": "custom", "exclusiveMinimum": true, "minimum": 1})",
       "/exclusiveMinimum: true is not of type \"number\""},
      // Not reached, or in the root's draft without naming one: left alone,
      // as before.
      {Draft::Draft202012, R"({"c": {"A": {"$schema": "%4%", "title": 5}}})", nullptr},
      {Draft::Draft202012, R"({"$ref": "#/c/A", "c": {"A": {"title": 5}}})", nullptr},
  };
  for (const Row& row : rows) {
    ErrorPtr error = check_meta_schemas(row.draft, parse(with_drafts(row.schema)));
    std::string outcome;
    if (error) outcome = std::string(error->instance_path.text()) + ": " + describe_error(*error).message;
    EXPECT_EQ(outcome, row.error ? row.error : "") << row.schema;
  }
  // A root naming no known draft is still compiled in the caller's.
  Json custom = parse(R"({"$schema": "custom", "exclusiveMinimum": true})");
  EXPECT_FALSE(compile_validator(custom, Draft::Draft4).has_value());
  Json schema =
      parse(with_drafts(R"({"$ref": "#/c/A", "c": {"A": {"$schema": "%7%", "type": "string", "pattern": "(a"}}})"));
  auto compiled = compile_validator(schema, Draft::Draft202012);
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message;
  ASSERT_EQ(compiled->invalid_patterns.size(), 1u);
  EXPECT_EQ(compiled->invalid_patterns[0].first, "/c/A/pattern");
  EXPECT_TRUE(compiled->validator->is_valid(parse("\"b\"")));
  // So are the errors of the shapes a part's meta-schema tried ("items" as
  // a schema or a list): the pattern is found where it is, inside the part.
  const std::pair<const char*, const char*> parts[] = {
      {R"({"$ref": "#/c/A", "c": {"A": {"$schema": "%7%", "items": {"pattern": "(?i)^a$"}}}})", "/c/A/items/pattern"},
      {R"({"$ref": "#/c/A", "c": {"A": {"$schema": "%4%", "items": [{}, {"not": {"pattern": "(b"}}]}}})",
       "/c/A/items/1/not/pattern"},
  };
  for (const auto& [text, place] : parts)
    for (Draft draft : {Draft::Draft4, Draft::Draft202012}) {
      Json part = parse(with_drafts(text));
      auto found = compile_validator(part, draft);
      ASSERT_TRUE(found.has_value()) << text << ": " << found.error().message;
      ASSERT_EQ(found->invalid_patterns.size(), 1u) << text;
      EXPECT_EQ(found->invalid_patterns[0].first, place);
    }
}

TEST(OpenApiCompile, FailuresAfterFiveAttempts) {
  struct Row {
    const char* schema;
    Draft draft;
    const char* message;
  };
  const Row rows[] = {
      {R"({"nullable": 1})", Draft::Draft4, "`nullable` value should be boolean"},
      {R"({"x-nullable": "false"})", Draft::Draft202012, "`nullable` value should be boolean"},
      {R"({"$ref": "#/nowhere"})", Draft::Draft4, nullptr},
      // Draft 4's meta-schema makes the flag depend on its limit.
      {R"({"type": "number", "exclusiveMaximum": true})", Draft::Draft4, "\"maximum\" is a required property"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.schema);
    Json schema = parse(row.schema);
    auto result = compile_validator(schema, row.draft);
    ASSERT_FALSE(result.has_value());
    if (row.message != nullptr) {
      EXPECT_EQ(result.error().message, row.message);
    }
    EXPECT_EQ(to_json(schema), to_json(parse(row.schema)));  // nothing taken out
  }
}

// The map of `text` compiled in 2020-12, its removed patterns marked: the
// entries at `marked` are Unsupported (InvalidPattern), those at `kept` not.
void expect_invalid_pattern_entries(const char* text, std::initializer_list<const char*> marked,
                                    std::initializer_list<const char*> kept = {}) {
  SCOPED_TRACE(text);
  Json schema = parse(text);
  auto result = compile_validator(schema, Draft::Draft202012);
  ASSERT_TRUE(result.has_value());
  KeywordCoverageMap map;
  std::unordered_set<std::string> visited;
  build_keyword_map(schema, schema, Draft::Draft202012, visited, "", map);
  mark_invalid_patterns(map, *result);
  for (const char* path : marked) {
    const KeywordEntry* entry = map.find(path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry->kind, EntryKind::Unsupported) << path;
    EXPECT_EQ(entry->reason(), UnsupportedReason::InvalidPattern) << path;
  }
  for (const char* path : kept) {
    const KeywordEntry* entry = map.find(path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_NE(entry->kind, EntryKind::Unsupported) << path;
  }
}

TEST(OpenApiCompile, RefusedPatternsTakenOutAndPutBack) {
  struct Row {
    const char* schema;
    Draft draft;
    std::vector<std::pair<std::string, const char*>> removed;
    std::vector<std::string> emptied = {};  // "patternProperties" without a name left
  };
  const Row rows[] = {
      {R"({"type": "string", "pattern": "(a"})", Draft::Draft4, {{"/pattern", R"("(a")"}}},
      {R"({"properties": {"a": {"pattern": "[z-a]"}, "b": {"pattern": "(b"}}})", Draft::Draft4,
       {{"/properties/a/pattern", R"("[z-a]")"}, {"/properties/b/pattern", R"("(b")"}}},
      {R"({"pattern": 5})", Draft::Draft4, {{"/pattern", "5"}}},
      // The rule is textual: a property named "pattern" whose value is no
      // schema is taken out of "properties" the same way.
      {R"({"properties": {"pattern": 5}})", Draft::Draft4, {{"/properties/pattern", "5"}}},
      // 2020-12 does not assert "regex": the compile step refuses the
      // pattern, and that error names it as well.
      {R"({"type": "string", "pattern": "(a"})", Draft::Draft202012, {{"/pattern", R"("(a")"}}},
      {R"({"type": "string", "minLength": 2, "pattern": "(?<=a+)b"})", Draft::Draft202012,
       {{"/pattern", R"("(?<=a+)b")"}}},
      {R"({"type": "string", "pattern": "(?<=a+)b"})", Draft::Draft4, {{"/pattern", R"("(?<=a+)b")"}}},
      {R"({"$defs": {"S": {"pattern": "(s"}}, "properties": {"a": {"$ref": "#/$defs/S"}}})", Draft::Draft202012,
       {{"/$defs/S/pattern", R"("(s")"}}},
      // A "patternProperties" name: the member goes, with its subschema.
      {R"({"patternProperties": {"(a": {"type": "string"}, "^b": {"type": "integer"}}})", Draft::Draft4,
       {{"/patternProperties/(a", R"({"type":"string"})"}}},
      {R"({"patternProperties": {"(a": {"type": "string"}}, "additionalProperties": false})", Draft::Draft202012,
       {{"/patternProperties/(a", R"({"type":"string"})"}}, {"/patternProperties"}},
      {R"({"patternProperties": {"a/(": true}})", Draft::Draft7, {{"/patternProperties/a~1(", "true"}},
       {"/patternProperties"}},
      // A pattern inside a refused name's subschema, found before the name
      // (which goes with the pattern's mark): both go back, the name first.
      {R"({"patternProperties": {"(a": {"pattern": "(b"}}})", Draft::Draft4,
       {{"/patternProperties/(a/pattern", R"("(b")"}, {"/patternProperties/(a", R"({"\u0000refused pattern":"(b"})"}},
       {"/patternProperties"}},
      // Where the meta-schema reads a member as one shape or another
      // ("items", "additionalProperties", "dependencies", as deep as they
      // nest), the pattern is found among the shapes that failed.
      {R"({"items": {"not": {"pattern": "(?i)^a$"}}})", Draft::Draft4, {{"/items/not/pattern", R"("(?i)^a$")"}}},
      {R"({"items": [{}, {"items": {"pattern": "(b"}}]})", Draft::Draft4, {{"/items/1/items/pattern", R"("(b")"}}},
      {R"({"additionalProperties": {"pattern": "(?i)a"}, "dependencies": {"x": {"pattern": "(c"}}})", Draft::Draft4,
       {{"/additionalProperties/pattern", R"("(?i)a")"}, {"/dependencies/x/pattern", R"("(c")"}}},
      {R"({"items": {"patternProperties": {"(?i)a": {}}}})", Draft::Draft7, {{"/items/patternProperties/(?i)a", "{}"}},
       {"/items/patternProperties"}},
      {R"({"items": {"patternProperties": {"(a": {}, "(?<=a+)b": {}}}})", Draft::Draft202012,
       {{"/items/patternProperties/(?<=a+)b", "{}"}, {"/items/patternProperties/(a", "{}"}},
       {"/items/patternProperties"}},
      // In a schema reached through an anchor, whose errors are placed from
      // the anchor: the refused pattern is found where it is, and a pattern
      // of the root at the same place is left alone.
      {R"({"pattern": "^a", "$dynamicRef": "#n", "$defs": {"n": {"$dynamicAnchor": "n", "pattern": "(?<=a+)b",
          "example": {"pattern": "(?<=a+)b"}}}})",
       Draft::Draft202012, {{"/$defs/n/pattern", R"("(?<=a+)b")"}}},
      {R"({"patternProperties": {"^a": {}}, "$dynamicRef": "#n",
          "$defs": {"n": {"$dynamicAnchor": "n", "patternProperties": {"(?<=a+)b": {}}}}})",
       Draft::Draft202012, {{"/$defs/n/patternProperties/(?<=a+)b", "{}"}}, {"/$defs/n/patternProperties"}},
      {R"({"$dynamicRef": "#n", "$defs": {"enum": {"$dynamicAnchor": "n",
          "properties": {"default": {"pattern": "(?<=a+)b"}}}}})",
       Draft::Draft202012, {{"/$defs/enum/properties/default/pattern", R"("(?<=a+)b")"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.schema);
    Json schema = parse(row.schema);
    auto result = compile_validator(schema, row.draft);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_EQ(result->invalid_patterns.size(), row.removed.size());
    for (std::size_t i = 0; i < row.removed.size(); ++i) {
      EXPECT_EQ(result->invalid_patterns[i].first, row.removed[i].first);
      EXPECT_EQ(to_json(result->invalid_patterns[i].second), row.removed[i].second);
    }
    EXPECT_EQ(result->emptied_pattern_keywords, row.emptied);
    EXPECT_EQ(to_json(schema), to_json(parse(row.schema)));  // put back
  }
  // The validator has no pattern check; the other keywords still count.
  for (Draft draft : {Draft::Draft4, Draft::Draft202012}) {
    Json schema = parse(R"({"type": "string", "minLength": 2, "pattern": "(a"})");
    auto result = compile_validator(schema, draft);
    EXPECT_TRUE(result->validator->is_valid(parse(R"("zzz")")));
    EXPECT_FALSE(result->validator->is_valid(parse(R"("z")")));
  }
  // The map marks the pattern, a pattern name's whole subschema, and a
  // "patternProperties" that checks no name any more.
  expect_invalid_pattern_entries(R"({"pattern": "(a", "patternProperties": {"(b": {"type": "string"}}})",
                                 {"/pattern", "/patternProperties", "/patternProperties/(b",
                                  "/patternProperties/(b/type"});
}

// A refused "patternProperties" name might have matched any member, so no
// member of its object is additional or unevaluated for sure: the
// "additionalProperties" and "unevaluatedProperties" beside it fail none
// for sure (unless the refused name's subschema fails it too), and in the
// map they count nowhere, with their subschemas.
TEST(OpenApiCompile, RefusedPatternNamesLeaveNoMemberAdditional) {
  struct Row {
    const char* schema;
    Draft draft;
    std::vector<const char*> valid, invalid;
    std::vector<std::string> holders;
  };
  const Row rows[] = {
      {R"({"type": "object", "patternProperties": {"(?<=a+)b": {"type": "string"}}, "additionalProperties": false})",
       Draft::Draft4, {R"({"ab": "s"})"}, {"[]", R"({"zz": 1})"}, {""}},
      {R"({"type": "object", "patternProperties": {"(?<=a+)b": {"type": "string"}}, "additionalProperties": false})",
       Draft::Draft202012, {R"({"ab": "s"})"}, {}, {""}},
      {R"({"type": "object", "patternProperties": {"(?<=a+)b": {"type": "string"}}, "unevaluatedProperties": false})",
       Draft::Draft202012, {R"({"ab": "s"})"}, {}, {""}},
      // Beside an accepted name, which still checks its members.
      {R"({"patternProperties": {"(?<=a+)b": {}, "^x": {"type": "string"}}, "additionalProperties": {"type": "null"}})",
       Draft::Draft4, {R"({"ab": "s", "x": "s"})"}, {R"({"x": 1})"}, {""}},
      // Refused by the meta-schema check, below the root; another object
      // keeps its own "additionalProperties".
      {R"({"properties": {"p": {"patternProperties": {"(x": {}}, "additionalProperties": false},
                          "q": {"additionalProperties": false}}})",
       Draft::Draft7, {R"({"p": {"ab": 1}})"}, {R"({"q": {"ab": 1}})"}, {"/properties/p"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.schema);
    Json schema = parse(row.schema);
    auto result = compile_validator(schema, row.draft);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->refused_pattern_objects, row.holders);
    EXPECT_EQ(to_json(schema), to_json(parse(row.schema)));  // the mark goes with the rest
    for (const char* instance : row.valid) EXPECT_TRUE(result->validator->is_valid(parse(instance))) << instance;
    for (const char* instance : row.invalid) EXPECT_FALSE(result->validator->is_valid(parse(instance))) << instance;
  }
  expect_invalid_pattern_entries(
      R"({"type": "object", "patternProperties": {"(?<=a+)b": {}, "^x": {}},
          "additionalProperties": {"type": "integer"}, "unevaluatedProperties": {"type": "null"},
          "properties": {"p": {"additionalProperties": false}}})",
      {"/additionalProperties", "/additionalProperties/type", "/unevaluatedProperties", "/unevaluatedProperties/type",
       "/patternProperties/(?<=a+)b"},
      {"/type", "/patternProperties", "/patternProperties/^x", "/properties/p/additionalProperties"});
}

// Counts the attempts that get as far as the registry build.
class RefusingRetriever final : public Retriever {
 public:
  std::expected<Json, RetrievalError> retrieve(const ParsedUri&) const override {
    calls += 1;
    return std::unexpected(RetrievalError{"refused", "Refused", nullptr});
  }
  mutable int calls = 0;
};

TEST(OpenApiCompile, AttemptsCountPatternRemovals) {
  auto retriever = std::make_shared<RefusingRetriever>();
  Json plain = parse(R"({"$ref": "http://remote.test/a.json"})");
  EXPECT_FALSE(compile_validator(plain, Draft::Draft4, retriever).has_value());
  EXPECT_EQ(retriever->calls, 5);

  // Four removals (each found by the meta-schema check, before anything is
  // fetched), then the reference fails: the fifth failure ends it.
  retriever->calls = 0;
  Json schema = parse(R"({"properties": {"a": {"pattern": "(a"}, "b": {"pattern": "(b"}, "c": {"pattern": "(c"},
                                         "d": {"pattern": "(d"}, "e": {"$ref": "http://remote.test/a.json"}}})");
  EXPECT_FALSE(compile_validator(schema, Draft::Draft4, retriever).has_value());
  EXPECT_EQ(retriever->calls, 1);
  EXPECT_EQ(schema.find("properties")->find("d")->size(), 0u);  // stays out after a failure
}

TEST(OpenApiCompile, RewritesAndBaseUri) {
  Json schema = parse(R"({"type": "object", "xml": {"name": "a"},
                          "properties": {"id": {"type": "integer", "readOnly": true}, "n": {"type": "string"}},
                          "required": ["id", "n"]})");
  ASSERT_TRUE(compile_validator(schema, Draft::Draft4).has_value());
  EXPECT_EQ(to_json(schema), R"({"properties":{"n":{"type":"string"}},"required":["n"],"type":"object"})");

  // An id ending in "#" registers without it, so a reference to the id
  // finds the schema; the draft comes from "$schema" when none is given.
  Json with_id = parse(R"({"$schema": "https://json-schema.org/draft/2020-12/schema",
                           "$id": "http://example.com/root.json#",
                           "properties": {"self": {"$ref": "http://example.com/root.json"}}, "type": "object"})");
  auto result = compile_validator(with_id, std::nullopt);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_FALSE(result->validator->is_valid(parse(R"({"self": 5})")));
  for (const char* boolean : {"true", "false", "{}"}) {
    Json value = parse(boolean);
    EXPECT_TRUE(compile_validator(value, Draft::Draft4).has_value()) << boolean;
  }
}

// readOnly properties leave request schemas only, writeOnly ones response
// schemas only. The two sides of one component, compiled in either order
// with shared memos, keep their own validators.
TEST(OpenApiCompile, ReadOnlyAndWriteOnlyPropertiesLeaveOneSideEach) {
  const Json document = parse(R"({"$ref": "#/components/schemas/Item", "components": {"schemas": {"Item": {
      "type": "object", "required": ["id", "name", "secret"],
      "properties": {"id": {"type": "integer", "readOnly": true}, "name": {"type": "string"},
                     "secret": {"type": "string", "writeOnly": true}}}}}})");
  const Json without_id = parse(R"({"name": "n", "secret": "s"})");
  const Json text_id = parse(R"({"id": "abc", "name": "n", "secret": "s"})");
  const Json without_secret = parse(R"({"id": 1, "name": "n"})");
  for (bool response_first : {false, true}) {
    SCOPED_TRACE(response_first ? "response first" : "request first");
    CompileMemos memos;
    SchemaMemberIndex members;
    std::optional<CompiledSchema> request, response;
    for (SchemaSide side : response_first ? std::array{SchemaSide::Response, SchemaSide::Request}
                                          : std::array{SchemaSide::Request, SchemaSide::Response}) {
      Json schema = document;
      auto result = compile_validator(schema, Draft::Draft4, nullptr, &members, &memos, side);
      ASSERT_TRUE(result.has_value()) << result.error().message;
      const Json* item = schema.find("components")->find("schemas")->find("Item");
      EXPECT_EQ(item->find("properties")->contains("id"), side == SchemaSide::Response);
      EXPECT_EQ(item->find("properties")->contains("secret"), side == SchemaSide::Request);
      EXPECT_EQ(item->find("required")->size(), 2u);
      (side == SchemaSide::Request ? request : response) = std::move(*result);
    }
    EXPECT_TRUE(request->validator->is_valid(without_id));
    EXPECT_TRUE(request->validator->is_valid(text_id));
    EXPECT_FALSE(request->validator->is_valid(without_secret));
    EXPECT_FALSE(response->validator->is_valid(without_id));
    EXPECT_FALSE(response->validator->is_valid(text_id));
    EXPECT_TRUE(response->validator->is_valid(without_secret));
  }
}

TEST(OpenApiCompile, FailingRemoteReferenceFetchedOncePerBuild) {
  testing::LoopbackServer server([](const testing::HttpRequest& request) {
    if (request.target == "/ok.json") return testing::HttpResponse{200, R"({"type": "integer"})", {}, {}, {}};
    return testing::HttpResponse{500, "", {}, {}, {}};
  });
  SharedRetriever retriever = default_retrieve();
  std::string missing = R"({"$ref": ")" + server.base_url() + R"(/missing.json"})";
  for (int build = 0; build < 2; ++build) {
    Json schema = parse(missing);
    EXPECT_FALSE(compile_validator(schema, Draft::Draft4, retriever).has_value());
  }
  // Five attempts of two schemas, one request.
  EXPECT_EQ(server.requests().size(), 1u);

  Json fine = parse(R"({"$ref": ")" + server.base_url() + R"(/ok.json"})");
  auto result = compile_validator(fine, Draft::Draft4, retriever);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_FALSE(result->validator->is_valid(parse("1.5")));
}

TEST(OpenApiCompile, HostilePatternCannotStallTracing) {
  // Exponential for a backtracking engine without a step limit; the
  // engine's default limit ends the match, which fails the keyword.
  Json schema = parse(R"({"type": "string", "pattern": "^(?=a)(a+)+$"})");
  auto result = compile_validator(schema, Draft::Draft4);
  ASSERT_TRUE(result.has_value());
  Json instance = Json::string(std::string(32, 'a') + "!");
  auto start = std::chrono::steady_clock::now();
  class PatternOutcome final : public TraceCallback {
   public:
    void report(const TraceEvent& event) override {
      if (event.keyword_location.text() == "/pattern") outcome = "PFN"[static_cast<int>(event.outcome)];
    }
    char outcome = '?';
  } pattern;
  EXPECT_FALSE(result->validator->trace(instance, pattern));
  EXPECT_EQ(pattern.outcome, 'F');
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace varnitel

// Which members the compiled validator never evaluates, checked against
// the trace itself: a member the answer calls evaluated is reported at for
// some instance, and one it calls never evaluated (or anything below it) is
// reported at for none.

#include <gtest/gtest.h>

#include <algorithm>  // std::find_if

#include "validator/keyword_reach.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// Instances of every kind, so that each evaluated keyword reports something.
constexpr const char* kProbes[] = {
    "null", "true", "0", "1.5", "-7", "12", R"("")", R"("abc")", "[]", R"([1, "a", 2])",
    "{}", R"({"a": 1, "b": "x"})", R"({"a": "x"})",
};

// Whether an event of any probe lies at `/name` or below it.
bool reported_at(const Validator& validator, std::string_view name) {
  // The name goes in unescaped, which suits these rows because no member name in them holds a
  // character that a JSON Pointer would escape.
  std::string at = "/" + std::string(name);
  for (const char* probe : kProbes)
    for (const std::string& event : trace_events(validator, probe)) {
      // An event reads as instance path, schema location, verdict, parted by spaces. Cutting up to
      // the first space and then from the last one turns "/0 /items/type F" into "/items/type". At
      // the root the instance path is empty and the event starts with the space, so the first cut
      // still fits.
      std::string_view location = std::string_view(event).substr(event.find(' ') + 1);
      location = location.substr(0, location.rfind(' '));
      // The added slash keeps the match to whole path steps: "/min" would match "/min/x" but not
      // "/minimum".
      if (location == at || location.starts_with(at + "/")) return true;
    }
  return false;
}

// Several rows repeat one schema under two drafts, so that the draft alone changes the answer:
// "if", "then" and "else" are all dead in Draft 4 and all live in Draft 7. Others change a sibling
// instead: "then" without "if" is dead in Draft 7 too.
TEST(KeywordReach, AgreesWithTheTrace) {
  struct Row {
    const char* schema;
    Draft draft;
    std::vector<const char*> never;  // the members never evaluated; the rest are
  };
  const Row rows[] = {
      {R"({"const": 1, "contains": {"type": "integer"}, "propertyNames": {"maxLength": 1}, "type": "array"})",
       Draft::Draft4, {"const", "contains", "propertyNames"}},
      {R"({"const": 1, "contains": {"type": "integer"}, "propertyNames": {"maxLength": 1}})", Draft::Draft6, {}},
      {R"({"if": {"type": "integer"}, "then": {"minimum": 5}, "else": {"type": "string"}})", Draft::Draft4,
       {"if", "then", "else"}},
      {R"({"if": {"type": "integer"}, "then": {"minimum": 5}, "else": {"type": "string"}})", Draft::Draft7, {}},
      {R"({"then": {"minimum": 5}, "else": {"type": "string"}})", Draft::Draft7, {"then", "else"}},
      {R"({"format": "password", "maxLength": 5})", Draft::Draft4, {"format"}},
      {R"({"format": "x-anything"})", Draft::Draft202012, {"format"}},
      {R"({"format": "date-time"})", Draft::Draft202012, {}},
      {R"({"format": "uuid"})", Draft::Draft4, {"format"}},  // a later draft's name
      {R"({"maximum": 5, "exclusiveMaximum": true, "minimum": 1, "exclusiveMinimum": false})", Draft::Draft4,
       {"exclusiveMinimum"}},
      {R"({"maxContains": 2, "minContains": 1})", Draft::Draft202012, {"maxContains", "minContains"}},
      {R"({"contains": {"type": "integer"}, "maxContains": 2, "minContains": 1})", Draft::Draft202012, {}},
      {R"({"additionalItems": {"type": "string"}})", Draft::Draft7, {"additionalItems"}},
      {R"({"items": {"type": "integer"}, "additionalItems": {"type": "string"}})", Draft::Draft7, {"additionalItems"}},
      {R"({"items": [{"type": "integer"}], "additionalItems": {"type": "string"}})", Draft::Draft7, {}},
      {R"({"prefixItems": [{"type": "integer"}], "dependentRequired": {"a": ["b"]},
           "unevaluatedProperties": false, "$dynamicRef": "#x"})",
       Draft::Draft7, {"prefixItems", "dependentRequired", "unevaluatedProperties", "$dynamicRef"}},
      {R"({"prefixItems": [{"type": "integer"}], "dependentRequired": {"a": ["b"]}, "unevaluatedProperties": false})",
       Draft::Draft202012, {}},
      {R"({"$recursiveRef": "#", "contentMediaType": "application/json"})", Draft::Draft202012, {"$recursiveRef"}},
      {R"({"contentMediaType": "application/json", "contentEncoding": "base64"})", Draft::Draft4,
       {"contentMediaType", "contentEncoding"}},
  };
  // The compile and the reach query must get the same options, or they could disagree about
  // "format". Ignoring unknown formats lets the "x-anything" row compile, with its "format"
  // expected to report nothing.
  ValidatorOptions options;
  options.validate_formats_ = ValidateFormats::On;
  options.ignore_unknown_formats_ = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.schema);
    Json schema = parse(row.schema);
    auto validator = compile_value(schema, row.draft, options);
    ASSERT_TRUE(validator.has_value()) << describe_error(*validator.error()).message;
    for (const JsonMember& member : schema.members()) {
      // The whole schema is passed beside the member because siblings can decide the answer, as
      // "contains" does for "maxContains".
      bool never = keyword_never_evaluated(options, row.draft, schema, member.name(), member.value);
      // The loop runs over the schema's members, so a name listed in `never` but absent from the
      // schema would go unnoticed.
      bool listed = std::find_if(row.never.begin(), row.never.end(),
                                 [&](const char* name) { return name == member.name(); }) != row.never.end();
      EXPECT_EQ(never, listed) << member.name();
      // This second check is independent of the hand-written list: even if the list and the
      // function shared a mistake, the trace would show it. It needs a probe that makes each live
      // member report, so a new row may need a new probe.
      EXPECT_EQ(reported_at(*validator, member.name()), !never) << member.name();
    }
  }
}

}  // namespace
}  // namespace varnitel

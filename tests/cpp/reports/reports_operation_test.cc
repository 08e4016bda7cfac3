/*
 * Checks the structured report of a single operation, before any text format is applied. Tests
 * write hit and keyword counts straight into a built map, so they can set up states without
 * recording traffic. They then compare the rows and totals from build_operation_report, or look an
 * operation up through find_operation_report. The dump helpers flatten parameter rows and totals
 * into one line, so a single comparison covers many fields.
 */
#include <gtest/gtest.h>

#include "openapi/reports/operation_report.h"
#include "reports_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// Prints covered+partial/total and then the percentage, or a dash when there is none.
// std::to_string writes six decimals, so a third appears as 33.333333.
std::string dump(const PartialCoverage& f) {
  return std::to_string(f.covered) + "+" + std::to_string(f.partial) + "/" + std::to_string(f.total) +
         (f.percent ? " " + std::to_string(*f.percent) : " -");
}

// Adds one bracket per listed keyword. The v and i counts and the reason are printed only when
// set, so a missed keyword shows its path and state alone.
std::string dump(const ParameterReport& p) {
  std::string out = std::string(location_text(p.location)) + (p.is_media_type ? " media_type " : " name ") +
                    std::string(p.name) + " hits " + std::to_string(p.hits) + " " + dump(p.coverage);
  for (const KeywordReport& k : p.keywords) {
    out += " [" + std::string(k.schema_path) + " " + std::string(keyword_state_text(k.state));
    if (k.valid) out += " v" + std::to_string(*k.valid);
    if (k.invalid) out += " i" + std::to_string(*k.invalid);
    if (k.reason) out += " " + std::string(unsupported_reason_text(*k.reason));
    out += "]";
  }
  return out;
}

TEST(OperationReport, ParameterRows) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{"parameters":[
    {"name":"bare","in":"query","schema":{}},
    {"name":"sent","in":"query","schema":{"type":"integer","minimum":1,"maximum":9,"example":4,"default":1}},
    {"name":"unsent","in":"cookie","schema":{"type":"integer","minimum":1}}]}}}})");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  hit(op, 2);
  hit(op.parameters[0], 1);
  Parameter& sent = op.parameters[1];
  hit(sent, 2);
  // The two numbers are valid and invalid outcomes. A keyword is covered only when both are above
  // zero, and partial when just one is.
  set_counts(entry(sent, "/type"), 2, 1);     // covered: no row
  set_counts(entry(sent, "/minimum"), 2, 0);  // partial
  set_counts(entry(sent, "/example"), 1, 0);  // seen
  // An unsupported keyword is still listed with its reason but leaves the total. That is why
  // `sent` has a total of 2, from /type and /minimum, and reaches 50%.
  entry(sent, "/maximum") = KeywordEntry::unsupported(UnsupportedReason::InvalidPattern);
  set_counts(entry(op.parameters[2], "/minimum"), 0, 4);  // partial, but never hit

  OperationReport report = build_operation_report("GET", "/a", op, std::nullopt);
  ASSERT_EQ(report.parameters.size(), 3u);
  EXPECT_EQ(dump(report.parameters[0]), "query name bare hits 1 0+0/0 -");
  EXPECT_EQ(dump(report.parameters[1]),
            "query name sent hits 2 1+1/2 50.000000 [/maximum unsupported invalid_pattern] [/minimum partial v2 i0]");
  // The /type entry got no counts, so it is a miss. Partial keywords do not raise the percentage,
  // which stays at 0.
  EXPECT_EQ(dump(report.parameters[2]), "cookie name unsent hits 0 0+1/2 0.000000 [/minimum partial v0 i4] [/type miss]");
  // bare is covered (no keywords), sent partial, unsent counts in the total only.
  EXPECT_EQ(dump(report.coverage.parameters), "1+1/3 33.333333");
  // Sums the parameters: 1+1/2 from `sent` and 0+1/2 from `unsent` give 1+2/4. Only the covered
  // one counts, hence 25%.
  EXPECT_EQ(dump(report.coverage.keywords), "1+2/4 25.000000");
  EXPECT_EQ(report.coverage.examples.covered, 1u);
  EXPECT_EQ(report.coverage.examples.total, 2u);
  // No responses are declared, so the percentage is absent rather than zero.
  EXPECT_FALSE(report.coverage.responses.percent);
}

TEST(OperationReport, ResponseRows) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{"responses":{
    "2XX":{"description":"x","content":{"application/json":{"schema":{"type":"object","minProperties":1,"maxProperties":3}},
                                        "text/plain":{"schema":{}}}},
    "default":{"description":"x"}}}}}})");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  // Four hits share one second of total elapsed time, which makes the 250 ms average expected
  // below.
  hit(op.responses[0], 4, 1.0f);
  ContentEntry& json_body = op.responses[0].content[0];
  json_body.hits = 4;
  set_counts(entry(json_body.keywords, "/type"), 4, 0);           // conforming: not listed
  set_counts(entry(json_body.keywords, "/minProperties"), 0, 1);  // violating
  set_counts(entry(json_body.keywords, "/maxProperties"), 3, 1);  // mixed

  OperationReport report = build_operation_report("GET", "/a", op, std::nullopt);
  ASSERT_EQ(report.responses.size(), 2u);
  const ResponseReport& r = report.responses[0];
  EXPECT_EQ(r.status, "2XX");
  EXPECT_EQ(r.avg_elapsed_ms, 250.0f);
  ASSERT_EQ(r.bodies.size(), 2u);
  EXPECT_EQ(r.bodies[0].media_type, "application/json");
  // All three keywords have outcomes, so all are reached. The violated count takes both
  // /minProperties and /maxProperties, since one invalid outcome is enough even beside valid ones.
  EXPECT_EQ(r.bodies[0].coverage.reached, 3u);
  EXPECT_EQ(r.bodies[0].coverage.violated, 2u);
  EXPECT_EQ(r.bodies[0].coverage.total, 3u);
  ASSERT_EQ(r.bodies[0].keywords.size(), 2u);
  // Rows are ordered by schema path, not by state or by the order in which the counts were set.
  EXPECT_EQ(r.bodies[0].keywords[0].schema_path, "/maxProperties");
  EXPECT_EQ(r.bodies[0].keywords[0].state, BodyKeywordState::Mixed);
  EXPECT_EQ(r.bodies[0].keywords[1].schema_path, "/minProperties");
  EXPECT_EQ(r.bodies[0].keywords[1].state, BodyKeywordState::Violating);
  EXPECT_EQ(report.responses[1].status, "default");
  // A response that was never hit has no average, which keeps it distinct from one answered in 0
  // ms.
  EXPECT_FALSE(report.responses[1].avg_elapsed_ms);
  EXPECT_EQ(report.coverage.responses.covered, 1u);
  EXPECT_EQ(report.coverage.responses.total, 2u);
  EXPECT_EQ(report.coverage.response_keywords.reached, 3u);
}

TEST(OperationReport, FindByMethodAndTemplate) {
  // The base path ends in a slash and the template starts with one; the joined path has a single
  // slash.
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/users/{id}":{"get":{}}}})", "/api/");
  // The key is the full path with its base. An entry here shows up as a warning on the matching
  // operation's report.
  map.unroutable["/api/users/{id}"] = UnroutableReason::InvalidParam;
  auto report = find_operation_report(map, "get", "/api/users/{id}");
  ASSERT_TRUE(report);
  // The lookup ignores the method's case, and the report repeats the caller's spelling. The full
  // list further down uses upper case.
  EXPECT_EQ(report->method, "get");
  EXPECT_EQ(report->path, "/api/users/{id}");
  ASSERT_EQ(report->warnings.size(), 1u);
  EXPECT_EQ(report->warnings[0].reason, UnroutableReason::InvalidParam);

  // Paths are compared as whole templates. An unknown or undeclared method, a concrete path, a
  // missing base path and an extra trailing slash each find nothing.
  for (auto [method, path] : std::initializer_list<std::pair<const char*, const char*>>{
           {"fetch", "/api/users/{id}"}, {"POST", "/api/users/{id}"}, {"GET", "/api/users/42"},
           {"GET", "/users/{id}"}, {"GET", "/api/users/{id}/"}})
    EXPECT_FALSE(find_operation_report(map, method, path)) << method << " " << path;

  std::vector<OperationReport> all = build_operation_reports(map);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].method, "GET");
  EXPECT_EQ(all[0].errors.size(), 0u);
}

}  // namespace
}  // namespace varnitel

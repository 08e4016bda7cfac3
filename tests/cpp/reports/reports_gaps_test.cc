#include <gtest/gtest.h>

#include "openapi/reports/gaps.h"
#include "reports_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// One line per gap, the dict's values in key order.
std::vector<std::string> dump(const std::vector<CoverageGap>& gaps) {
  std::vector<std::string> out;
  for (const CoverageGap& g : gaps) {
    std::string line = std::string(gap_kind_text(g.kind)) + " " + std::string(method_name(g.method)) + " " +
                       std::string(g.path);
    if (g.has_status_code()) line += " " + g.status_code;
    if (g.has_parameter()) line += " " + std::string(location_text(g.location)) + " " + std::string(g.parameter);
    if (g.has_schema_path())
      line += " " + std::string(g.schema_path) + " " + std::string(satisfiability_text(g.satisfiability));
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> dump(const std::vector<UncoveredKeyword>& rows) {
  std::vector<std::string> out;
  for (const UncoveredKeyword& k : rows)
    out.push_back(std::string(method_name(k.method)) + " " + std::string(k.path) + " " +
                  std::string(location_text(k.location)) + " " + std::string(k.parameter) + " " +
                  std::string(k.schema_path) + " " + std::string(uncovered_keyword_state_text(k.state)) + " " +
                  std::string(satisfiability_text(k.satisfiability)));
  return out;
}

using Lines = std::vector<std::string>;

TEST(CoverageGaps, UnseenOperationListsEverything) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{
    "parameters":[{"name":"id","in":"query","schema":{"minimum":1}},{"name":"id","in":"header","schema":{}}],
    "responses":{"404":{"description":"x"},"200":{"description":"x"},"default":{"description":"x"}}}}}})");
  EXPECT_EQ(dump(coverage_gaps(map)),
            (Lines{"operation_unseen GET /a", "response_uncovered GET /a 200", "response_uncovered GET /a 404",
                   "response_uncovered GET /a default", "parameter_uncovered GET /a query id",
                   "parameter_uncovered GET /a header id"}));
  // The parameter never sent still lists its keywords as missed.
  EXPECT_EQ(dump(uncovered_keywords(map)), (Lines{"GET /a query id /minimum miss Normal"}));
}

TEST(CoverageGaps, RecordedTraffic) {
  OperationsMap map = pets_with_traffic();
  EXPECT_EQ(dump(coverage_gaps(map)),
            (Lines{"response_uncovered GET /pets 404", "parameter_uncovered GET /pets header X-Trace",
                   "response_uncovered POST /pets default",
                   "keyword_needs_invalid POST /pets body application/json /type Normal"}));
  EXPECT_EQ(dump(uncovered_keywords(map)),
            (Lines{"GET /pets header X-Trace /type miss Positive",
                   "POST /pets body application/json /type needs_invalid Normal"}));
}

TEST(CoverageGaps, KeywordStatesAndExamples) {
  OperationsMap map = build(R"({"openapi":"3.0.0","components":{"schemas":{"S":{"minimum":0}}},"paths":{"/a":{"get":{
    "parameters":[{"name":"p","in":"query","schema":{"allOf":[{"$ref":"#/components/schemas/S"}],
                   "maximum":9,"minLength":1,"multipleOf":2,"examples":[1],"example":2,"default":3}}]}}}})");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  hit(op, 1);
  Parameter& p = op.parameters[0];
  hit(p, 1);
  // Normal, valid only: needs invalid. Positive, invalid only: needs
  // valid. Negative, invalid only: covered.
  set_counts(entry(p, "/maximum"), 2, 0);
  KeywordEntry& positive = entry(p, "/minLength");
  positive.satisfiability = static_cast<std::uint8_t>(Satisfiability::NeedsValid);
  set_counts(positive, 0, 3);
  KeywordEntry& negative = entry(p, "/multipleOf");
  negative.satisfiability = static_cast<std::uint8_t>(Satisfiability::NeedsInvalid);
  set_counts(negative, 0, 3);
  set_counts(entry(p, "/components/schemas/S/minimum"), 1, 1);
  set_counts(entry(p, "/allOf"), 1, 1);
  set_counts(entry(p, "/allOf/0/$ref"), 1, 1);  // a reference below the root counts
  // "example" seen, "default" not.
  set_counts(entry(p, "/example"), 1, 0);
  EXPECT_EQ(entry(p, "/default").kind, EntryKind::Example);
  // The root reference of a parameter is never listed.
  p.keywords().insert("/$ref", KeywordEntry::make(EntryKind::Keyword, Satisfiability::Both));
  EXPECT_EQ(dump(coverage_gaps(map)),
            (Lines{"keyword_needs_valid GET /a query p /minLength Positive",
                   "keyword_needs_invalid GET /a query p /maximum Normal", "example_unseen GET /a query p"}));
  EXPECT_EQ(dump(uncovered_keywords(map)),
            (Lines{"GET /a query p /maximum needs_invalid Normal", "GET /a query p /minLength needs_valid Positive"}));
}

TEST(CoverageGaps, SortedByPathThenMethodName) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{
    "/b":{"post":{"parameters":[{"name":"q","in":"query","schema":{"minimum":1}}]},"get":{}},
    "/a":{"post":{},"get":{},"delete":{}}}})");
  EXPECT_EQ(dump(coverage_gaps(map)),
            (Lines{"operation_unseen DELETE /a", "operation_unseen GET /a", "operation_unseen POST /a",
                   "operation_unseen GET /b", "operation_unseen POST /b", "parameter_uncovered POST /b query q"}));
}

TEST(CoverageGaps, FullyCoveredMapHasNone) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{
    "parameters":[{"name":"q","in":"query","schema":{"type":"integer","example":1}}],
    "responses":{"200":{"description":"x"}}}}}})");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  hit(op, 1);
  hit(op.responses[0], 1);
  hit(op.parameters[0], 1);
  set_counts(entry(op.parameters[0], "/type"), 1, 1);
  set_counts(entry(op.parameters[0], "/example"), 1, 0);
  EXPECT_TRUE(coverage_gaps(map).empty());
  EXPECT_TRUE(uncovered_keywords(map).empty());
}

}  // namespace
}  // namespace varnitel

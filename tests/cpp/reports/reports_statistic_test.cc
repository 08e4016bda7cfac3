#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "openapi/reports/statistic.h"
#include "openapi/reports/thresholds.h"
#include "reports_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// "seen/total" or "positive negative partial full/total" per dimension,
// with the timeline as "t:count" points.
std::string dump(const Timeline& timeline) {
  std::string out;
  for (const TimelinePoint& p : timeline)
    out += " " + std::to_string(static_cast<long long>(p.timestamp)) + ":" + std::to_string(p.count);
  return out;
}

std::string dump(const CoverageStatistic& s) {
  auto graded = [](const GradedStatistic& g) {
    return std::to_string(g.positive) + " " + std::to_string(g.negative) + " " + std::to_string(g.partial) + " " +
           std::to_string(g.full) + "/" + std::to_string(g.total) + dump(g.timeline);
  };
  return "operations " + std::to_string(s.operations.seen) + "/" + std::to_string(s.operations.total) +
         dump(s.operations.timeline) + "\nparameters " + graded(s.parameters) + "\nkeywords " + graded(s.keywords) +
         "\nexamples " + std::to_string(s.examples.seen) + "/" + std::to_string(s.examples.total) +
         dump(s.examples.timeline) + "\nresponses " + std::to_string(s.responses.seen) + "/" +
         std::to_string(s.responses.total) + dump(s.responses.timeline) + "\nresponse_keywords " +
         std::to_string(s.response_keywords.reached) + " " + std::to_string(s.response_keywords.violated) + "/" +
         std::to_string(s.response_keywords.total);
}

TEST(Statistic, EmptyMap) {
  CoverageStatistic s = compute_statistic(build(R"({"openapi":"3.0.0","paths":{}})"));
  EXPECT_EQ(dump(s),
            "operations 0/0\nparameters 0 0 0 0/0\nkeywords 0 0 0 0/0\nexamples 0/0\nresponses 0/0\n"
            "response_keywords 0 0/0");
  EXPECT_EQ(s.responses.elapsed_total_seconds, 0.0f);
}

TEST(Statistic, NothingRecordedCountsTotalsOnly) {
  CoverageStatistic s = compute_statistic(build(kPetsDocument));
  EXPECT_EQ(dump(s),
            "operations 0/2\nparameters 0 0 0 0/3\nkeywords 0 0 0 0/5\nexamples 0/0\nresponses 0/4\n"
            "response_keywords 0 0/2");
}

TEST(Statistic, RecordedTraffic) {
  CoverageStatistic s = compute_statistic(pets_with_traffic());
  // limit is full (its keywords first covered at 1000, itself at 1000);
  // the POST body is partial (its "required" covered at 2000); X-Trace was
  // never sent. The body's root saw a valid value only.
  EXPECT_EQ(dump(s),
            "operations 2/2 1000:1 2000:1\n"
            "parameters 2 1 1 1/3 1000:1\n"
            "keywords 4 3 1 3/5 1000:2 2000:1\n"
            "examples 0/0\n"
            "responses 2/4 1000:1 2000:1\n"
            "response_keywords 2 1/2");
  EXPECT_EQ(s.responses.elapsed_total_seconds, 0.75f + 0.1f);
}

TEST(Statistic, EntryRules) {
  OperationsMap map = build(R"({"openapi":"3.0.0","components":{"schemas":{"S":{"type":"string"}}},"paths":{"/a":{"get":{
    "parameters":[
      {"name":"ref","in":"query","schema":{"$ref":"#/components/schemas/S"}},
      {"name":"bare","in":"query","schema":{}},
      {"name":"pos","in":"query","schema":{"minimum":1,"example":3}},
      {"name":"never","in":"query","schema":{"minimum":1}},
      {"name":"undecided","in":"query","schema":{}}],
    "responses":{"200":{"description":"ok","content":{"application/json":{"schema":{"$ref":"#/components/schemas/S"}}}}}}}}})");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  // The root reference counts nowhere: "ref" has one counted keyword, the
  // target's type, which is covered (NeedsValid for a string parameter).
  Parameter& ref = parameter(op, "ref");
  hit(ref, 1);
  set_counts(entry(ref, ""), 1, 0);
  set_counts(entry(ref, "/$ref"), 0, 0);
  set_counts(entry(ref, "/components/schemas/S/type"), 1, 0, 5.0);
  EXPECT_EQ(entry(ref, "/components/schemas/S/type").sat(), Satisfiability::NeedsValid);
  // Traced without keywords: full, and its fully-covered time is a point.
  Parameter& bare = parameter(op, "bare");
  hit(bare, 1);
  set_counts(entry(bare, ""), 0, 1);
  bare.fully_covered_at() = 7.0;
  // Valid only with satisfiability Normal: positive and partial. The
  // example seen at time 0 counts as seen without a point.
  Parameter& pos = parameter(op, "pos");
  hit(pos, 2);
  set_counts(entry(pos, ""), 2, 0);
  set_counts(entry(pos, "/minimum"), 3, 0);
  set_counts(entry(pos, "/example"), 1, 0, 0.0);
  // Sent but never traced (the value did not decode): its root entry has
  // no outcome, so it counts in the total only.
  hit(parameter(op, "never"), 1);
  // Traced, its verdict left to a pattern no engine runs: hit, and neither
  // positive nor negative.
  Parameter& undecided = parameter(op, "undecided");
  hit(undecided, 1);
  entry(undecided, "").not_applicable = 1;
  // Response body keywords: invalid only is reached and violated.
  KeywordCoverageMap& body = op.responses[0].content[0].keywords;
  set_counts(entry(body, "/components/schemas/S/type"), 0, 2);

  CoverageStatistic s = compute_statistic(map);
  EXPECT_EQ(dump(s),
            "operations 0/1\n"
            "parameters 2 1 1 3/5 7:1\n"  // "ref" and "undecided" are full too, with no fully-covered time
            "keywords 2 0 1 1/3 5:1\n"
            "examples 1/1\n"
            "responses 0/1\n"
            "response_keywords 1 1/1");
}

TEST(Statistic, TimelinesFoldEqualMoments) {
  Timeline t = {{3.0, 1}, {1.0, 1}, {3.0, 2}, {-0.0, 1}, {0.0, 1}, {std::numeric_limits<std::uint64_t>::max() - 1 + 0.0, 1}};
  t.push_back({std::nan(""), 1});
  t.push_back({std::nan(""), 1});
  t.push_back({-std::numeric_limits<double>::infinity(), 1});
  finalize_timeline(t);
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].timestamp, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(t[1].timestamp, 0.0);
  EXPECT_EQ(t[1].count, 2u);  // -0.0 and +0.0 compare equal
  EXPECT_EQ(t[2].timestamp, 1.0);
  EXPECT_EQ(t[3].timestamp, 3.0);
  EXPECT_EQ(t[3].count, 3u);
  EXPECT_TRUE(std::isnan(t[5].timestamp));  // NaNs fold with nothing
  EXPECT_TRUE(std::isnan(t[6].timestamp));

  Timeline saturating = {{1.0, std::numeric_limits<std::uint64_t>::max()}, {1.0, 5}};
  finalize_timeline(saturating);
  EXPECT_EQ(saturating[0].count, std::numeric_limits<std::uint64_t>::max());
}

TEST(Thresholds, FallShortInDimensionOrder) {
  OperationsMap map = pets_with_traffic();
  CoverageStatistic s = compute_statistic(map);
  // parameters: 1 full of 3; keywords 3 of 5; responses 2 of 4;
  // response keywords 2 of 2; examples: no data.
  auto dump = [](const std::vector<ThresholdFailure>& failures) {
    std::string out;
    for (const ThresholdFailure& f : failures)
      out += std::string(f.dimension) + " " + std::to_string(f.actual) + "<" + std::to_string(f.minimum) + "; ";
    return out;
  };
  EXPECT_EQ(dump(check_thresholds(s, {})), "");
  EXPECT_EQ(dump(check_thresholds(s, {.operations = 100.0, .parameters = 40.0, .keywords = 60.0, .examples = 100.0,
                                      .responses = 50.1})),
            "parameters 33.333333<40.000000; responses 50.000000<50.100000; ");
  // response_keywords is compared only when given; a NaN minimum never
  // fails; minimums above 100 fail every dimension with data.
  EXPECT_EQ(dump(check_thresholds(s, {.response_keywords = 100.0})), "");
  EXPECT_EQ(dump(check_thresholds(s, {.operations = std::nan("")})), "");
  EXPECT_EQ(dump(check_thresholds(s, {.operations = 101, .parameters = 101, .keywords = 101, .examples = 101,
                                      .responses = 101, .response_keywords = 101})),
            "operations 100.000000<101.000000; parameters 33.333333<101.000000; keywords 60.000000<101.000000; "
            "responses 50.000000<101.000000; response_keywords 100.000000<101.000000; ");
  auto failures = check_thresholds(s, {.parameters = 50.0});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].actual, 1.0 / 3.0 * 100.0);
}

TEST(Thresholds, EqualPasses) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{"parameters":[
    {"name":"a","in":"query","schema":{}},{"name":"b","in":"query","schema":{}}]}}}})");
  Parameter& a = operation(map, "/a", HttpMethod::Get).parameters[0];
  hit(a, 1);
  set_counts(entry(a, ""), 1, 0);
  CoverageStatistic s = compute_statistic(map);
  EXPECT_TRUE(check_thresholds(s, {.parameters = 50.0}).empty());
  auto failures = check_thresholds(s, {.parameters = 50.1});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].dimension, "parameters");
  EXPECT_EQ(failures[0].actual, 50.0);
  EXPECT_EQ(failures[0].minimum, 50.1);
}

}  // namespace
}  // namespace varnitel

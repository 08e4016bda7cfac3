// Reports of a map filled by the recorder itself, buffered and flushed as
// the binding does before every report.
#include <gtest/gtest.h>

#include "openapi/recorders/core.h"
#include "openapi/reports/gaps.h"
#include "openapi/reports/json_report.h"
#include "openapi/reports/statistic.h"
#include "openapi/reports/text_report.h"
#include "reports_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// Builds one complete request and response pair, with `at` as its timestamp. The response is the
// same JSON array each time and takes half a second, so only the status varies.
Interaction exchange(HttpMethod method, std::string_view url, std::optional<std::string> body, std::uint16_t status,
                     double at) {
  CaseInsensitiveHeaders headers;
  // The header has to be added before the next statement moves both body and headers away.
  if (body) headers.insert("Content-Type", "application/json");
  auto request = new_recorded_request(method, url, std::move(body), std::move(headers));
  // A fatal ASSERT needs a function returning void, so this helper uses EXPECT.
  EXPECT_TRUE(request);
  RecordedResponse response;
  response.status = status;
  response.body = "[]";
  response.headers.insert("Content-Type", "application/json");
  response.elapsed = 0.5f;
  return {std::move(*request), std::move(response), at};
}

TEST(RecordedReports, BufferedInteractionsAreCountedAfterTheFlush) {
  RecorderState state = new_recorder_state(build(kPetsDocument), true, std::nullopt, std::nullopt, Json());
  // The four exchanges cover a declared response, an undeclared status, a request with a body and
  // a path outside the description.
  record_interaction(state, exchange(HttpMethod::Get, "http://api.test/pets?limit=5", std::nullopt, 200, 100.0));
  record_interaction(state, exchange(HttpMethod::Get, "http://api.test/pets", std::nullopt, 418, 101.0));
  record_interaction(state, exchange(HttpMethod::Post, "http://api.test/pets", R"({"name":"Rex"})", 201, 102.0));
  record_interaction(state, exchange(HttpMethod::Get, "http://api.test/nowhere", std::nullopt, 200, 103.0));
  EXPECT_EQ(compute_statistic(state.operations).operations.seen, 0u);  // still buffered

  flush_buffered_interactions(state);
  const OperationsMap& map = state.operations;
  CoverageStatistic s = compute_statistic(map);
  // Two GETs and one POST on /pets make two operations. The request to /nowhere adds none.
  EXPECT_EQ(s.operations.seen, 2u);
  ASSERT_EQ(s.operations.timeline.size(), 2u);
  EXPECT_EQ(s.operations.timeline[0].timestamp, 100.0);
  EXPECT_EQ(s.responses.seen, 2u);  // 200 and 201; the 418 was not declared
  // Two declared responses of 0.5 s each. The 418 took just as long but is left out of this total.
  EXPECT_EQ(s.responses.elapsed_total_seconds, 1.0f);

  // Values were sent, but keyword outcomes are not counted yet: both
  // parameters that were sent are partial, X-Trace is missed.
  EXPECT_EQ(write_text_report(map, {.width = 66, .show_missing_parameters = true}),
            "Operation                        Params   Missed   Partial   Cover\n"
            "------------------------------------------------------------------\n"
            "GET /pets                             2        1         1   0.00%\n"
            "POST /pets                            1        0         1   0.00%\n"
            "------------------------------------------------------------------\n"
            "TOTAL                                 3        1         2   0.00%\n"
            "\n"
            "Uncovered Parameters:\n"
            "GET /pets:\n"
            "    header: X-Trace");

  // The undeclared 418 is kept apart from the declared responses, with its own hit count and
  // average: 0.5 s over one hit is 500 ms.
  std::string json = write_json_report(map, kReportTime);
  EXPECT_NE(json.find(R"("unexpected_responses":[{"status":"418","hits":1,"avg_elapsed_ms":500.0}])"), std::string::npos)
      << json;
  // The body is counted under its media type, which matches the Content-Type header set in
  // `exchange`.
  EXPECT_NE(json.find(R"({"status":"200","hits":1,"avg_elapsed_ms":500.0,"bodies":[{"media_type":"application/json","hits":1,)"),
            std::string::npos)
      << json;

  // The list must not be empty before its first element is read, hence the ASSERT. It opens with
  // status 404, which none of the exchanges returned.
  std::vector<CoverageGap> gaps = coverage_gaps(map);
  ASSERT_FALSE(gaps.empty());
  EXPECT_EQ(gaps[0].kind, GapKind::ResponseUncovered);
  EXPECT_EQ(gaps[0].status_code, "404");
}

}  // namespace
}  // namespace varnitel

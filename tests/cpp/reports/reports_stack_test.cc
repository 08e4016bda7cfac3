// Building a description, recording and writing every report on threads
// with small stacks: a description nested past the bounds builds without
// the schemas that nest too deep, a body at the readers' bound records, and
// the reports come out as on a large stack.

#include <gtest/gtest.h>

#include <string>

#include "../support/small_stack.h"
#include "openapi/recorders/core.h"
#include "openapi/reports/html/html_report.h"
#include "openapi/reports/json_report.h"
#include "openapi/reports/markdown_report.h"
#include "openapi/reports/text_report.h"
#include "reports_test_util.h"

namespace varnitel {
namespace {

using namespace testing;

// A chain of `levels` schemas with "properties", "anyOf" and "not"/"not"
// through a "$ref" to the next, and a recursive schema N, each the body of
// a POST.
std::string description(int levels) {
  std::string schemas;
  for (int i = 0; i < levels; ++i) {
    std::string next = R"({"$ref": "#/components/schemas/S)" + std::to_string(i + 1) + R"("})";
    schemas += R"("S)" + std::to_string(i) + R"(": {"type": "object", "properties": {"next": )" + next +
               R"(}, "anyOf": [)" + next + R"(, {"type": "string"}], "not": {"not": )" + next + "}}, ";
  }
  schemas += R"("S)" + std::to_string(levels) + R"(": {"type": "string"}, )";
  schemas += R"("N": {"type": "object", "properties": {"a": {"$ref": "#/components/schemas/N"}},
                      "additionalProperties": false})";
  auto post = [](std::string_view name) {
    return std::string(R"({"post": {"requestBody": {"content": {"application/json": {"schema": )") +
           R"({"$ref": "#/components/schemas/)" + std::string(name) +
           R"("}}}}, "responses": {"200": {"description": "ok"}}}})";
  };
  return R"({"openapi": "3.0.3", "info": {"title": "stacks", "version": "1"}, "components": {"schemas": {)" + schemas +
         R"(}}, "paths": {"/chain": )" + post("S0") + R"(, "/n": )" + post("N") + "}}";
}

Interaction post(std::string_view url, std::string body) {
  CaseInsensitiveHeaders headers;
  headers.insert("Content-Type", "application/json");
  auto request = new_recorded_request(HttpMethod::Post, url, std::move(body), std::move(headers));
  EXPECT_TRUE(request);
  RecordedResponse response;
  response.status = 200;
  return {std::move(*request), std::move(response), 100.0};
}

// Every report of the map after recording a body nested 127 deep.
std::vector<std::string> build_record_report(const std::string& document) {
  RecorderState state = new_recorder_state(build(document), false, std::nullopt, std::nullopt, Json());
  std::string body = "{}";
  for (int i = 0; i < 126; ++i) body = R"({"a": )" + body + "}";
  record_interaction(state, post("http://api.test/n", body));
  record_interaction(state, post("http://api.test/chain", R"({"next": "x"})"));
  flush_buffered_interactions(state);
  const OperationsMap& map = state.operations;
  return {write_text_report(map, {.width = 80, .show_missing_parameters = true}), write_json_report(map, kReportTime),
          write_markdown_report(map, {}), write_html_report(map, {}, kReportTime)};
}

TEST(SmallStackReports, BuildRecordAndReportAsOnALargeStack) {
  // 300 levels pass the nesting bound on every stack; 12 fit every stack here.
  for (int levels : {300, 12}) {
    std::string document = description(levels);
    std::vector<std::string> expected = build_record_report(document);
    EXPECT_EQ(expected[1].find("/components/schemas/S0/anyOf") == std::string::npos, levels == 300);
    for (std::size_t kib : {128, 256}) {
      std::vector<std::string> found;
      run_on_stack(kib, [&] { found = build_record_report(document); });
      ASSERT_EQ(found.size(), expected.size());
      // (Instrumented frames grow more than the scale on the smaller stack.)
      if (kStackScale == 1 || kib == 256) {
        EXPECT_EQ(found, expected) << levels << " levels on " << kib << " KiB";
      }
    }
  }
}

}  // namespace
}  // namespace varnitel

#include <gtest/gtest.h>

#include <fstream>

#include "json/reader.h"
#include "json/yaml.h"
#include "openapi/reports/json_report.h"
#include "openapi/reports/version.h"
#include "reports_test_util.h"
#include "schema_check.h"
#include "support/panic.h"

namespace varnitel {
namespace {

using namespace testing;

// The report text must parse and have the structure its own schema gives.
void expect_matches_schema(std::string_view text) {
  static const Json schema = load_report_schema();
  static const SchemaCheck check(schema);
  auto report = parse_json(text);
  ASSERT_TRUE(report) << text;
  EXPECT_EQ(check(*report), std::vector<std::string>{}) << text.substr(0, 2000);
  EXPECT_EQ(schema.find("$id")->str(), kCoverageReportSchemaId);
}

TEST(JsonReport, EmptyMap) {
  std::string text = write_json_report(build(R"({"openapi":"3.0.0","paths":{}})"), kReportTime);
  EXPECT_EQ(text,
            R"({"$schema":"https://varnitel.dev/schemas/coverage-report.v1.json","version":"1.0",)"
            R"("varnitel_version":"0.23.4","generated_at":"2025-03-07T09:05:01Z","summary":{)"
            R"("operations":{"covered":0,"total":0,"percent":null},)"
            R"("parameters":{"covered":0,"partial":0,"total":0,"percent":null},)"
            R"("keywords":{"covered":0,"partial":0,"total":0,"percent":null},)"
            R"("examples":{"covered":0,"total":0,"percent":null},)"
            R"("responses":{"covered":0,"total":0,"percent":null},)"
            R"("response_keywords":{"reached":0,"violated":0,"total":0,"percent":null}},"operations":[]})");
  expect_matches_schema(text);
}

TEST(JsonReport, RecordedTraffic) {
  std::string text = write_json_report(pets_with_traffic(), kReportTime);
  EXPECT_EQ(
      text,
      R"({"$schema":"https://varnitel.dev/schemas/coverage-report.v1.json","version":"1.0",)"
      R"("varnitel_version":"0.23.4","generated_at":"2025-03-07T09:05:01Z","summary":{)"
      R"("operations":{"covered":2,"total":2,"percent":100.0},)"
      R"("parameters":{"covered":1,"partial":1,"total":3,"percent":33.33333333333333},)"
      R"("keywords":{"covered":3,"partial":1,"total":5,"percent":60.0},)"
      R"("examples":{"covered":0,"total":0,"percent":null},)"
      R"("responses":{"covered":2,"total":4,"percent":50.0},)"
      R"("response_keywords":{"reached":2,"violated":1,"total":2,"percent":100.0}},"operations":[)"
      // GET /pets
      R"({"method":"GET","path":"/pets","operation_id":"listPets","hits":3,"coverage":{)"
      R"("parameters":{"covered":1,"partial":0,"total":2,"percent":50.0},)"
      R"("keywords":{"covered":2,"partial":0,"total":3,"percent":66.66666666666666},)"
      R"("examples":{"covered":0,"total":0,"percent":null},)"
      R"("responses":{"covered":1,"total":2,"percent":50.0},)"
      R"("response_keywords":{"reached":2,"violated":1,"total":2,"percent":100.0}},)"
      R"("parameters":[{"location":"query","name":"limit","hits":3,)"
      R"("coverage":{"covered":2,"partial":0,"total":2,"percent":100.0}},)"
      R"({"location":"header","name":"X-Trace","hits":0,"coverage":{"covered":0,"partial":0,"total":1,"percent":0.0},)"
      R"("keywords":[{"schema_path":"/type","state":"miss"}]}],)"
      R"("responses":[{"status":"200","hits":3,"avg_elapsed_ms":250.0,"bodies":[{"media_type":"application/json",)"
      R"("hits":3,"coverage":{"reached":2,"violated":1,"total":2,"percent":100.0},)"
      R"("keywords":[{"schema_path":"/maxItems","state":"mixed","valid":2,"invalid":1}]}]},)"
      R"({"status":"404","hits":0}],"errors":[]},)"
      // POST /pets
      R"({"method":"POST","path":"/pets","hits":1,"coverage":{)"
      R"("parameters":{"covered":0,"partial":1,"total":1,"percent":0.0},)"
      R"("keywords":{"covered":1,"partial":1,"total":2,"percent":50.0},)"
      R"("examples":{"covered":0,"total":0,"percent":null},)"
      R"("responses":{"covered":1,"total":2,"percent":50.0},)"
      R"("response_keywords":{"reached":0,"violated":0,"total":0,"percent":null}},)"
      R"("parameters":[{"location":"body","media_type":"application/json","hits":1,)"
      R"("coverage":{"covered":1,"partial":1,"total":2,"percent":50.0},)"
      R"("keywords":[{"schema_path":"/type","state":"partial","valid":1,"invalid":0}]}],)"
      R"("responses":[{"status":"201","hits":1,"avg_elapsed_ms":100.0},{"status":"default","hits":0}],)"
      R"("unexpected_responses":[{"status":"418","hits":2,"avg_elapsed_ms":250.0}],"errors":["a","b"]}]})");
  expect_matches_schema(text);
}

TEST(JsonReport, LocationWarningsAndEscapes) {
  OperationsMap map = build_coverage_map(json(R"({"swagger":"2.0","paths":{"/q\"\\\té":{"get":{
      "parameters":[{"name":"p","in":"formData","type":"string","pattern":"("}]}}}})"),
                                         std::nullopt, DocumentOrigin::dict("/srv/api"));
  Operation& op = operation(map, "/q\"\\\té", HttpMethod::Get);
  // What compiling does with a pattern that does not compile.
  entry(op.parameters[0], "/pattern") = KeywordEntry::unsupported(UnsupportedReason::InvalidPattern);
  op.shadowed_by = "/{x}";
  op.errors = {"a\x01\n"};
  map.unroutable["/q\"\\\té"] = UnroutableReason::InvalidCatchAll;
  std::string text = write_json_report(map, kReportTime);
  EXPECT_NE(text.find(R"("varnitel_version":"0.23.4","schema_location":"/srv/api","generated_at")"), std::string::npos);
  EXPECT_NE(text.find(R"("path":"/q\"\\\té","hits":0,"warnings":[{"type":"shadowed","by":"/{x}"},)"
                      R"({"type":"unroutable","reason":"invalid_catch_all"}])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("location":"form_data","name":"p","hits":0,)"
                      R"("coverage":{"covered":0,"partial":0,"total":1,"percent":0.0},)"
                      R"("keywords":[{"schema_path":"/pattern","state":"unsupported","reason":"invalid_pattern"},)"
                      R"({"schema_path":"/type","state":"miss"}]})"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(R"("errors":["a\u0001\n"]}]})")) << text;
  expect_matches_schema(text);

  // Once reached, the operation is no longer reported as shadowed.
  hit(op, 1);
  EXPECT_NE(write_json_report(map, kReportTime).find(R"("warnings":[{"type":"unroutable",)"), std::string::npos);
}

TEST(JsonReport, AverageElapsedIsShortestSinglePrecision) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"get":{"responses":{
    "200":{"description":"x"},"201":{"description":"x"},"202":{"description":"x"}}}}}})");
  Operation& op = operation(map, "/a", HttpMethod::Get);
  hit(op.responses[0], 1, 0.3125f);  // 312.5 exactly
  hit(op.responses[1], 3, 0.1f);     // a float with no short double form
  op.responses[2].hits = 1;
  op.responses[2].elapsed_sum = std::numeric_limits<float>::infinity();
  std::string text = write_json_report(map, kReportTime);
  EXPECT_NE(text.find(R"({"status":"200","hits":1,"avg_elapsed_ms":312.5})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"status":"202","hits":1,"avg_elapsed_ms":null})"), std::string::npos) << text;
  constexpr std::string_view kKey = R"("status":"201","hits":3,"avg_elapsed_ms":)";
  std::size_t at = text.find(kKey) + kKey.size();
  std::string number = text.substr(at, text.find('}', at) - at);
  float expected = 0.1f / 3.0f * 1000.0f;
  EXPECT_EQ(static_cast<float>(std::stod(number)), expected) << number;
  EXPECT_LT(number.size(), 10u) << number;  // not the widened 33.33333206176758
}

TEST(JsonReport, RecordMatchesText) {
  OperationsMap map = pets_with_traffic();
  CoverageReport report = build_coverage_report(map, kReportTime);
  EXPECT_EQ(report.schema, kCoverageReportSchemaId);
  EXPECT_EQ(report.generated_at, "2025-03-07T09:05:01Z");
  EXPECT_FALSE(report.schema_location);
  ASSERT_EQ(report.operations.size(), 2u);
  EXPECT_EQ(report.summary.keywords.percent, 60.0);
  EXPECT_EQ(write_json_report(report), write_json_report(map, kReportTime));
}

TEST(JsonReport, GeneratedAt) {
  struct Case {
    UtcInstant at;
    const char* text;
  } cases[] = {
      {{1741338301, 0}, "2025-03-07T09:05:01Z"},
      {{1741338301, 250'000'000}, "2025-03-07T09:05:01.25Z"},
      {{1741338301, 123}, "2025-03-07T09:05:01.000000123Z"},
      {{0, 0}, "1970-01-01T00:00:00Z"},
      {{-1, 999'999'999}, "1969-12-31T23:59:59.999999999Z"},
      {{951782400, 0}, "2000-02-29T00:00:00Z"},
      {{253402300799, 0}, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_utc_timestamp(c.at), c.text);
  EXPECT_THROW(format_utc_timestamp({253402300800, 0}), InternalError);

  // The clock gives a well-formed UTC text.
  OperationsMap empty = build(R"({"paths":{}})");
  std::string now = build_coverage_report(empty).generated_at;
  EXPECT_EQ(now.size() >= 20 && now[4] == '-' && now[10] == 'T' && now.back() == 'Z', true) << now;
}

// The schema check is not vacuous: it finds what a broken report lacks or
// adds.
TEST(JsonReport, SchemaCheckFindsFaults) {
  Json schema = load_report_schema();
  auto broken = parse_json(
      R"({"$schema":"https://varnitel.dev/schemas/coverage-report.v1.json","version":"2.0","varnitel_version":"x",)"
      R"("generated_at":"t","summary":{},"operations":[{"method":"GET","path":"/","hits":-1,"extra":1,"coverage":{)"
      R"("parameters":{"covered":0,"partial":0,"total":0,"percent":"50"},"keywords":{"covered":0,"partial":0,"total":0,"percent":null},)"
      R"("examples":{"covered":0,"total":0,"percent":null},"responses":{"covered":0,"total":0,"percent":null},)"
      R"("response_keywords":{"reached":0,"violated":0,"total":0,"percent":null}},"parameters":[]},)"
      R"({"method":"GET","path":"/","hits":0,"coverage":{)"
      R"("parameters":{"covered":0,"partial":0,"total":0,"percent":null},"keywords":{"covered":0,"partial":0,"total":0,"percent":null},)"
      R"("examples":{"covered":0,"total":0,"percent":null},"responses":{"covered":0,"total":0,"percent":null},)"
      R"("response_keywords":{"reached":0,"violated":0,"total":0,"percent":null}},"errors":[],)"
      R"("parameters":[{"location":"body","name":"b","media_type":"m","hits":0,)"
      R"("coverage":{"covered":0,"partial":0,"total":0,"percent":null}}]}]})");
  ASSERT_TRUE(broken);
  EXPECT_EQ(SchemaCheck(schema)(*broken),
            (std::vector<std::string>{
                R"(/operations/0: "errors" is a required property)",
                R"(/operations/0/coverage/parameters/percent: "50" is not of types "null", "number")",
                "/operations/0/hits: -1 is less than the minimum of 0",
                "/operations/0/parameters: [] has less than 1 item",
                "/operations/0: Additional properties are not allowed ('extra' was unexpected)",
                R"(/operations/1/parameters/0: {"coverage":{"covered":0,"partial":0,"percent":null,"total":0},)"
                R"("hits":0,"location":"body","media_type":"m","name":"b"} is valid under more than one of the )"
                "schemas listed in the 'oneOf' keyword",
                R"(/summary: "operations" is a required property)", R"(/summary: "parameters" is a required property)",
                R"(/summary: "keywords" is a required property)", R"(/summary: "examples" is a required property)",
                R"(/summary: "responses" is a required property)",
                R"(/summary: "response_keywords" is a required property)",
                R"(/version: "2.0" is not one of "1.0")"}));
}

// A real description: every operation's report has the schema's structure.
TEST(JsonReport, LargeDescriptionMatchesSchema) {
  std::ifstream in(std::string(VARNITEL_TESTDATA) + "/openapi/oai-petstore-expanded.openapi3.yaml");
  std::stringstream text;
  text << in.rdbuf();
  auto document = parse_yaml(text.str());
  ASSERT_TRUE(document);
  OperationsMap map = build_coverage_map(*document, std::nullopt, DocumentOrigin::dict());
  CoverageReport report = build_coverage_report(map, kReportTime);
  EXPECT_GT(report.operations.size(), 2u);
  expect_matches_schema(write_json_report(report));
}

}  // namespace
}  // namespace varnitel

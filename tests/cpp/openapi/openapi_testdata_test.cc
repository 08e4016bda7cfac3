// Every description of the shared test data builds; the counts pin what the
// build makes of each.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "json/reader.h"
#include "json/yaml.h"
#include "openapi/build.h"

namespace varnitel {
namespace {

std::optional<Json> read_document(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (path.extension() == ".yaml") {
    auto value = parse_yaml(text);
    if (!value) return std::nullopt;
    return std::move(*value);
  }
  auto value = parse_json(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

struct Counts {
  std::size_t templates = 0;
  std::size_t operations = 0;
  std::size_t parameters = 0;
  std::size_t responses = 0;
  std::size_t content = 0;
  std::size_t issues = 0;
  bool operator==(const Counts&) const = default;
};

Counts count(const OperationsMap& map) {
  Counts counts{.templates = map.paths.size(), .issues = map.build_issues.size()};
  for (const PathEntry& entry : map.paths) {
    walk_path_item(entry.item, [&](HttpMethod, const Operation& operation) {
      ++counts.operations;
      counts.parameters += operation.parameters.size();
      counts.responses += operation.responses.size();
      for (const ResponseEntry& response : operation.responses) counts.content += response.content.size();
      counts.content += operation.default_response.content.size();
    });
  }
  return counts;
}

// Templates, operations, parameters (request-body media types included),
// declared responses, content entries, build issues.
const std::map<std::string, Counts> kExpected = {
    {"docker-engine.swagger2.yaml", {98, 108, 278, 365, 0, 0}},
    {"oai-api-with-examples.openapi3.yaml", {2, 2, 0, 4, 0, 0}},
    {"oai-callback-example.openapi3.yaml", {1, 1, 1, 1, 1, 0}},
    {"oai-link-example.openapi3.yaml", {6, 6, 13, 6, 5, 0}},
    {"oai-petstore-expanded.openapi3.yaml", {2, 4, 5, 4, 7, 0}},
    {"oai-petstore.openapi3.yaml", {2, 3, 3, 3, 5, 0}},
    {"oai-uspto.openapi3.yaml", {3, 3, 5, 5, 4, 0}},
    {"openai.openapi3.json", {182, 288, 693, 465, 467, 0}},
    // JSON Schemas of the description formats: no "paths" member.
    {"openapi2-schema.json", {0, 0, 0, 0, 0, 0}},
    {"openapi30-schema.yaml", {0, 0, 0, 0, 0, 0}},
    {"twilio-api-v2010.openapi3.json", {121, 197, 875, 199, 167, 0}},
};

std::string describe(const Counts& c) {
  char text[128];
  std::snprintf(text, sizeof text, "{%zu, %zu, %zu, %zu, %zu, %zu}", c.templates, c.operations, c.parameters,
                c.responses, c.content, c.issues);
  return text;
}

TEST(OpenApiTestdata, EveryDescriptionBuilds) {
  const std::filesystem::path dir = std::filesystem::path(VARNITEL_TESTDATA) / "openapi";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no test data at " << dir;
  std::size_t seen = 0;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    auto ext = file.path().extension();
    if (ext != ".json" && ext != ".yaml") continue;
    std::string name = file.path().filename().string();
    auto document = read_document(file.path());
    ASSERT_TRUE(document.has_value()) << name;
    OperationsMap map = build_coverage_map(*document, std::nullopt, DocumentOrigin::file(file.path().string()));
    auto expected = kExpected.find(name);
    ASSERT_NE(expected, kExpected.end()) << name << " is not pinned yet: " << describe(count(map));
    EXPECT_EQ(describe(count(map)), describe(expected->second)) << name;
    ++seen;
  }
  EXPECT_EQ(seen, kExpected.size());
}

}  // namespace
}  // namespace varnitel

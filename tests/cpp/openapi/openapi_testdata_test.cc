// Every description of the shared test data builds; the counts pin what the
// build makes of each, and what the build's shared caches make equals what
// each schema prepared on its own makes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "json/reader.h"
#include "json/writer.h"
#include "json/yaml.h"
#include "openapi/build.h"
#include "openapi/document_context.h"
#include "openapi/operation_builders.h"
#include "openapi_test_util.h"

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
    // An OpenAPI 3.1 description (Draft 2020-12) with seven schemas that
    // write "exclusiveMinimum": true in the Draft 4 way: the meta-schema
    // check refuses them, so one request body and six response content
    // entries are left out, each with its build issue.
    {"openai.openapi3.json", {182, 288, 692, 465, 461, 7}},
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
  ASSERT_TRUE(std::filesystem::exists(dir)) << dir;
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

// Everything an operation holds that the build computes from schemas: per
// parameter and content entry its schema and its map (paths, kinds and
// satisfiability in order).
void dump_map(std::string& out, const KeywordCoverageMap& map) {
  for (const auto& [path, entry] : map) {
    out += "  #";
    out += path;
    out += ' ';
    out += std::to_string(static_cast<int>(entry.kind));
    out += std::to_string(static_cast<int>(entry.satisfiability));
    out += '\n';
  }
}

std::string dump_operation(const Operation& operation) {
  std::string out;
  for (const Parameter& parameter : operation.parameters) {
    out += "parameter ";
    out += parameter.name();
    out += ' ';
    write_json(out, parameter.schema());
    out += '\n';
    dump_map(out, parameter.keywords());
  }
  auto response = [&](const ResponseEntry& entry) {
    for (const ContentEntry& content : entry.content) {
      out += "content ";
      out += content.media_type.essence;
      out += ' ';
      write_json(out, content.schema);
      out += '\n';
      dump_map(out, content.keywords);
    }
  };
  for (const ResponseEntry& entry : operation.responses) response(entry);
  response(operation.default_response);
  return out;
}

TEST(OpenApiTestdata, SharedCachesChangeNothing) {
  // The operations again, each schema hydrated, compiled and mapped on its
  // own: a context without the build's caches.
  const std::filesystem::path dir = std::filesystem::path(VARNITEL_TESTDATA) / "openapi";
  ASSERT_TRUE(std::filesystem::exists(dir)) << dir;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    auto ext = file.path().extension();
    if (ext != ".json" && ext != ".yaml") continue;
    SCOPED_TRACE(file.path().filename().string());
    auto document = read_document(file.path());
    ASSERT_TRUE(document.has_value());
    OperationsMap map = build_coverage_map(*document, std::nullopt, DocumentOrigin::file(file.path().string()));
    const Json* paths = document->find("paths");
    if (paths == nullptr || !paths->is_object()) continue;
    SpecVersion version = detect_spec_version(*document);
    std::string directory = file.path().parent_path().string();
    DocumentContext plain = new_document_context(*document, version, directory);
    ASSERT_EQ(plain.hydration, nullptr);
    ASSERT_EQ(plain.members, nullptr);
    ASSERT_EQ(plain.content_schemas, nullptr);
    auto build = version == SpecVersion::Swagger2 ? build_swagger_operation : build_openapi_operation;
    std::size_t index = 0;
    std::size_t operations = 0;
    for (const JsonMember& entry : paths->members()) {
      if (!entry.value.is_object()) continue;
      std::span<const Json> path_parameters;
      if (const Json* parameters = entry.value.find("parameters"); parameters != nullptr && parameters->is_array())
        path_parameters = parameters->items();
      PathItem item;
      for (const JsonMember& member : entry.value.members()) {
        if (member.name() == "$ref") {
          auto target = resolve_ref(plain, member.value, true);
          if (target)
            for (const JsonMember& shared : (*target)->members())
              build(item, shared.name(), entry.name(), shared.value, plain, path_parameters);
          pop_location(plain);
          continue;
        }
        if (member.value.is_object()) build(item, member.name(), entry.name(), member.value, plain, path_parameters);
      }
      ASSERT_LT(index, map.paths.size());
      const PathItem& built = map.paths[index++].item;
      ASSERT_EQ(built.methods, item.methods) << entry.name();
      walk_path_item(item, [&](HttpMethod method, const Operation& operation) {
        const Operation* same = find_operation_slot(built, method);
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(dump_operation(*same), dump_operation(operation)) << entry.name();
        ++operations;
      });
    }
    EXPECT_EQ(index, map.paths.size());
    ASSERT_EQ(plain.build_issues.size(), map.build_issues.size());
    for (std::size_t i = 0; i < plain.build_issues.size(); ++i)
      EXPECT_EQ(testing::dump(plain.build_issues[i].error), testing::dump(map.build_issues[i].error));
    RecordProperty("operations", static_cast<int>(operations));
  }
}

}  // namespace
}  // namespace varnitel

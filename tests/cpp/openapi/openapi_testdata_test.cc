// Every description of the shared test data builds; the counts pin what the
// build makes of each, and what the build's shared caches make equals what
// each schema prepared on its own makes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>

#include "json/pointer.h"
#include "json/reader.h"
#include "json/writer.h"
#include "json/yaml.h"
#include "openapi/build.h"
#include "openapi/document_context.h"
#include "openapi/operations/operation_builders.h"
#include "openapi_test_util.h"
#include "validator/validator.h"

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
    // JSON Schemas of the description formats: no "paths" member, and no
    // version, which is the one issue.
    {"openapi2-schema.json", {0, 0, 0, 0, 0, 1}},
    {"openapi30-schema.yaml", {0, 0, 0, 0, 0, 1}},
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

// An instance of `schema` (inside `root`, which its references point into):
// its example, first enum value or first branch where it has one, else
// every property and one item, the types' plainest values.
Json sample(const Json& root, const Json& schema, int depth) {
  if (depth > 12 || !schema.is_object()) return Json();
  if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string() && ref->str().starts_with('#')) {
    const Json* target = pointer_lookup(root, ref->str().substr(1));
    return target != nullptr ? sample(root, *target, depth + 1) : Json();
  }
  if (const Json* example = schema.find("example")) return *example;
  if (const Json* values = schema.find("enum"); values != nullptr && !values->empty()) return values->items()[0];
  for (std::string_view list : {"oneOf", "anyOf", "allOf"})
    if (const Json* branches = schema.find(list); branches != nullptr && !branches->empty())
      return sample(root, branches->items()[0], depth + 1);
  std::string_view type;
  if (const Json* declared = schema.find("type"))
    type = declared->is_array() && !declared->empty() ? declared->items()[0].str() : declared->str();
  if (type == "object" || (type.empty() && schema.contains("properties"))) {
    std::vector<JsonMember> members;
    if (const Json* properties = schema.find("properties"))
      for (const JsonMember& property : properties->members())
        members.push_back({Json::string(property.name()), sample(root, property.value, depth + 1)});
    return Json::object(std::move(members));
  }
  if (type == "array") {
    const Json* items = schema.find("items");
    return Json::array({items != nullptr ? sample(root, *items, depth + 1) : Json()});
  }
  if (type == "string") return Json::string("s");
  if (type == "integer") return Json::number(1);
  if (type == "number") return Json::number("1.5");
  if (type == "boolean") return Json::boolean(true);
  return Json();
}

// The events as lines with how many times each happened, in line order:
// where a schema node is reached again at one instance location, the trace
// may report later visits as a replay (validator/trace.h), and the two
// builds compared need not share the same nodes.
class EventLines final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override {
    std::string line("    ");
    line += event.instance_location.to_location().text();
    line += ' ';
    line += event.keyword_location.text();
    line += "PFN"[static_cast<int>(event.outcome)];
    lines_[line] += event.count;
  }
  void write(std::string& out) const {
    for (const auto& [line, count] : lines_) {
      out += line;
      if (count != 1) (out += " x") += std::to_string(count);
      out += '\n';
    }
  }

 private:
  std::map<std::string, std::uint64_t> lines_;
};

// The events of tracing a sample of the schema and a few plain values, and
// where the first error of each points.
void dump_traces(std::string& out, const Json& schema, const CompiledSchema& compiled) {
  if (compiled.validator == nullptr) return;
  std::vector<Json> instances = {sample(schema, schema, 0), Json(), Json::empty_object(), Json::empty_array(),
                                 Json::string(""), Json::number(0)};
  for (const Json& instance : instances) {
    out += "  trace ";
    write_json(out, instance);
    out += '\n';
    EventLines lines;
    bool valid = compiled.validator->trace(instance, lines);
    lines.write(out);
    out += valid ? "  valid\n" : "  invalid\n";
    if (ErrorPtr error = compiled.validator->validate(instance)) {
      out += "  error at ";
      out += error->schema_path.text();
      if (error->absolute_keyword_location) (out += ' ') += (*error->absolute_keyword_location)->text();
      out += '\n';
    }
  }
}

// Everything an operation holds that the build computes from schemas: per
// parameter and content entry its schema, its map (paths, kinds and
// satisfiability in order) and what its validator makes of a few instances.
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
    dump_traces(out, parameter.schema(), parameter.validator());
  }
  auto response = [&](const ResponseEntry& entry) {
    for (const ContentEntry& content : entry.content) {
      out += "content ";
      out += content.media_type.essence;
      out += ' ';
      write_json(out, content.schema);
      out += '\n';
      dump_map(out, content.keywords);
      dump_traces(out, content.schema, content.validator);
    }
  };
  for (const ResponseEntry& entry : operation.responses) response(entry);
  response(operation.default_response);
  return out;
}

// The operations of `document` again, each schema hydrated, compiled and
// mapped on its own (a context without the build's caches and compile
// memos), against the map's build; the number of operations compared.
std::size_t expect_shared_caches_change_nothing(const Json& document, const std::string& directory) {
  OperationsMap map = build_coverage_map(document, std::nullopt, DocumentOrigin::file(directory + "/x.json"));
  const Json* paths = document.find("paths");
  if (paths == nullptr || !paths->is_object()) return 0;
  SpecVersion version = detect_spec_version(document);
  DocumentContext plain = new_document_context(document, version, directory);
  EXPECT_EQ(plain.hydration, nullptr);
  EXPECT_EQ(plain.members, nullptr);
  EXPECT_EQ(plain.content_schemas, nullptr);
  EXPECT_EQ(plain.compile.memos, nullptr);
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
    if (index >= map.paths.size()) {
      ADD_FAILURE() << "more templates than the map holds";
      return operations;
    }
    const PathItem& built = map.paths[index++].item;
    EXPECT_EQ(built.methods, item.methods) << entry.name();
    walk_path_item(item, [&](HttpMethod method, const Operation& operation) {
      const Operation* same = find_operation_slot(built, method);
      if (same == nullptr) {
        ADD_FAILURE() << entry.name() << ": no operation in the map";
        return;
      }
      EXPECT_EQ(dump_operation(*same), dump_operation(operation)) << entry.name();
      ++operations;
    });
  }
  EXPECT_EQ(index, map.paths.size());
  EXPECT_EQ(plain.build_issues.size(), map.build_issues.size());
  for (std::size_t i = 0; i < std::min(plain.build_issues.size(), map.build_issues.size()); ++i)
    EXPECT_EQ(testing::dump(plain.build_issues[i].error), testing::dump(map.build_issues[i].error));
  return operations;
}

TEST(OpenApiTestdata, SharedCachesChangeNothing) {
  const std::filesystem::path dir = std::filesystem::path(VARNITEL_TESTDATA) / "openapi";
  ASSERT_TRUE(std::filesystem::exists(dir)) << dir;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    auto ext = file.path().extension();
    if (ext != ".json" && ext != ".yaml") continue;
    SCOPED_TRACE(file.path().filename().string());
    auto document = read_document(file.path());
    ASSERT_TRUE(document.has_value());
    std::size_t operations = expect_shared_caches_change_nothing(*document, file.path().parent_path().string());
    RecordProperty("operations", static_cast<int>(operations));
  }
}

// Components that the schemas of one build reach in different ways: the
// rewrites (readOnly properties, a pattern the Draft 4 meta-schema refuses)
// in request and response bodies and parameters, a cycle entered from both
// ends without a step into the instance, and a component with its own
// identifier.
TEST(OpenApiTestdata, SharedCachesChangeNothingWhereComponentsDiffer) {
  const char* components = R"("components": {"schemas": {
      "Item": {"type": "object", "required": ["id", "name"],
               "properties": {"id": {"type": "integer", "readOnly": true}, "name": {"$ref": "#/components/schemas/Name"},
                              "tags": {"type": "array", "items": {"$ref": "#/components/schemas/Name"}}}},
      "Name": {"type": "string", "pattern": "(a", "maxLength": 8},
      "X": {"allOf": [{"$ref": "#/components/schemas/Y"}], "minProperties": 1},
      "Y": {"allOf": [{"$ref": "#/components/schemas/X"}], "maxProperties": 2},
      "Own": {"$id": "https://example.com/own", "properties": {"a": {"type": "integer"}}}}})";
  const char* paths = R"("paths": {
      "/items": {
        "post": {"requestBody": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Item"}}}},
                 "responses": {"200": {"description": "", "content": {"application/json": {"schema": {
                     "type": "array", "items": {"$ref": "#/components/schemas/Item"}}}}}}},
        "get": {"parameters": [{"name": "name", "in": "query", "schema": {"$ref": "#/components/schemas/Name"}}],
                "responses": {"200": {"description": "", "content": {"application/json": {"schema": {
                    "$ref": "#/components/schemas/Item"}}}}}}},
      "/cycle": {
        "post": {"requestBody": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Y"}}}},
                 "responses": {"200": {"description": "", "content": {"application/json": {"schema": {
                     "$ref": "#/components/schemas/X"}}}}}}},
      "/own": {
        "post": {"requestBody": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Own"}}}},
                 "responses": {"200": {"description": "", "content": {"application/json": {"schema": {
                     "properties": {"own": {"$ref": "#/components/schemas/Own"}}}}}}}}}})";
  for (const char* version : {"3.0.3", "3.1.0"}) {
    SCOPED_TRACE(version);
    std::string text = std::string(R"({"openapi": ")") + version + R"(", "info": {"title": "t", "version": "1"}, )" +
                       components + ", " + paths + "}";
    auto document = parse_json(text);
    ASSERT_TRUE(document.has_value()) << document.error().to_string();
    EXPECT_EQ(expect_shared_caches_change_nothing(*document, "."), 4u);
  }
}

}  // namespace
}  // namespace varnitel

// The recorder state: the road from an interaction to the operation's
// counters and warnings, buffering and flushing, and record_error.

#include <gtest/gtest.h>

#include "openapi/recorders/recording.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::build;
using testing::find_operation_mut;
using testing::get;

constexpr const char* kPets = R"({
  "openapi": "3.0.0", "info": {"title": "t", "version": "1"},
  "paths": {
    "/pets": {"get": {"responses": {"200": {"description": "ok"}}},
              "post": {"responses": {"201": {"description": "ok"}}}},
    "/pets/{petId}": {"get": {
      "parameters": [{"name": "petId", "in": "path", "required": true, "schema": {"type": "integer"}}],
      "responses": {"200": {"description": "ok"}}}}
  }
})";

// Every operation's hits, "GET /pets=1 POST /pets=0 ...", in path order.
std::string all_hits(const OperationsMap& map) {
  std::string out;
  for (const PathEntry& entry : map.paths)
    walk_path_item(entry.item, [&](HttpMethod method, const Operation& operation) {
      if (!out.empty()) out += " ";
      out += std::string(method_name(method)) + " " + entry.text + "=" + std::to_string(operation.hits);
    });
  return out;
}

RecorderState state_of(std::string_view document, bool buffering, std::optional<std::string_view> base_path = {}) {
  return new_recorder_state(build(document, base_path), buffering,
                            base_path ? std::optional<std::string>(*base_path) : std::nullopt, "loc",
                            testing::json(document));
}

TEST(RecorderState, NewState) {
  RecorderState off = state_of(kPets, false, "/v1/");
  EXPECT_FALSE(off.interactions);
  EXPECT_FALSE(off.base_path);
  EXPECT_FALSE(off.location);
  EXPECT_FALSE(off.schema);
  RecorderState on = state_of(kPets, true, "/v1/");
  ASSERT_TRUE(on.interactions);
  EXPECT_TRUE(on.interactions->empty());
  EXPECT_EQ(on.base_path, "/v1/");  // the caller's text, not normalised
  EXPECT_EQ(on.location, "loc");
  EXPECT_TRUE(on.schema && on.schema->is_object());
  EXPECT_EQ(on.processed, 0u);
}

TEST(RecorderState, HitsAndFirstHit) {
  RecorderState state = state_of(kPets, false);
  record_interaction(state, get("http://h/pets/", 50.0));
  record_interaction(state, get("http://h/pets", 10.0));
  record_interaction(state, get("http://h/pets/7", 20.0));
  const Operation* list = testing::find_operation(state.operations, "/pets", HttpMethod::Get);
  EXPECT_EQ(list->hits, 2u);
  EXPECT_EQ(list->first_hit, 50.0);  // the first routed, not the earliest
  EXPECT_EQ(all_hits(state.operations), "GET /pets=2 POST /pets=0 GET /pets/{petId}=1");
}

TEST(RecorderState, UnroutedRequestsCountNothing) {
  RecorderState state = state_of(kPets, false);
  const std::string before = all_hits(state.operations);
  record_interaction(state, get("http://h/owners"));
  record_interaction(state, testing::interaction(testing::request(HttpMethod::Delete, "http://h/pets")));
  record_interaction(state, testing::interaction(testing::request(HttpMethod::Head, "http://h/pets")));
  record_interaction(state, get("http://h/pets/1/2"));
  EXPECT_EQ(all_hits(state.operations), before);
  const Operation* item = testing::find_operation(state.operations, "/pets/{petId}", HttpMethod::Get);
  EXPECT_EQ(item->parameters[0].typed()->hits, 0u);
}

TEST(RecorderState, UnmatchedRequestsAreWarnedOncePerMethodAndPath) {
  RecorderState state = state_of(kPets, false, "/v1");
  record_interaction(state, get("http://h/pets?limit=1"));
  record_interaction(state, get("http://h/pets?limit=2"));
  record_interaction(state, testing::interaction(testing::request(HttpMethod::Delete, "http://h/v1/pets")));
  record_interaction(state, get("http://h/v1/pets"));  // matched: no word
  record_interaction(state, get("http://h/v1"));
  record_interaction(state, get("http://h/v10/pets"));
  const std::string tail = " matches no operation of the API description and counts for nothing";
  const std::string lacks = "; the description's paths begin with the base path \"/v1\", which this path lacks";
  EXPECT_EQ(take_warnings(state), (std::vector<std::string>{
                                      "Request GET /pets" + tail + lacks,
                                      "Request DELETE /v1/pets" + tail,
                                      "Request GET /v1" + tail,
                                      "Request GET /v10/pets" + tail + lacks,
                                  }));
  EXPECT_TRUE(take_warnings(state).empty());
  record_interaction(state, get("http://h/pets"));  // said once for a map
  EXPECT_TRUE(take_warnings(state).empty());
}

TEST(RecorderState, UnmatchedWarningsStopNamingPathsPastTheirLimit) {
  RecorderState state = state_of(kPets, false);
  for (int i = 0; i < 1100; ++i) record_interaction(state, get("http://h/owners/" + std::to_string(i)));
  std::vector<std::string> said = take_warnings(state);
  ASSERT_EQ(said.size(), 1001u);
  EXPECT_EQ(said.back(), "More than 1000 distinct requests or paths matched no operation of the API description; "
                         "the others are not named");
  record_interaction(state, get("http://h/owners/x"));
  record_error(state, HttpMethod::Get, "/owners/x", "flaky");
  EXPECT_TRUE(take_warnings(state).empty());
}

// A value the work budget stopped counted nothing (lumvex/trace.cc marks
// its map): the recorder names the operation and the place once per map,
// whichever value of the interaction it was.
TEST(RecorderState, StoppedValuesAreWarnedOncePerPlace) {
  const std::string said = ": the value needs more work than its budget allows, so its keyword outcomes are "
                           "counted neither valid nor invalid (said once for this operation and place)";
  struct Row {
    std::string_view document;
    std::string_view path;
    HttpMethod method;
    std::vector<std::string> places;
  };
  const Row rows[] = {
      {R"({"openapi": "3.0.0", "info": {"title": "t", "version": "1"}, "paths": {"/pets/{id}": {"post": {
            "parameters": [{"name": "id", "in": "path", "required": true, "schema": {}},
                           {"name": "limit", "in": "query", "schema": {}},
                           {"name": "X-Trace", "in": "header", "schema": {}},
                           {"name": "c", "in": "cookie", "schema": {}}],
            "requestBody": {"content": {"application/json": {"schema": {}}}},
            "responses": {"2XX": {"description": "ok", "content": {"application/json": {"schema": {}}}},
                          "default": {"description": "no", "content": {"text/xml": {"schema": {}}}}}}}}})",
       "/pets/{id}",
       HttpMethod::Post,
       {"the path parameter \"id\"", "the query parameter \"limit\"", "the header parameter \"X-Trace\"",
        "the cookie parameter \"c\"", "the request body (application/json)", "the response 2XX (application/json)",
        "the default response (text/xml)"}},
      {R"({"swagger": "2.0", "info": {"title": "t", "version": "1"}, "basePath": "/v1",
           "paths": {"/pets": {"put": {"consumes": ["application/x-www-form-urlencoded"],
             "parameters": [{"name": "f", "in": "formData", "type": "string"}],
             "responses": {"200": {"description": "ok"}}}}}})",
       "/v1/pets",
       HttpMethod::Put,
       {"the formData parameter \"f\""}},
      {R"({"swagger": "2.0", "info": {"title": "t", "version": "1"},
           "paths": {"/owners": {"put": {"parameters": [{"name": "owner", "in": "body", "schema": {}}],
             "responses": {"200": {"description": "ok"}}}}}})",
       "/owners",
       HttpMethod::Put,
       {"the body parameter \"owner\""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    RecorderState state = new_recorder_state(testing::build(row.document), false, std::nullopt, "loc",
                                             testing::json(row.document));
    Operation& operation = *find_operation_mut(state.operations, row.path, row.method);
    for (Parameter& parameter : operation.parameters) parameter.keywords().stopped_values = 1;
    for (ResponseEntry& response : operation.responses)
      for (ContentEntry& content : response.content) content.keywords.stopped_values = 1;
    for (ContentEntry& content : operation.default_response.content) content.keywords.stopped_values = 1;
    std::string operation_text = std::string(method_name(row.method)) + " " + std::string(row.path);
    std::vector<std::string> expected;
    for (const std::string& place : row.places)
      expected.push_back("Schema evaluation stopped for a value of " + place + " of " + operation_text + said);
    std::string url = "http://h" + std::string(row.path);
    record_interaction(state, testing::interaction(testing::request(row.method, url)));
    EXPECT_EQ(take_warnings(state), expected);
    record_interaction(state, testing::interaction(testing::request(row.method, url)));
    EXPECT_TRUE(take_warnings(state).empty());
  }
}

TEST(RecorderState, BufferingAndFlush) {
  RecorderState state = state_of(kPets, true);
  record_interaction(state, get("http://h/pets", 3.0));
  record_interaction(state, get("http://h/nowhere", 4.0));
  const Operation* list = testing::find_operation(state.operations, "/pets", HttpMethod::Get);
  EXPECT_EQ(list->hits, 0u);
  EXPECT_EQ(state.interactions->size(), 2u);

  flush_buffered_interactions(state);
  EXPECT_EQ(list->hits, 1u);
  EXPECT_EQ(list->first_hit, 3.0);
  EXPECT_EQ(state.processed, 2u);
  flush_buffered_interactions(state);
  EXPECT_EQ(list->hits, 1u);

  record_interaction(state, get("http://h/pets", 5.0));
  flush_buffered_interactions(state);
  EXPECT_EQ(list->hits, 2u);
  EXPECT_EQ(state.interactions->size(), 3u);  // entries stay for the transport

  // What drain_interactions does: the buffer goes, the mark resets.
  std::vector<BufferedInteraction> drained = std::move(*state.interactions);
  state.interactions.emplace();
  state.processed = 0;
  EXPECT_EQ(drained.size(), 3u);
  flush_buffered_interactions(state);
  EXPECT_EQ(list->hits, 2u);
}

TEST(RecorderState, FlushWithoutBufferingDoesNothing) {
  RecorderState state = state_of(kPets, false);
  flush_buffered_interactions(state);
  EXPECT_FALSE(state.interactions);
  EXPECT_EQ(state.processed, 0u);
}

// Queued exchanges are recorded in the order they came, whether a batch
// fills, a flush comes, or an exchange is recorded at once after them; a
// body past the byte bound does not wait.
TEST(RecorderState, QueueKeepsOrderAndLosesNothing) {
  auto queue = [](RecorderState& state, Interaction interaction) {
    queue_interaction(state, std::make_unique<Interaction>(std::move(interaction)));
  };
  RecorderState state = state_of(kPets, false);
  const Operation* list = testing::find_operation(state.operations, "/pets", HttpMethod::Get);
  const Operation* item = testing::find_operation(state.operations, "/pets/{petId}", HttpMethod::Get);
  for (int i = 0; i < 1000; ++i) queue(state, get("http://h/pets", 100.0 + i));
  queue(state, get("http://h/pets/1", 7.0));
  EXPECT_LT(list->hits + item->hits, 1001u);  // some still wait
  flush_buffered_interactions(state);
  EXPECT_EQ(list->hits, 1000u);
  EXPECT_EQ(list->first_hit, 100.0);
  EXPECT_EQ(item->hits, 1u);
  EXPECT_TRUE(state.queued.empty());

  queue(state, get("http://h/pets/2", 8.0));
  record_interaction(state, get("http://h/pets/3", 9.0));
  EXPECT_EQ(item->hits, 3u);

  queue(state, testing::interaction(testing::request(HttpMethod::Get, "http://h/pets/4"),
                                    testing::response(200, std::string(2 << 20, ' '))));
  EXPECT_EQ(item->hits, 4u);

  RecorderState buffered = state_of(kPets, true);
  queue(buffered, get("http://h/pets", 3.0));
  EXPECT_EQ(buffered.interactions->size(), 1u);  // the transport's buffer, not the queue
  EXPECT_TRUE(buffered.queued.empty());
}

TEST(RecordError, TemplateTextsAndBuffer) {
  RecorderState state = state_of(kPets, true, "/v1");
  record_error(state, HttpMethod::Get, "/pets/{petId}", "boom");
  record_error(state, HttpMethod::Get, "/pets/{petId}", "boom");
  record_error(state, HttpMethod::Get, "/pets/1", "concrete paths name nothing");
  record_error(state, HttpMethod::Put, "/pets", "no such method");
  Operation* item = find_operation_mut(state.operations, "/v1/pets/{petId}", HttpMethod::Get);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->errors, (std::set<std::string>{"boom"}));
  for (const PathEntry& entry : state.operations.paths)
    walk_path_item(entry.item, [&](HttpMethod, const Operation& operation) {
      if (&operation != item) {
        EXPECT_TRUE(operation.errors.empty()) << entry.text;
      }
    });
  ASSERT_EQ(state.errors.size(), 4u);
  EXPECT_EQ(state.errors[0].path, "/pets/{petId}");  // as given, without the base path
  EXPECT_EQ(state.errors[3].method, HttpMethod::Put);

  RecorderState unbuffered = state_of(kPets, false);
  record_error(unbuffered, HttpMethod::Post, "/pets", "x");
  EXPECT_TRUE(unbuffered.errors.empty());
  EXPECT_EQ(testing::find_operation(unbuffered.operations, "/pets", HttpMethod::Post)->errors.size(), 1u);
}

TEST(RecorderState, ParametersAndResponseOnTheRoad) {
  RecorderState state = state_of(kPets, false);
  record_interaction(state, testing::interaction(testing::request(HttpMethod::Get, "http://h/pets/12"),
                                                 testing::response(200, "{}", {{"Content-Type", "application/json"}}, 0.5f),
                                                 9.0));
  record_interaction(state, testing::interaction(testing::request(HttpMethod::Get, "http://h/pets/12"),
                                                 testing::response(404), 10.0));
  const Operation* item = testing::find_operation(state.operations, "/pets/{petId}", HttpMethod::Get);
  EXPECT_EQ(item->parameters[0].typed()->hits, 2u);
  ASSERT_EQ(item->responses.size(), 1u);
  EXPECT_EQ(item->responses[0].hits, 1u);
  EXPECT_EQ(item->responses[0].first_seen, 9.0);
  EXPECT_EQ(item->responses[0].elapsed_sum, 0.5f);
  ASSERT_EQ(item->unexpected_responses.size(), 1u);
  EXPECT_EQ(item->unexpected_responses[0].status_code, 404);
}

}  // namespace
}  // namespace varnitel

// The recorder state: the road from an interaction to the operation's
// counters and warnings, buffering and flushing, and record_error.

#include <gtest/gtest.h>

#include "openapi/recorders/open_interaction.h"
#include "openapi/recorders/recording.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::build;
using testing::find_operation_mut;
using testing::get;

// The document holds three operations under two templates. Only GET /pets/{petId} declares a
// parameter, an integer in the path, and no response declares content. Counts such as "GET /pets=2
// POST /pets=0 GET /pets/{petId}=1" depend on this order of paths and methods, so adding an
// operation here changes the text all_hits gives.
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
      // The separator goes in front of every entry but the first, so the text has no trailing
      // space and can be compared whole.
      if (!out.empty()) out += " ";
      out += std::string(method_name(method)) + " " + entry.text + "=" + std::to_string(operation.hits);
    });
  return out;
}

// The base path is used twice: the map is built with it, so its templates carry the prefix, and
// the state is handed the same text. Leaving it out of either call would let the routes and the
// reported base path disagree. The location is fixed as "loc", and the schema is the same document
// parsed once more.
RecorderState state_of(std::string_view document, bool buffering, std::optional<std::string_view> base_path = {}) {
  return new_recorder_state(build(document, base_path), buffering,
                            base_path ? std::optional<std::string>(*base_path) : std::nullopt, "loc",
                            testing::json(document));
}

// A state without buffering drops the base path, location and schema even though state_of passes
// all three; only a buffering state keeps them. An engaged but empty interactions vector is what
// marks buffering as on, so the test asks first whether the optional is set and then whether the
// vector is empty.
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
  // The trailing slash does not matter for routing: /pets/ and /pets both count for the /pets
  // template, which gives two hits, while /pets/7 goes to the template with the parameter.
  record_interaction(state, get("http://h/pets/", 50.0));
  record_interaction(state, get("http://h/pets", 10.0));
  record_interaction(state, get("http://h/pets/7", 20.0));
  const Operation* list = testing::find_operation(state.operations, "/pets", HttpMethod::Get);
  EXPECT_EQ(list->hits, 2u);
  EXPECT_EQ(list->first_hit, 50.0);  // the first routed, not the earliest
  EXPECT_EQ(all_hits(state.operations), "GET /pets=2 POST /pets=0 GET /pets/{petId}=1");
}

// Each request fails to route for a different reason: an unknown path, a method the path lacks,
// HEAD, which is not answered by the GET operation, and one segment too many, since a path
// parameter does not span a slash. Neither operation hits nor parameter hits may move.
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

// Seven requests lead to four warnings. The query is not part of the key, so limit=1 and limit=2
// are one path. The hint about the base path is added only when the path lacks it: /v1 itself has
// it, while /v10/pets does not, because the prefix has to end at a segment boundary.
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
  // Taking the warnings empties the list but not the record of what was said, which stays with the
  // map. That is why repeating GET /pets afterwards is silent.
  EXPECT_TRUE(take_warnings(state).empty());
  record_interaction(state, get("http://h/pets"));  // said once for a map
  EXPECT_TRUE(take_warnings(state).empty());
}

TEST(RecorderState, UnmatchedWarningsStopNamingPathsPastTheirLimit) {
  RecorderState state = state_of(kPets, false);
  // 1100 distinct paths give 1000 named warnings and one closing line, 1001 in all. After that
  // line nothing more is said, and record_error falls under the same limit as requests.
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
// its map): the recorder names the operation, the interaction and the place
// once per map, whichever value of the interaction it was.
TEST(RecorderState, StoppedValuesAreWarnedOncePerPlace) {
  const std::string said = ": the value needs more work than its budget allows, so its keyword outcomes are "
                           "counted neither valid nor invalid (said once for this operation and place)";
  struct Row {
    std::string_view document;
    std::string_view path;
    std::string_view sent;
    HttpMethod method;
    std::vector<std::string> places;
  };
  // Each row lists its places in the order the warnings must come: parameters as declared, then
  // the request body, then the responses by status, then the default response. The first row
  // covers the OpenAPI 3 places, the other two the formData and body parameters of Swagger 2.0.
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
       "/pets/7",
       HttpMethod::Post,
       {"the path parameter \"id\"", "the query parameter \"limit\"", "the header parameter \"X-Trace\"",
        "the cookie parameter \"c\"", "the request body (application/json)", "the response 2XX (application/json)",
        "the default response (text/xml)"}},
      {R"({"swagger": "2.0", "info": {"title": "t", "version": "1"}, "basePath": "/v1",
           "paths": {"/pets": {"put": {"consumes": ["application/x-www-form-urlencoded"],
             "parameters": [{"name": "f", "in": "formData", "type": "string"}],
             "responses": {"200": {"description": "ok"}}}}}})",
       "/v1/pets",
       "/v1/pets/",
       HttpMethod::Put,
       {"the formData parameter \"f\""}},
      {R"({"swagger": "2.0", "info": {"title": "t", "version": "1"},
           "paths": {"/owners": {"put": {"parameters": [{"name": "owner", "in": "body", "schema": {}}],
             "responses": {"200": {"description": "ok"}}}}}})",
       "/owners",
       "/owners",
       HttpMethod::Put,
       {"the body parameter \"owner\""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    RecorderState state = new_recorder_state(testing::build(row.document), false, std::nullopt, "loc",
                                             testing::json(row.document));
    // The template is looked up with the base path in front, "/v1/pets" in the second row, because
    // that is the text the map stores.
    Operation& operation = *find_operation_mut(state.operations, row.path, row.method);
    // The marks are set by hand instead of sending a value that exhausts the budget. This loop
    // also has to reach the OpenAPI 3 request body, which is kept among the operation's
    // parameters; no other loop marks it.
    for (Parameter& parameter : operation.parameters) parameter.keywords().stopped_values = 1;
    for (ResponseEntry& response : operation.responses)
      for (ContentEntry& content : response.content) content.keywords.stopped_values = 1;
    for (ContentEntry& content : operation.default_response.content) content.keywords.stopped_values = 1;
    const std::string method(method_name(row.method));
    // The operation is named by its template and the interaction by the path as sent. The second
    // row therefore expects "PUT /v1/pets, in the interaction PUT /v1/pets/", with the trailing
    // slash kept.
    std::string named = method + " " + std::string(row.path) + ", in the interaction " + method + " " +
                        std::string(row.sent);
    std::vector<std::string> expected;
    for (const std::string& place : row.places)
      expected.push_back("Schema evaluation stopped for a value of " + place + " of " + named + said);
    std::string url = "http://h" + std::string(row.sent);
    // The request carries no body, header or response, yet every marked place is reported: the
    // recorder looks at the marks in the operation's maps, not at which values this interaction
    // brought.
    record_interaction(state, testing::interaction(testing::request(row.method, url)));
    EXPECT_EQ(take_warnings(state), expected);
    // The marks are still set when the same request comes again, so silence here shows that each
    // map remembers it has been reported.
    record_interaction(state, testing::interaction(testing::request(row.method, url)));
    EXPECT_TRUE(take_warnings(state).empty());
  }
}

// With buffering on, recording only appends, so hits stay 0 until a flush. `processed` is the
// index of the first entry not yet counted. The first flush moves it from 0 to 2, past the
// unmatched request as well, and the second flush finds nothing to do. The later request at index
// 2 is then the only one the third flush counts.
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
  // A moved-from optional stays engaged, so buffering would still be on; emplace puts a fresh,
  // empty vector in place. The mark has to return to 0 together with it, or it would point past
  // the end of the new buffer.
  state.interactions.emplace();
  state.processed = 0;
  EXPECT_EQ(drained.size(), 3u);
  flush_buffered_interactions(state);
  EXPECT_EQ(list->hits, 2u);
}

// A flush must not switch buffering on by creating the vector, and it has no entries to move the
// mark over.
TEST(RecorderState, FlushWithoutBufferingDoesNothing) {
  RecorderState state = state_of(kPets, false);
  flush_buffered_interactions(state);
  EXPECT_FALSE(state.interactions);
  EXPECT_EQ(state.processed, 0u);
}

// Queued exchanges are recorded in the order they came, whether a batch
// fills, a flush comes, or an exchange is recorded at once after them; a
// body or a URL past the byte bound does not wait.
TEST(RecorderState, QueueKeepsOrderAndLosesNothing) {
  // Ownership of the interaction passes to the state, which may hold it until its batch is
  // recorded.
  auto queue = [](RecorderState& state, Interaction interaction) {
    queue_interaction(state, std::make_unique<Interaction>(std::move(interaction)));
  };
  RecorderState state = state_of(kPets, false);
  const Operation* list = testing::find_operation(state.operations, "/pets", HttpMethod::Get);
  const Operation* item = testing::find_operation(state.operations, "/pets/{petId}", HttpMethod::Get);
  // The timestamps run from 100 to 1099, so a first_hit of 100 after the flush shows that the
  // earliest queued exchange was also the first recorded.
  for (int i = 0; i < 1000; ++i) queue(state, get("http://h/pets", 100.0 + i));
  queue(state, get("http://h/pets/1", 7.0));
  // The check holds for any batch size that leaves at least one of the 1001 exchanges waiting; the
  // exact number counted so far is left open on purpose.
  EXPECT_LT(list->hits + item->hits, 1001u);  // some still wait
  flush_buffered_interactions(state);
  EXPECT_EQ(list->hits, 1000u);
  EXPECT_EQ(list->first_hit, 100.0);
  EXPECT_EQ(item->hits, 1u);
  EXPECT_TRUE(state.queued.empty());

  queue(state, get("http://h/pets/2", 8.0));
  // Recording at once has to empty the queue first. Otherwise timestamp 9 would be counted before
  // the waiting 8. Both are counted here, so the hits go from 1 to 3.
  record_interaction(state, get("http://h/pets/3", 9.0));
  EXPECT_EQ(item->hits, 3u);

  // A 2 MiB body passes the byte bound, so the call that hands it over records it and no flush is
  // needed before the next check.
  queue(state, testing::interaction(testing::request(HttpMethod::Get, "http://h/pets/4"),
                                    testing::response(200, std::string(2 << 20, ' '))));
  EXPECT_EQ(item->hits, 4u);
  // Nor does a path that long: what waits is bounded whatever holds it.
  queue(state, get("http://h/pets/" + std::string(1 << 20, '5'), 10.0));
  EXPECT_EQ(item->hits, 5u);

  RecorderState buffered = state_of(kPets, true);
  queue(buffered, get("http://h/pets", 3.0));
  EXPECT_EQ(buffered.interactions->size(), 1u);  // the transport's buffer, not the queue
  EXPECT_TRUE(buffered.queued.empty());
}

// What waits for a batch is bounded by the values the read on arrival
// keeps, too: an exchange with a body of 16 KiB is counted by the call that
// hands it over, after what waited before it, and bodies long enough to be
// read into values (by record()) wait only until they come to 64 KiB.
TEST(RecorderState, LargeBodiesAndTheirValuesDoNotWait) {
  constexpr const char* kJsonPets = R"({
    "openapi": "3.0.0", "info": {"title": "t", "version": "1"},
    "paths": {
      "/pets": {"get": {"responses": {"200": {"description": "ok", "content": {"application/json": {"schema": {}}}}}}},
      "/pets/{petId}": {"get": {"responses": {"200": {"description": "ok", "content": {"application/json": {"schema": {}}}}}}}
    }
  })";
  // `body` is the full length in bytes, brackets included: 100 gives "[", 98 spaces and "]". It
  // must be at least 2, because the subtraction is unsigned. The spaces make the text long while
  // the JSON value stays an empty array.
  auto queue = [](RecorderState& state, std::string_view url, std::size_t body, double timestamp) {
    queue_interaction(state,
                      std::make_unique<Interaction>(testing::interaction(
                          testing::request(HttpMethod::Get, url),
                          testing::response(200, "[" + std::string(body - 2, ' ') + "]",
                                            {{"Content-Type", "application/json"}}),
                          timestamp)),
                      ArrivalRead::ReadLong);
  };
  RecorderState state = state_of(kJsonPets, false);
  const Operation* list = testing::find_operation(state.operations, "/pets", HttpMethod::Get);
  const Operation* item = testing::find_operation(state.operations, "/pets/{petId}", HttpMethod::Get);
  queue(state, "http://h/pets", 100, 5.0);
  // At 16383 bytes this body is one short of the limit, so it waits together with the 100-byte one
  // and both hit counts stay 0.
  queue(state, "http://h/pets/1", (16 << 10) - 1, 6.0);
  EXPECT_EQ(list->hits + item->hits, 0u);
  // Exactly 16384 bytes is enough to end the wait. The two earlier exchanges are recorded before
  // this one, which gives one hit for /pets and two for the template.
  queue(state, "http://h/pets/2", 16 << 10, 7.0);
  EXPECT_EQ(list->hits, 1u);
  EXPECT_EQ(item->hits, 2u);
  EXPECT_EQ(item->first_hit, 6.0);  // in the order they came
  EXPECT_TRUE(state.queued.empty());

  // 63 bodies of 1024 bytes come to 64512, still under 65536, so nothing is counted. The 64th
  // reaches the bound exactly and all 64 are recorded, taking the hits from 1 to 65.
  for (int i = 0; i < 63; ++i) queue(state, "http://h/pets", 1 << 10, 8.0);
  EXPECT_EQ(list->hits, 1u);
  queue(state, "http://h/pets", 1 << 10, 9.0);
  EXPECT_EQ(list->hits, 65u);
  EXPECT_TRUE(state.queued.empty());
}

// An interaction made only when its batch is recorded, as the Flask reader
// hands it over; it counts the calls of `make`.
class Deferred final : public DeferredInteraction {
 public:
  // The counter belongs to the test and must outlive this object. Null means that the calls are
  // not counted.
  explicit Deferred(Interaction interaction, int* makes = nullptr)
      : interaction_(std::move(interaction)), makes_(makes) {}
  // The result points into this object, which keeps ownership, so it is valid only as long as the
  // object lives.
  Interaction* make() override {
    if (makes_ != nullptr) ++*makes_;
    return &interaction_;
  }
  std::size_t held_bytes() const noexcept override { return 0; }
  // The request line is read from the stored interaction without going through make(), so matching
  // on arrival does not raise the counter.
  RequestLine request_line() const noexcept override { return request_line_of(interaction_.request); }
  ExchangeHead head() const override { return exchange_head(interaction_); }

 private:
  Interaction interaction_;
  int* makes_;
};

// Whether a request matches an operation is known when it arrives: the
// queue, the buffer and an open exchange say so at once, whatever waits
// for the checking, so the call that handed it over gives the warning.
// What matches nothing is never queued nor made, and no later batch or
// flush says more.
TEST(RecorderState, UnmatchedRequestsAreWarnedOnArrival) {
  const std::vector<std::string> nope = {
      "Request GET /nope/1 matches no operation of the API description and counts for nothing"};
  // Both modes have to warn at the same moment, although they differ in what they keep: a buffer
  // takes both exchanges and makes them at once, while the queue holds just the matched one and
  // has made nothing yet.
  for (bool buffering : {false, true}) {
    SCOPED_TRACE(buffering ? "buffering" : "queue");
    RecorderState state = state_of(kPets, buffering);
    int makes = 0;
    queue_interaction(state, std::make_unique<Deferred>(get("http://h/pets/1"), &makes));
    queue_interaction(state, std::make_unique<Deferred>(get("http://h/nope/1"), &makes));
    EXPECT_EQ(take_warnings(state), nope);
    EXPECT_EQ(makes, buffering ? 2 : 0);  // a buffer keeps what it is given
    EXPECT_EQ(state.queued.size(), buffering ? 0u : 1u);

    // This exchange is shared between the test and the state, and its path is new to the map, so
    // opening it brings a warning of its own. It has no counter, so `makes` is not affected.
    auto open = std::make_shared<OpenInteraction>(std::make_unique<Deferred>(get("http://h/owners/2")));
    open_interaction(state, open);
    EXPECT_EQ(take_warnings(state), (std::vector<std::string>{"Request GET /owners/2 matches no operation of the "
                                                              "API description and counts for nothing"}));
    // The path was already warned about when it was queued, so neither recording it directly nor
    // the flush may add a word.
    record_interaction(state, get("http://h/nope/1"));
    flush_buffered_interactions(state);
    EXPECT_TRUE(take_warnings(state).empty());
    EXPECT_EQ(testing::find_operation(state.operations, "/pets/{petId}", HttpMethod::Get)->hits, 1u);
    // Without buffering, the one matched exchange is made when its batch is recorded and the
    // unmatched one never is. With buffering, the flush uses what was made on arrival, so the
    // count stays 2.
    EXPECT_EQ(makes, buffering ? 2 : 1);
  }
}

// The route found on arrival is what the batch records: the path parameter
// of a template with "#", read from the routing path built for it, counts
// as the same request recorded at once, however the queue grew meanwhile.
TEST(RecorderState, QueuedRoutesKeepTheirPathParameters) {
  // The "#get" belongs to the template's text, so it has to take part in matching instead of being
  // cut off as a URL fragment. The integer schema gives each id a valid or invalid outcome that
  // can be counted.
  constexpr const char* kRpc = R"({
    "openapi": "3.0.0", "info": {"title": "t", "version": "1"},
    "paths": {"/rpc/{id}#get": {"get": {
      "parameters": [{"name": "id", "in": "path", "required": true, "schema": {"type": "integer"}}],
      "responses": {"200": {"description": "ok"}}}}}})";
  RecorderState queued = state_of(kRpc, false);
  RecorderState direct = state_of(kRpc, false);
  for (int i = 0; i < 300; ++i) {
    // Every third id is "x", from i = 0 on: 100 of the 300 fail the integer type and 200 pass. A
    // parameter read from the wrong path text would shift these numbers even if the hits still
    // came to 300.
    std::string url = "http://h/rpc/" + std::string(i % 3 == 0 ? "x" : std::to_string(i)) + "#get";
    queue_interaction(queued, std::make_unique<Interaction>(get(url)));
    record_interaction(direct, get(url));
  }
  flush_buffered_interactions(queued);
  EXPECT_TRUE(take_warnings(queued).empty());
  for (RecorderState* state : {&queued, &direct}) {
    const Operation* operation = testing::find_operation(state->operations, "/rpc/{id}#get", HttpMethod::Get);
    EXPECT_EQ(operation->hits, 300u);
    // The lookup takes a mutable map while find_operation gives a const operation, hence the cast;
    // the entry is only read.
    const KeywordEntry* type = find_type_entry(
        const_cast<KeywordCoverageMap&>(operation->parameters[0].keywords()));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->valid, 200u);
    EXPECT_EQ(type->invalid, 100u);
  }
}

// A fuzzer's long paths: each warning, and each key the map keeps to say it
// once, holds the path's first 200 characters and a digest of the rest,
// so paths that differ only at their end are still told apart.
TEST(RecorderState, WarnedPathsAreBounded) {
  // Each round gives two distinct warnings, one for the request and one for record_error, so the
  // limit of 1000 is reached after 500 rounds and the remaining rounds add just the closing line.
  RecorderState state = state_of(kPets, false);
  const std::string long_path = "/owners/" + std::string(64 << 10, 'a');
  for (int i = 0; i < 1100; ++i) {
    queue_interaction(state, std::make_unique<Interaction>(get("http://h" + long_path + std::to_string(i))));
    record_error(state, HttpMethod::Get, long_path + std::to_string(i), "flaky");
  }
  std::vector<std::string> said = take_warnings(state);
  ASSERT_EQ(said.size(), 1001u);
  std::size_t kept = 0;
  // The stored keys are summed as well as the warnings, because they stay with the map after the
  // warnings are taken. Fewer than 300 bytes per key on average are allowed, against more than 64
  // KiB for each full path.
  for (const std::string& key : state.operations.unmatched_warned) kept += key.size();
  EXPECT_LT(kept, 1000u * 300u);
  // The added 1 is the single digit "0" of the first round. The path has 8 + 65536 characters, so
  // 65344 + 1 = 65345 bytes are left out after the first 200.
  EXPECT_TRUE(said[0].starts_with("Request GET " + long_path.substr(0, 200) + "...(" +
                                  std::to_string(long_path.size() - 200 + 1) + " more bytes, digest "));
  EXPECT_TRUE(said[1].starts_with("record_error for GET " + long_path.substr(0, 200) + "...("));
  for (const std::string& warning : said) EXPECT_LT(warning.size(), 600u);
  // Entries 0 and 2 are the requests of rounds 0 and 1, since record_error's warnings lie between
  // them. Both share the first 200 path characters and the byte count, so up to position 260 only
  // the digest can tell them apart.
  EXPECT_NE(said[0].substr(0, 260), said[2].substr(0, 260));
}

// record_error takes the template text without the base path, and the map is searched with it
// added: "/pets/{petId}" lands on "/v1/pets/{petId}". A concrete path is not routed to its
// template. The operation keeps a set, so "boom" twice is one entry, while the buffer keeps all
// four calls, including the two that match no operation.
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

  // Without buffering the error still reaches the operation, but nothing is kept for a transport.
  RecorderState unbuffered = state_of(kPets, false);
  record_error(unbuffered, HttpMethod::Post, "/pets", "x");
  EXPECT_TRUE(unbuffered.errors.empty());
  EXPECT_EQ(testing::find_operation(unbuffered.operations, "/pets", HttpMethod::Post)->errors.size(), 1u);
}

// Both requests count for the path parameter, but the responses part ways: 200 is declared and
// collects its hit, first time and elapsed time, while 404 is neither declared nor covered by a
// default and goes to the unexpected ones.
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

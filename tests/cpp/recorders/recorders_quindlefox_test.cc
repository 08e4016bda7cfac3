// Batches of the API testing tool: recording against a named operation,
// path parameters without routing, outcome keys and their order, and
// buffering.

#include <gtest/gtest.h>

#include "openapi/recorders/recording.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::build;

// The two "/pets" templates match the same URLs, so only one of them can own the route. The
// fragment in "/rpc/{id}#create" is part of the operation's name, while requests are matched on
// the path before it.
constexpr const char* kPets = R"({
  "openapi": "3.0.0", "info": {"title": "t", "version": "1"},
  "paths": {
    "/pets/{petId}": {"get": {
      "parameters": [{"name": "petId", "in": "path", "required": true, "schema": {"type": "integer"}}],
      "responses": {"200": {"description": "ok"}}}},
    "/pets/{id}": {"get": {"responses": {"200": {"description": "ok"}}}},
    "/rpc/{id}#create": {"post": {
      "parameters": [{"name": "id", "in": "path", "required": true, "schema": {"type": "integer"}}],
      "responses": {"200": {"description": "ok"}}}}
  }
})";

// The base path joins the template, so this operation is named "/v1/s". Its only parameter has a
// schema with a root and one keyword, which gives two outcomes per interaction.
constexpr const char* kUpload = R"({
  "swagger": "2.0", "info": {"title": "t", "version": "1"}, "basePath": "/v1",
  "paths": {"/s": {"post": {"parameters": [{"name": "upload", "in": "formData", "type": "file"}],
    "consumes": ["multipart/form-data"], "responses": {"200": {"description": "ok"}}}}}
})";

Interaction upload_interaction(double timestamp) {
  return testing::interaction(
      testing::request(HttpMethod::Post, "http://h/v1/s",
                       "--XY\r\nContent-Disposition: form-data; name=\"upload\"\r\n\r\nx\r\n--XY--",
                       {{"Content-Type", "multipart/form-data; boundary=XY"}}),
      testing::response(200), timestamp);
}

std::string dump(const std::vector<KeywordOutcome>& outcomes) {
  // Indexed by the enum's numeric value, so the names must stay in the order of its enumerators.
  static const char* kNames[] = {"valid", "invalid", "skipped"};
  std::string out;
  // The root's pointer is empty, so its key ends in "|" and the line reads "...| valid".
  for (const KeywordOutcome& outcome : outcomes)
    out += outcome.key + " " + kNames[static_cast<int>(outcome.outcome)] + "\n";
  return out;
}

// Nothing is checked here: the operation must exist and its first parameter must be a typed one.
// The reference points into the map and shares its lifetime.
const TypedParameter& first_parameter(const OperationsMap& map, std::string_view text, HttpMethod method) {
  return *testing::find_operation(map, text, method)->parameters.front().typed();
}

TEST(Quindlefox, NamedOperationAndOutcomes) {
  RecorderState state = new_recorder_state(build(kUpload), false, std::nullopt, std::nullopt, Json());
  std::vector<Interaction> batch;
  batch.push_back(upload_interaction(3.0));
  batch.push_back(upload_interaction(4.0));
  // The operation is named directly, so the interactions are not assigned to it by routing their
  // URLs.
  auto outcomes = record_quindlefox_interactions(state, HttpMethod::Post, "/v1/s", std::move(batch));
  // Per interaction, in map order: the schema root, then its keyword.
  EXPECT_EQ(dump(outcomes),
            "varnitel|schema|POST|/v1/s|form_data|upload| valid\n"
            "varnitel|schema|POST|/v1/s|form_data|upload|/type valid\n"
            "varnitel|schema|POST|/v1/s|form_data|upload| valid\n"
            "varnitel|schema|POST|/v1/s|form_data|upload|/type valid\n");
  // Held across the second batch below, so the later check reads the updated counters through the
  // same pointer.
  const Operation* operation = testing::find_operation(state.operations, "/v1/s", HttpMethod::Post);
  EXPECT_EQ(operation->hits, 2u);
  // The timestamp of the first interaction in the batch; the one at 4.0 does not replace it.
  EXPECT_EQ(operation->first_hit, 3.0);
  EXPECT_EQ(operation->responses[0].hits, 2u);

  // The same batch again: outcomes again, hits by the batch length.
  std::vector<Interaction> again;
  again.push_back(upload_interaction(5.0));
  again.push_back(upload_interaction(6.0));
  // Keywords that were already covered are reported again: two interactions with two outcomes each
  // give 4.
  EXPECT_EQ(record_quindlefox_interactions(state, HttpMethod::Post, "/v1/s", std::move(again)).size(), 4u);
  EXPECT_EQ(operation->hits, 4u);
}

TEST(Quindlefox, UnknownOperationsRecordNothing) {
  RecorderState state = new_recorder_state(build(kUpload), false, std::nullopt, std::nullopt, Json());
  std::vector<Interaction> batch;
  batch.push_back(upload_interaction(1.0));
  // Passed without std::move, so the same batch is still intact for the call with the wrong
  // method.
  EXPECT_TRUE(record_quindlefox_interactions(state, HttpMethod::Post, "/s", batch).empty());  // no base path
  EXPECT_TRUE(record_quindlefox_interactions(state, HttpMethod::Get, "/v1/s", batch).empty());
  // A known operation with an empty batch also yields no outcomes and adds no hit.
  EXPECT_TRUE(record_quindlefox_interactions(state, HttpMethod::Post, "/v1/s", {}).empty());
  EXPECT_EQ(testing::find_operation(state.operations, "/v1/s", HttpMethod::Post)->hits, 0u);
}

TEST(Quindlefox, PathParametersWithoutRouting) {
  RecorderState state = new_recorder_state(build(kPets), false, std::nullopt, std::nullopt, Json());
  auto record = [&](HttpMethod method, std::string_view path, std::string_view url) {
    std::vector<Interaction> batch;
    batch.push_back(testing::interaction(testing::request(method, url)));
    record_quindlefox_interactions(state, method, path, std::move(batch));
  };
  // "/pets/{petId}" lost its route to "/pets/{id}"; the name mapping finds
  // its value in the router's match.
  record(HttpMethod::Get, "/pets/{petId}", "http://h/pets/5");
  EXPECT_EQ(first_parameter(state.operations, "/pets/{petId}", HttpMethod::Get).hits, 1u);
  // The router's match belongs to this template, but hits go to the operation the caller named.
  EXPECT_EQ(testing::find_operation(state.operations, "/pets/{id}", HttpMethod::Get)->hits, 0u);
  // A URL that does not fit: the operation counts, the parameter does not.
  record(HttpMethod::Get, "/pets/{petId}", "http://h/other");
  // Both requests count, the fitting one and the one to "/other".
  EXPECT_EQ(testing::find_operation(state.operations, "/pets/{petId}", HttpMethod::Get)->hits, 2u);
  EXPECT_EQ(first_parameter(state.operations, "/pets/{petId}", HttpMethod::Get).hits, 1u);
  // A template with a fragment matches without it.
  record(HttpMethod::Post, "/rpc/{id}#create", "http://h/rpc/7");
  EXPECT_EQ(first_parameter(state.operations, "/rpc/{id}#create", HttpMethod::Post).hits, 1u);
  // A fragment in the URL does not prevent the match either, so the parameter gets its second hit.
  record(HttpMethod::Post, "/rpc/{id}#create", "http://h/rpc/8#create");
  EXPECT_EQ(first_parameter(state.operations, "/rpc/{id}#create", HttpMethod::Post).hits, 2u);
}

// The conflict keeps the earlier route's text without its trailing "/", so
// the router's match (the full template) is not it; the template's own
// fallback route still finds the value.
TEST(Quindlefox, ConflictWithTrailingSlash) {
  RecorderState state = new_recorder_state(build(R"({
    "openapi": "3.0.0", "info": {"title": "t", "version": "1"},
    "paths": {
      "/a/{x}/": {"get": {"responses": {"200": {"description": "ok"}}}},
      "/a/{y}/": {"get": {
        "parameters": [{"name": "y", "in": "path", "required": true, "schema": {"type": "integer"}}],
        "responses": {"200": {"description": "ok"}}}}}})"),
                                           false, std::nullopt, std::nullopt, Json());
  // Checks the premise. If the stored route kept its trailing "/", the router's match could equal
  // it and the fallback route would go untested.
  ASSERT_EQ(state.operations.route_conflicts.at("/a/{y}/").route, "/a/{x}");
  std::vector<Interaction> batch;
  batch.push_back(testing::interaction(testing::request(HttpMethod::Get, "http://h/a/5/")));
  record_quindlefox_interactions(state, HttpMethod::Get, "/a/{y}/", std::move(batch));
  EXPECT_EQ(first_parameter(state.operations, "/a/{y}/", HttpMethod::Get).hits, 1u);
}

TEST(Quindlefox, Buffering) {
  // The second argument turns on buffering: record_interaction then stores the interaction and
  // leaves the counting to a later flush.
  RecorderState state = new_recorder_state(build(kUpload), true, std::nullopt, std::nullopt, Json());
  record_interaction(state, upload_interaction(1.0));  // pending, flushed first
  std::vector<Interaction> batch;
  batch.push_back(upload_interaction(2.0));
  batch.push_back(upload_interaction(3.0));
  auto outcomes = record_quindlefox_interactions(state, HttpMethod::Post, "/v1/s", std::move(batch));
  EXPECT_EQ(outcomes.size(), 4u);  // the root and /type, per interaction of the batch
  const Operation* operation = testing::find_operation(state.operations, "/v1/s", HttpMethod::Post);
  // The pending interaction plus the two of the batch.
  EXPECT_EQ(operation->hits, 3u);
  EXPECT_EQ(operation->first_hit, 1.0);
  ASSERT_EQ(state.interactions->size(), 3u);
  // An entry from record_interaction has no path and is routed when replayed; batch entries keep
  // the path they were recorded against.
  EXPECT_FALSE((*state.interactions)[0].path);
  EXPECT_EQ((*state.interactions)[2].path, "/v1/s");
  // Marks how many buffered entries are already counted. It equals the buffer's size here, so the
  // next flush finds nothing to do and the hits stay at 3.
  EXPECT_EQ(state.processed, 3u);
  flush_buffered_interactions(state);
  EXPECT_EQ(operation->hits, 3u);

  // A controller replays buffered entries with their path and own method.
  RecorderState controller = new_recorder_state(build(kUpload), true, std::nullopt, std::nullopt, Json());
  // Placed straight into the buffer, so nothing is counted until the flush.
  controller.interactions->push_back({upload_interaction(9.0), std::string("/v1/s")});
  flush_buffered_interactions(controller);
  EXPECT_EQ(testing::find_operation(controller.operations, "/v1/s", HttpMethod::Post)->hits, 1u);
}

TEST(Quindlefox, DiffKeywordCounters) {
  KeywordCoverageMap map;
  // Inserted out of order to show that sorted_entries orders by pointer, with the empty root
  // first. This entry's counters never change, so it must produce no outcome.
  map.insert("/properties/b", KeywordEntry::make(EntryKind::Keyword, Satisfiability::Both));
  map.insert("", KeywordEntry::make(EntryKind::Node, Satisfiability::Both));
  map.insert("/items/type", KeywordEntry::make(EntryKind::Keyword, Satisfiability::Both));
  // Taken before the counters change. The diff still sees the new values, so the entries refer to
  // the map's own rather than to copies.
  auto entries = sorted_entries(map);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "");
  // One snapshot per entry, in the same order as the sorted entries, with the counters at zero.
  std::vector<CounterSnapshot> before(3);
  map.find("/items/type")->valid = 1;
  // An increase of 3 still gives a single "invalid" outcome: the diff reports that a counter rose,
  // not by how much. With valid raised too, this keyword yields two outcomes, valid first.
  map.find("/items/type")->invalid = 3;
  // A rise in this counter is reported as "skipped".
  map.find("")->not_applicable = 1;
  std::vector<KeywordOutcome> out;
  // Ends with "|", so an entry's pointer can be appended directly. A response key has the status
  // and media type where a parameter key has location and name.
  const std::string prefix = outcome_key_prefix("response", HttpMethod::Get, "/p", "4XX", "application/json");
  diff_keyword_counters(entries, before, prefix, out);
  EXPECT_EQ(dump(out),
            "varnitel|response|GET|/p|4XX|application/json| skipped\n"
            "varnitel|response|GET|/p|4XX|application/json|/items/type valid\n"
            "varnitel|response|GET|/p|4XX|application/json|/items/type invalid\n");
}

TEST(Quindlefox, StatusKeyText) {
  // "X" stands for any digit in any position. Keys outside the usual status range parse as well,
  // and "099" keeps its leading zero on the way back.
  for (const char* key : {"200", "2XX", "XXX", "X04", "600", "099"})
    EXPECT_EQ(status_key_text(*parse_status_key(key)), key);
}

}  // namespace
}  // namespace varnitel

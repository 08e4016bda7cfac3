// Responses: status matching, default and unexpected statuses, and the
// content entry a body reaches.

#include <gtest/gtest.h>

#include "openapi/recorders/recording.h"
#include "recorders_test_util.h"
#include "validator/pattern/engine.h"

namespace varnitel {
namespace {

using testing::build;

// The text is spliced in as is, so it must be a complete JSON object. The four closing braces end
// the operation, the path item, "paths" and the document.
std::string document(const char* responses) {
  return std::string(R"({"openapi": "3.0.0", "info": {"title": "t", "version": "1"},
    "paths": {"/r": {"get": {"responses": )") + responses + "}}}}";
}

const char* kOk = R"({"description": "ok"})";

// A response of GET /r as the recorder takes it: read on arrival, then
// counted.
void respond(OperationsMap& map, Operation& operation, std::optional<std::string_view> body,
             std::optional<std::string_view> content_type, double timestamp, float elapsed, std::uint16_t status) {
  ExchangeHead head;
  head.response = BodyHead{body, content_type, std::nullopt};
  head.status = status;
  ReadBodies read;
  // Fills read, which the recording below consumes, so the two calls cannot be swapped. Both must
  // be given the same body and status.
  read_bodies(map, operation, HttpMethod::Get, "/r", head, read, ArrivalRead::Check);
  BacktrackBudget budget;
  record_read_response(operation, ResponseView{body, timestamp, elapsed, status}, read, budget);
}

// Where each status lands: the pattern text, "default" or "unexpected".
std::string landing(const char* responses, std::uint16_t status) {
  // A new map for each call, so the only hit to be found is from this one response.
  OperationsMap map = build(document(responses));
  Operation* operation = testing::find_operation_mut(map, "/r", HttpMethod::Get);
  respond(map, *operation, std::nullopt, std::nullopt, 1.0, 0.0f, status);
  for (const ResponseEntry& entry : operation->responses)
    if (entry.hits) return std::string(status_pattern_text(entry.pattern));
  // The flag is tested first because default_response is a member even when the document declares
  // no default.
  if (operation->has_default && operation->default_response.hits) return "default";
  if (!operation->unexpected_responses.empty()) return "unexpected";
  return "nowhere";
}

TEST(RecordResponse, StatusMatching) {
  const std::string with_default = std::string(R"({"200": )") + kOk + R"(, "2XX": )" + kOk + R"(, "default": )" + kOk + "}";
  const std::string without = std::string(R"({"200": )") + kOk + R"(, "2XX": )" + kOk + "}";
  const std::string wide = std::string(R"({"4XX": )") + kOk + R"(, "X04": )" + kOk + R"(, "X00": )" + kOk + "}";
  struct Case {
    // References to the strings above, which have to outlive the table.
    const std::string& responses;
    std::uint16_t status;
    const char* expected;
  };
  // 201 misses "200" and falls to "2XX"; 500 fits neither and goes to the default if there is one.
  // Codes may have more than three digits: 1404 and 65404 end in 04 and match "X04", and 25600
  // matches "X00", so a leading "X" accepts whatever precedes the last two digits.
  const Case cases[] = {
      {with_default, 200, "200"},
      {with_default, 201, "2XX"},
      {with_default, 500, "default"},
      {without, 500, "unexpected"},
      {wide, 404, "X04"},  // equally specific: document order
      {wide, 1404, "X04"},
      {wide, 25600, "X00"},
      {wide, 65404, "X04"},
      {wide, 499, "4XX"},
  };
  for (const Case& c : cases) EXPECT_EQ(landing(c.responses.c_str(), c.status), c.expected) << c.status;
}

TEST(RecordResponse, CountersAndUnexpected) {
  OperationsMap map = build(document(R"({"200": {"description": "ok"}})"));
  Operation* operation = testing::find_operation_mut(map, "/r", HttpMethod::Get);
  // 418 is not declared, so both responses merge into one unexpected entry: 2 hits, first seen at
  // 5.0, elapsed 0.25 + 0.5 = 0.75. These fractions are exact in binary, so the sums can be
  // compared for equality.
  respond(map, *operation, std::nullopt, std::nullopt, 5.0, 0.25f, 418);
  respond(map, *operation, std::nullopt, std::nullopt, 6.0, 0.5f, 418);
  respond(map, *operation, std::nullopt, std::nullopt, 7.0, 1.0f, 200);
  respond(map, *operation, std::nullopt, std::nullopt, 8.0, 1.0f, 200);
  ASSERT_EQ(operation->unexpected_responses.size(), 1u);
  const UnexpectedResponse& teapot = operation->unexpected_responses[0];
  EXPECT_EQ(teapot.status_code, 418);
  EXPECT_EQ(teapot.hits, 2u);
  EXPECT_EQ(teapot.first_seen, 5.0);
  EXPECT_EQ(teapot.elapsed_sum, 0.75f);
  EXPECT_EQ(operation->responses[0].hits, 2u);
  EXPECT_EQ(operation->responses[0].first_seen, 7.0);
  EXPECT_EQ(operation->responses[0].elapsed_sum, 2.0f);
}

TEST(RecordResponse, BodyReachesTheEntryOfItsMediaType) {
  OperationsMap map = build(document(R"({"200": {"description": "ok", "content": {
      "application/json": {"schema": {"type": "object"}},
      "text/plain": {"schema": {"type": "string"}}}}})"));
  Operation* operation = testing::find_operation_mut(map, "/r", HttpMethod::Get);
  auto send = [&](std::optional<std::string_view> body, std::optional<std::string_view> content_type) {
    respond(map, *operation, body, content_type, 1.0, 0.0f, 200);
  };
  send("{}", "application/json; charset=utf-8");
  send("{}", " application/json ");
  // Broken JSON still counts as reaching the entry, because the Content-Type alone selects it.
  send("{not json", "application/json");
  send("hello", "text/plain");
  send(std::nullopt, "application/json");  // no body
  send("{}", std::nullopt);                 // no Content-Type
  send("{}", "application/xml");            // no such entry
  send("{}", "json");                       // not a media type
  const ResponseEntry& ok = operation->responses[0];
  // Every response counts for its status, though only the first four reach a content entry: three
  // JSON and one text.
  EXPECT_EQ(ok.hits, 8u);
  auto entry = [&](std::string_view essence) -> const ContentEntry& {
    for (const ContentEntry& content : ok.content)
      if (content.media_type.essence == essence) return content;
    // A non-fatal failure, since this lambda returns a reference and ASSERT needs void. The first
    // entry is returned just to have something valid to refer to.
    ADD_FAILURE() << essence;
    return ok.content.front();
  };
  EXPECT_EQ(entry("application/json").hits, 3u);
  EXPECT_EQ(entry("text/plain").hits, 1u);
  // Still zero after a string body sent at 1.0: plain text is not decoded, so its schema is never
  // checked against a value.
  EXPECT_EQ(entry("text/plain").fully_covered_at, 0.0);
}

TEST(RecordResponse, DecodesJsonAndXmlOnly) {
  auto decode = [](std::string_view content_type, std::string_view body) {
    // The result has two levels. An empty outer value means decoding failed; an empty inner one
    // means the media type is not one that gets decoded.
    auto value = decode_response_body(*parse_media_type(content_type), body, {});
    if (!value) return std::string("unreadable");
    return *value ? testing::dump(**value) : std::string("none");
  };
  EXPECT_EQ(decode("application/vnd.api+json", "[1]"), "[1]");
  // The root element's name is dropped, and its text reads as the number 1.
  EXPECT_EQ(decode("text/xml", "<a>1</a>"), "1");
  // The body would be valid JSON, but the media type decides, not the content.
  EXPECT_EQ(decode("text/plain", "1"), "none");
  EXPECT_EQ(decode("application/json", "{"), "unreadable");
}

}  // namespace
}  // namespace varnitel

// Request bodies: which record a body reaches, how it is decoded, and the
// form and multipart objects.

#include <gtest/gtest.h>

#include "openapi/media_type.h"
#include "openapi/recorders/recording.h"
#include "recorders_test_util.h"
#include "validator/pattern/engine.h"

namespace varnitel {
namespace {

using testing::build;
using testing::dump;
using testing::json;

// One operation declares every media type, so each gets its own body record and a test can tell
// which one a request reached. The property types matter too: they decide whether a form's text
// becomes a number, a string or an array.
constexpr const char* kBodies = R"({
  "openapi": "3.0.0", "info": {"title": "t", "version": "1"},
  "paths": {"/b": {"post": {"requestBody": {"content": {
    "application/json": {"schema": {"type": "object"}},
    "multipart/form-data": {"schema": {"type": "object", "properties": {
      "n": {"type": "integer"}, "s": {"type": "string"}, "list": {"type": "array", "items": {"type": "integer"}}}}},
    "multipart/mixed": {"schema": {"type": "string", "format": "binary"}},
    "application/x-www-form-urlencoded": {"schema": {"type": "object", "properties": {"a": {"type": "integer"}}}},
    "application/xml": {"schema": {"type": "object", "properties": {"id": {"type": "integer"}}}},
    "image/png": {"schema": {"type": "string", "format": "binary"}},
    "text/plain": {"schema": {"type": "string"}}
  }}, "responses": {"200": {"description": "ok"}}}}}
})";

constexpr const char* kSwaggerBody = R"({
  "swagger": "2.0", "info": {"title": "t", "version": "1"},
  "paths": {"/b": {"post": {"parameters": [{"name": "payload", "in": "body", "schema": {"type": "object"}}],
    "consumes": ["application/json"], "responses": {"200": {"description": "ok"}}}}}
})";

// Returns the first body parameter of that media type, or the first of any when the type is empty.
// Callers use the result unchecked, so they must name a type the document declares. The pointer
// reaches into the map and is valid only as long as the map's parameters stay in place.
BodyParameter* body_record(OperationsMap& map, std::string_view media_type) {
  Operation* operation = testing::find_operation_mut(map, "/b", HttpMethod::Post);
  for (Parameter& parameter : operation->parameters)
    if (BodyParameter* body = parameter.body(); body != nullptr && (media_type.empty() || body->media_type == media_type))
      return body;
  return nullptr;
}

void post(RecorderState& state, std::optional<std::string> body, testing::HeaderList headers, double timestamp = 1.0) {
  record_interaction(state, testing::interaction(testing::request(HttpMethod::Post, "http://h/b", std::move(body), headers),
                                                 std::nullopt, timestamp));
}

// The decoded value for the record of `declared`, sent as `content_type`.
std::string decoded(OperationsMap& map, std::string_view declared, std::string_view content_type, std::string_view body) {
  auto media_type = parse_media_type(content_type);
  if (!media_type) return "bad media type";
  // Two levels of absence come back: an empty outer value means the body could not be read, an
  // empty inner one that it was accepted but there is no value to check, as for image/png.
  auto value = decode_request_body(*media_type, body, *body_record(map, declared));
  if (!value) return "unreadable";
  return *value ? dump(**value) : "none";
}

TEST(RequestBody, WhichRecordCounts) {
  RecorderState state = new_recorder_state(build(kBodies), false, std::nullopt, std::nullopt, Json());
  OperationsMap& map = state.operations;
  post(state, "{}", {{"Content-Type", "application/json; charset=utf-8"}});
  post(state, "{} trailing", {{"Content-Type", "application/json"}});
  post(state, "<x/>", {{"Content-Type", "application/xml"}});
  post(state, "\x89PNG", {{"Content-Type", "image/png"}});
  post(state, "{}", {});                                        // no Content-Type
  post(state, std::nullopt, {{"Content-Type", "application/json"}});  // no body
  post(state, "{}", {{"Content-Type", "json"}});                // not a media type
  // The two hits are the first two posts: "{} trailing" is no valid JSON, yet it was received
  // under this type. The last three posts add nothing to any record.
  EXPECT_EQ(body_record(map, "application/json")->hits, 2u);
  EXPECT_EQ(body_record(map, "application/xml")->hits, 1u);
  EXPECT_EQ(body_record(map, "image/png")->hits, 1u);
  EXPECT_EQ(body_record(map, "text/plain")->hits, 0u);
}

// A body's value goes once traced: an exchange recorded at once reads its
// response body after its request body's value went, so a large exchange
// never holds both.
TEST(RequestBody, ItsValueGoesOnceTraced) {
  OperationsMap map = build(kBodies);
  BodyParameter& record = *body_record(map, "application/json");
  ReadBody read;
  read.value = json(R"({"a": [1, 2, 3]})");
  BacktrackBudget budget;
  // The value is already in place here, so no body text is passed. The second call is the other
  // way round: the value is gone, and the text has to be parsed at that point.
  count_body(record, read, std::nullopt, 1.0, budget);
  EXPECT_EQ(record.hits, 1u);
  EXPECT_FALSE(read.value);
  read.json = true;  // checked on arrival, read now
  count_body(record, read, std::string_view("[1]"), 2.0, budget);
  EXPECT_EQ(record.hits, 2u);
  EXPECT_FALSE(read.value);
}

TEST(RequestBody, SwaggerBodyCountsAnyParsableContentType) {
  RecorderState state = new_recorder_state(build(kSwaggerBody), false, std::nullopt, std::nullopt, Json());
  post(state, "{}", {{"Content-Type", "text/csv"}});
  post(state, "{}", {{"Content-Type", "not a media type"}});  // counted, nothing traced
  post(state, "{}", {});                                     // not counted
  // The empty type picks the operation's only body parameter. Both posts with a Content-Type
  // count, though neither matches "consumes"; the one without the header does not.
  EXPECT_EQ(body_record(state.operations, "")->hits, 2u);
}

TEST(RequestBody, DecodingByMediaType) {
  OperationsMap map = build(kBodies);
  struct Case {
    const char* declared;
    const char* content_type;
    std::string body;
    const char* expected;
  };
  // The field name follows directly, unquoted, then a blank line and the value.
  const std::string part = "Content-Disposition: form-data; name=";
  // Declared properties steer the conversion: the text 5 becomes a number for "n", while 7 stays a
  // string for "s". When a name repeats, the last value wins, so n=5 and then n=6 gives 6. An
  // undeclared name may take any type, which turns "1" into true. A part that claims to be JSON
  // but does not parse falls back to its text.
  const Case cases[] = {
      {"application/json", "application/json", " [1, 2.50] ", "[1,2.50]"},
      {"application/json", "application/problem+json", "{\"a\":1}", R"({"a":1})"},
      {"application/json", "application/json", "{} x", "unreadable"},
      {"multipart/form-data", "multipart/form-data; boundary=X",
       "--X\r\n" + part + "n\r\n\r\n5\r\n--X\r\n" + part + "n\r\n\r\n6\r\n--X\r\n" + part + "s\r\n\r\n7\r\n--X--",
       R"({"n":6,"s":"7"})"},
      {"multipart/form-data", "multipart/form-data; boundary=X",
       "--X\r\n" + part + "n\r\nContent-Type: application/json\r\n\r\nnot json\r\n--X\r\n" + part +
           "list\r\nContent-Type: application/json\r\n\r\n[1,2]\r\n--X--",
       R"({"list":[1,2],"n":"not json"})"},
      {"multipart/form-data", "multipart/form-data; boundary=X",
       "--X\r\n" + part + "other\r\n\r\n1\r\n--X\r\n" + part + "list\r\n\r\n1,2\r\n--X--",
       R"({"list":"1,2","other":true})"},  // form style exploded: the whole text
      {"multipart/form-data", "multipart/form-data; boundary=X", "--X\r\n" + part + "a\r\n\r\n1\r\n--X\r\nbroken",
       "unreadable"},
      {"multipart/form-data", "multipart/form-data", "--X--", "unreadable"},  // no boundary
      {"multipart/mixed", "multipart/mixed; boundary=X", "--X\r\n\xff\r\n--X--", "\"--X\\r\\n\xef\xbf\xbd\\r\\n--X--\""},
      {"application/x-www-form-urlencoded", "application/x-www-form-urlencoded", "a=1&&b=x+y%21",
       R"({"a":1,"b":"x y!"})"},
      {"application/x-www-form-urlencoded", "application/x-www-form-urlencoded", "a=1&a=2", R"({"a":2})"},
      {"application/xml", "application/xml", "<r><id>7</id></r>", R"({"id":7})"},
      {"application/xml", "text/xml", "<r>", "unreadable"},
      {"image/png", "image/png", "\x89PNG", "none"},
      {"text/plain", "text/plain", "caf\xe9", "\"caf\xef\xbf\xbd\""},
      {"image/png", "application/octet-stream", "ab", "\"ab\""},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(map, c.declared, c.content_type, c.body), c.expected) << c.body;
}

TEST(RequestBody, LocalRefFindsTheProperties) {
  const Json schema = json(R"({"$ref": "#/$defs/F", "$defs": {"F": {"properties": {"n": {"type": "integer"}}}}})");
  // Addresses are compared, not contents: the result must be the very node inside the schema. A
  // reference that leads nowhere gives back the schema it was found in.
  EXPECT_EQ(&resolve_local_ref(schema), schema.find("$defs")->find("F"));
  // Only "n" is found through the reference, so its 5 becomes an integer, while "m" is unknown and
  // keeps "5" as a string.
  EXPECT_EQ(dump(form_to_object("n=5&m=5", schema, {})), R"({"m":"5","n":5})");
  const Json dangling = json(R"({"$ref": "#/nowhere"})");
  EXPECT_EQ(&resolve_local_ref(dangling), &dangling);
  // Names that are no property admit every type but prefer strings to numbers.
  EXPECT_EQ(dump(form_to_object("x=1&y=null&z=", json("{}"), {})), R"({"x":true,"y":null,"z":""})");
}

TEST(RequestBody, FormEncodingsSteerTheStyle) {
  const Json schema = json(R"({"properties": {"c": {"type": "array", "items": {"type": "integer"}}}})");
  FormEncodings encodings;
  // With explode off, the single text 1|2 is split at the pipe and its items come out as integers.
  // Without an entry for "c" the default style applies, and "1,2" stays one string.
  encodings.emplace("c", ValueHints{.numeric_hint = false, .explode = false, .style = ParameterStyle::PipeDelimited,
                                    .json_types = kTypeArray});
  EXPECT_EQ(dump(form_to_object("c=1|2", schema, encodings)), R"({"c":[1,2]})");
  EXPECT_EQ(dump(form_to_object("c=1,2", schema, {})), R"({"c":"1,2"})");
}

TEST(ParseJsonBytes, NestingLimit) {
  // Builds depth opening brackets followed by as many closing ones, so the text is valid JSON at
  // any depth and only the limit can reject it.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The edge lies between 127 and 128 levels. The depth of 100000 shows that such input is refused
  // in the ordinary way instead of exhausting the stack.
  EXPECT_TRUE(parse_json_bytes(nested(127)));
  EXPECT_FALSE(parse_json_bytes(nested(128)));
  EXPECT_FALSE(parse_json_bytes(nested(100000)));
  // Whitespace may surround the value, but a second value after it makes the whole text
  // unreadable.
  EXPECT_TRUE(parse_json_bytes(" \t\r\n{\"a\": [1]}\n"));
  EXPECT_FALSE(parse_json_bytes("1 2"));
}

}  // namespace
}  // namespace varnitel

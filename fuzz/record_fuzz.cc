// Any bytes as one recorded exchange, against an OpenAPI 3 and a Swagger
// 2.0 description whose operations use every parameter location, style and
// body kind: recording never fails, crashes or hangs, whatever the URL,
// headers, bodies and status.
//
// Input layout, lines split at '\n': method byte (its bits 2 and 3 choose
// the Content-Encoding of both bodies) and URL tail, request Content-Type,
// Cookie, a header value, response status (decimal), response Content-Type;
// the rest is both bodies.
#include <charconv>
#include <cstdint>
#include <memory>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "openapi/build.h"
#include "referencing/retrieval/retriever.h"
#include "openapi/recorders/core.h"
#include "support/utf8.h"

namespace {

using namespace varnitel;

// The path templates are repeated as literals in the entry point, so a change to "/p/{a}/{b}/{c}"
// has to be made there too. The "#{op}" path and the adjacent "{x}{y}" pair can be reached through
// the request made with the bare host prefix, where the tail supplies the entire path.
constexpr const char* kOpenApi = R"({
  "openapi": "3.1.0", "info": {"title": "t", "version": "1"},
  "paths": {
    "/p/{a}/{b}/{c}": {"post": {
      "parameters": [
        {"name": "a", "in": "path", "required": true, "schema": {"type": ["integer", "string", "null"]}},
        {"name": "b", "in": "path", "required": true, "style": "label", "explode": true, "schema": {"type": "array", "items": {"type": "number"}}},
        {"name": "c", "in": "path", "required": true, "style": "matrix", "schema": {"type": "object"}},
        {"name": "q", "in": "query", "explode": false, "schema": {"type": ["array", "object", "boolean"]}},
        {"name": "arr", "in": "query", "schema": {"type": "array", "items": {"type": "integer"}}},
        {"name": "obj", "in": "query", "schema": {"type": "object", "properties": {"x": {"type": "object", "properties": {"y": {"type": "array"}}}}}},
        {"name": "deep", "in": "query", "style": "deepObject", "schema": {"type": "object", "properties": {"k": {"type": "integer"}}}},
        {"name": "sp", "in": "query", "style": "spaceDelimited", "explode": false, "schema": {"type": "array"}},
        {"name": "X-H", "in": "header", "schema": {"type": ["object", "array"]}},
        {"name": "ck", "in": "cookie", "schema": {"type": "array"}}
      ],
      "requestBody": {"content": {
        "application/json": {"schema": {"type": "object"}},
        "multipart/form-data": {"schema": {"type": "object", "properties": {"n": {"type": "integer"}}},
                                "encoding": {"n": {"style": "pipeDelimited", "explode": false}}},
        "application/x-www-form-urlencoded": {"schema": {"$ref": "#/components/schemas/F"}},
        "application/xml": {"schema": {"type": "object", "properties": {"id": {"type": "integer", "xml": {"attribute": true}}}}},
        "text/plain": {"schema": {"type": "string"}}
      }},
      "responses": {
        "200": {"description": "ok", "content": {"application/json": {"schema": {"type": "object"}},
                                                   "text/xml": {"schema": {"type": "array", "xml": {"wrapped": true}}}}},
        "4XX": {"description": "no"},
        "default": {"description": "other", "content": {"application/problem+json": {"schema": {}}}}
      }}},
    "/rpc#{op}": {"get": {"responses": {"200": {"description": "ok"}}}},
    "/f/{x}{y}/z": {"get": {"responses": {"200": {"description": "ok"}}}}
  },
  "components": {"schemas": {"F": {"type": "object", "properties": {"f": {"type": "boolean"}}}}}
})";

// The entry point names this operation "/v1/s/{id}", which is basePath followed by the path key;
// change either and that literal must follow. The X-T header parameter is fed from the same input
// line as X-H of the other description.
constexpr const char* kSwagger = R"({
  "swagger": "2.0", "info": {"title": "t", "version": "1"}, "basePath": "/v1",
  "paths": {"/s/{id}": {"post": {
    "consumes": ["multipart/form-data", "application/x-www-form-urlencoded"],
    "parameters": [
      {"name": "id", "in": "path", "required": true, "type": "array", "items": {"type": "integer"}, "collectionFormat": "pipes"},
      {"name": "m", "in": "query", "type": "array", "collectionFormat": "multi", "items": {"type": "string"}},
      {"name": "X-T", "in": "header", "type": "array", "collectionFormat": "tsv", "items": {"type": "boolean"}},
      {"name": "upload", "in": "formData", "type": "file"},
      {"name": "tags", "in": "formData", "type": "array", "collectionFormat": "multi", "items": {"type": "integer"}}
    ],
    "responses": {"200": {"description": "ok"}}}}}
})";

// The parse result is dereferenced unchecked, so both descriptions must stay well-formed JSON. The
// same parsed document serves the coverage map and the state.
RecorderState make_state(const char* document, bool buffering) {
  Json parsed = *parse_json(document);
  return new_recorder_state(build_coverage_map(parsed, std::nullopt, DocumentOrigin::dict(), std::make_shared<DefaultRetriever>()), buffering, std::nullopt,
                            std::nullopt, parsed);
}

// Cuts the first line off rest and returns it without its '\n': "a\nb" gives "a" and leaves "b".
// With no line break it returns everything and leaves rest empty, so later calls return empty
// fields and a short input is still usable. That case is tested apart because npos + 1 wraps to 0,
// which would leave rest where it was and repeat the same text in the next fields.
std::string_view next_line(std::string_view& rest) {
  std::size_t newline = rest.find('\n');
  std::string_view line = rest.substr(0, newline);
  rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
  return line;
}

// Indexed by the low two bits of the first byte, so its length has to match the modulus used
// there.
constexpr HttpMethod kMethods[] = {HttpMethod::Get, HttpMethod::Post, HttpMethod::Put, HttpMethod::Delete};
// Indexed by bits 2 and 3 of the first byte; the empty entry means that no Content-Encoding header
// is sent. Byte 13, for example, gives 13 % 4 = 1, Post, and (13 >> 2) % 4 = 3, "deflate, gzip".
constexpr const char* kEncodings[] = {"", "gzip", "deflate", "deflate, gzip"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both states are built on the first run and reused by later ones, which spares rebuilding the
  // coverage maps but makes the clean-up at the end necessary. Only the second one buffers.
  static RecorderState openapi = make_state(kOpenApi, false);
  static RecorderState swagger = make_state(kSwagger, true);
  // The first byte is read next, and size - 1 would wrap around for an empty input.
  if (size == 0) return 0;
  HttpMethod method = kMethods[data[0] % 4];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // These calls must keep the order of the input layout, since each consumes one line; what is
  // left after the sixth becomes the body.
  std::string_view tail = next_line(rest);
  std::string_view content_type = next_line(rest);
  std::string_view cookie = next_line(rest);
  std::string_view header = next_line(rest);
  std::string_view status_text = next_line(rest);
  std::string_view response_type = next_line(rest);
  std::string body(rest);

  unsigned status = 200;
  // On text that is no number, or one too large for unsigned, from_chars leaves the 200 in place.
  // Trailing text is ignored: "404x" gives 404.
  std::from_chars(status_text.data(), status_text.data() + status_text.size(), status);

  // Texts arrive from Python, so they are UTF-8; bodies are any bytes.
  CaseInsensitiveHeaders headers;
  headers.insert("Content-Type", utf8_lossy(content_type));
  headers.insert("Cookie", utf8_lossy(cookie));
  headers.insert("X-H", utf8_lossy(header));
  headers.insert("X-T", utf8_lossy(header));
  const char* encoding = kEncodings[(data[0] >> 2) % 4];
  if (*encoding != '\0') headers.insert("Content-Encoding", encoding);
  // Builds a fresh exchange for a URL prefix, or nothing when the request is refused, in which
  // case the caller skips its recording step. It is called several times, so body and headers are
  // copied into each exchange, not moved.
  auto make = [&](std::string_view prefix) -> std::optional<Interaction> {
    auto request = new_recorded_request(method, std::string(prefix) + utf8_lossy(tail), body, headers);
    if (!request) return std::nullopt;
    RecordedResponse response;
    // The cast keeps the low 16 bits, so 65736 becomes 200; any 16-bit status can reach the
    // recorder.
    response.status = static_cast<std::uint16_t>(status);
    response.body = body;
    response.headers.insert("content-type", utf8_lossy(response_type));
    if (*encoding != '\0') response.headers.insert("content-encoding", encoding);
    response.elapsed = 0.5f;
    return Interaction{std::move(*request), std::move(response), 1.0};
  };

  // With this prefix a tail such as "1/.2/;c=3" fills the three segments of the parameterised
  // path; a tail of another shape tries a URL that fits less well.
  if (auto interaction = make("http://h/p/")) {
    // The copy has to come before the move below, which gives the exchange away. The same exchange
    // is then recorded twice: once by its own URL and method, once under an operation named
    // outright, with Post whatever the method byte chose.
    std::vector<Interaction> batch{*interaction};
    record_interaction(openapi, std::move(*interaction));
    record_quindlefox_interactions(openapi, HttpMethod::Post, "/p/{a}/{b}/{c}", std::move(batch));
  }
  // Queued: routed now, recorded with a later batch by the route kept.
  if (auto interaction = make("http://h/"))
    queue_interaction(openapi, std::make_unique<Interaction>(std::move(*interaction)));
  // The same pair of calls against the buffering state, with the prefix covering basePath and the
  // fixed path segment.
  if (auto interaction = make("http://h/v1/s/")) {
    std::vector<Interaction> batch{*interaction};
    record_interaction(swagger, std::move(*interaction));
    record_quindlefox_interactions(swagger, HttpMethod::Post, "/v1/s/{id}", std::move(batch));
  }
  // Keep the buffered state and the warnings from growing across runs.
  take_warnings(openapi);
  // Flushing comes before the warnings are taken, so that any raised while flushing go too, and
  // before the interactions are cleared.
  flush_buffered_interactions(swagger);
  take_warnings(swagger);
  swagger.interactions->clear();
  // Reset together with the emptied interactions, so that the next run starts both from nothing.
  swagger.processed = 0;
  return 0;
}

// Content codings undone before a body is checked, and the warnings of
// bodies that go unchecked: a coding that cannot be undone, a body past the
// bound, a body its media type cannot read, a request body of an undeclared
// media type.

#include <gtest/gtest.h>
#include <zlib.h>

#include "openapi/recorders/open_interaction.h"
#include "openapi/recorders/recording.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::build;
using Outcome = ContentDecoding::Outcome;

enum class Wrap { Gzip, Zlib, Raw };

std::string compress(std::string_view text, Wrap wrap, int level = 9) {
  z_stream stream{};
  const int window = wrap == Wrap::Gzip ? 15 + 16 : wrap == Wrap::Zlib ? 15 : -15;
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(ContentCoding, UndoesWhatTheBytesAre) {
  const std::string json = R"({"id": 1, "name": "Rex"})";
  const std::string gzip = compress(json, Wrap::Gzip);
  auto layers = [&](int count, std::string body = "") {
    if (body.empty()) body = json;
    for (int i = 0; i < count; ++i) body = compress(body, Wrap::Gzip);
    return body;
  };
  struct Case {
    std::string encoding;
    std::string body;
    Outcome outcome;
    std::string decoded;  // the body checked: the decoded one, or the bytes as they are
    std::string coding = "";
  };
  const Case cases[] = {
      {"gzip", gzip, Outcome::Decoded, json},
      {" X-GZIP ", gzip, Outcome::Decoded, json},
      {"gzip", gzip + compress("[]", Wrap::Gzip), Outcome::Decoded, json + "[]"},  // two members
      {"deflate", compress(json, Wrap::Zlib), Outcome::Decoded, json},
      {"deflate", compress(json, Wrap::Raw), Outcome::Decoded, json},
      {"deflate, gzip", compress(compress(json, Wrap::Zlib), Wrap::Gzip), Outcome::Decoded, json},
      {"gzip, identity", gzip, Outcome::Decoded, json},
      // Decoded already by the client: the bytes pass as they are.
      {"gzip", json, Outcome::AsIs, json},
      {"deflate", json, Outcome::AsIs, json},
      {"deflate", "x y", Outcome::AsIs, "x y"},  // a zlib header's check bits, no stream
      {"deflate, gzip", json, Outcome::AsIs, json},
      {"identity", json, Outcome::AsIs, json},
      {"gzip", "", Outcome::AsIs, ""},
      // What cannot be undone here.
      {"br", json, Outcome::Unsupported, "", "br"},
      {"gzip, zstd", gzip, Outcome::Unsupported, "", "zstd"},
      {"br, gzip", compress("\x0b\x02\x80", Wrap::Gzip), Outcome::Unsupported, "", "br"},
      {"gzip", gzip.substr(0, gzip.size() - 6), Outcome::Corrupt, "", "gzip"},  // cut short
      // Layers the bytes hold count against the limit, not the ones listed.
      {"gzip, gzip, gzip, gzip", layers(4), Outcome::Decoded, json},
      {"gzip, gzip, gzip, gzip, gzip", gzip, Outcome::Decoded, json},
      {"gzip, gzip, gzip, gzip, gzip", json, Outcome::AsIs, json},
      {"gzip, gzip, gzip, gzip, gzip", layers(5), Outcome::TooManyLayers, "", "gzip, gzip, gzip, gzip, gzip"},
      {"deflate, gzip, gzip, gzip, gzip ", layers(4, compress(json, Wrap::Raw)), Outcome::TooManyLayers, "",
       "deflate, gzip, gzip, gzip, gzip"},
      {"deflate, gzip, gzip, gzip, gzip", layers(4), Outcome::Decoded, json},  // JSON is no raw deflate stream
  };
  for (const Case& c : cases) {
    ContentDecoding decoding = decode_content(c.encoding, c.body, 1000);
    EXPECT_EQ(decoding.outcome, c.outcome) << c.encoding;
    EXPECT_EQ(decoding.outcome == Outcome::Decoded ? decoding.body : c.outcome == Outcome::AsIs ? c.body : "",
              c.decoded)
        << c.encoding;
    EXPECT_EQ(decoding.coding, c.coding) << c.encoding;
  }
}

TEST(ContentCoding, StopsAtTheBound) {
  const std::string zeros(4096, '0');
  for (Wrap wrap : {Wrap::Gzip, Wrap::Zlib, Wrap::Raw}) {
    const std::string encoding = wrap == Wrap::Gzip ? "gzip" : "deflate";
    const std::string body = compress(zeros, wrap);
    EXPECT_EQ(decode_content(encoding, body, 4096).outcome, Outcome::Decoded) << encoding;
    ContentDecoding over = decode_content(encoding, body, 4095);
    EXPECT_EQ(over.outcome, Outcome::TooLarge) << encoding;
    EXPECT_TRUE(over.body.empty());
  }
}

// --- the road ---------------------------------------------------------------------

const char* kPets = R"({"openapi": "3.0.0", "info": {"title": "t", "version": "1"},
  "paths": {"/pets": {"post": {
    "requestBody": {"content": {"application/json": {"schema": {"type": "object", "required": ["name"]}}}},
    "responses": {"200": {"description": "ok", "content": {"application/json": {"schema": {"type": "array"}}}}}}}}})";

struct Exchange {
  std::string request_body;
  testing::HeaderList request_headers;
  std::optional<std::string> response_body;
  testing::HeaderList response_headers;
  BodyCoding coding = BodyCoding::AsSent;
  std::uint16_t status = 200;
};

// The figures of the one operation: the hits of the request body and of
// the response's content, and the outcomes of each one's "type".
std::string figures(RecorderState& state) {
  Operation* operation = testing::find_operation_mut(state.operations, "/pets", HttpMethod::Post);
  const BodyParameter& body = *operation->parameters.front().body();
  const ContentEntry& content = operation->responses.front().content.front();
  auto outcomes = [](const KeywordCoverageMap& keywords) {
    const KeywordEntry* type = keywords.find("/type");
    return std::to_string(type->valid) + "/" + std::to_string(type->invalid);
  };
  return "request " + std::to_string(body.hits) + " " + outcomes(body.keywords) + ", response " +
         std::to_string(content.hits) + " " + outcomes(content.keywords);
}

RecorderState record(std::initializer_list<Exchange> exchanges) {
  RecorderState state = new_recorder_state(build(kPets), false, std::nullopt, std::nullopt, Json());
  for (const Exchange& exchange : exchanges) {
    RecordedResponse response = testing::response(exchange.status, exchange.response_body, exchange.response_headers);
    response.coding = exchange.coding;
    record_interaction(state, testing::interaction(testing::request(HttpMethod::Post, "http://h/pets",
                                                                    exchange.request_body, exchange.request_headers),
                                                   std::move(response)));
  }
  return state;
}

// Bodies are read when their exchange arrives: what goes unchecked is said
// before the batch is recorded, or a buffering map's flush, which count
// as recording at once does and say nothing more.
TEST(ContentCoding, BodiesAreReadOnArrival) {
  const Exchange exchanges[] = {
      {R"({"name": )", {{"Content-Type", "application/json"}}, "[]", {{"Content-Type", "application/json"}}},
      {"{}", {{"Content-Type", "application/json"}}, "[]",
       {{"Content-Type", "application/json"}, {"Content-Encoding", "br"}}},
  };
  RecorderState direct = new_recorder_state(build(kPets), false, std::nullopt, std::nullopt, Json());
  for (bool buffering : {false, true}) {
    SCOPED_TRACE(buffering ? "buffering" : "queue");
    RecorderState state = new_recorder_state(build(kPets), buffering, std::nullopt, std::nullopt, Json());
    for (const Exchange& exchange : exchanges) {
      auto made = [&] {
        return testing::interaction(
            testing::request(HttpMethod::Post, "http://h/pets", exchange.request_body, exchange.request_headers),
            testing::response(exchange.status, exchange.response_body, exchange.response_headers));
      };
      queue_interaction(state, std::make_unique<Interaction>(made()));
      if (!buffering) record_interaction(direct, made());
    }
    EXPECT_EQ(take_warnings(state).size(), 2u);
    EXPECT_EQ(figures(state), "request 0 0/0, response 0 0/0");  // nothing counted yet
    flush_buffered_interactions(state);
    EXPECT_TRUE(take_warnings(state).empty());
    EXPECT_EQ(figures(state), figures(direct));
  }
  EXPECT_EQ(figures(direct), "request 2 1/0, response 1 1/0");
}

// However a JSON body is read on arrival (the short path for
// "application/json", the whole reading for any other spelling; checked
// there and read by the batch, or read there when long and handed over by
// record()), it counts alike, and one that is no JSON is said alike.
TEST(ContentCoding, JsonBodiesCountAlikeOnEveryPath) {
  const std::string long_name = R"({"name": ")" + std::string(600, 'x') + R"("})";
  const std::string long_list = "[" + std::string(600, ' ') + "]";
  std::vector<std::string> counts;
  for (ArrivalRead read : {ArrivalRead::Check, ArrivalRead::ReadLong}) {
    for (std::string_view type : {"application/json", "application/json; charset=utf-8", " Application/JSON ",
                                  "application/json;charset=utf-8"}) {
      SCOPED_TRACE(type);
      RecorderState state = new_recorder_state(build(kPets), false, std::nullopt, std::nullopt, Json());
      for (auto [request, response] : {std::pair<std::string, std::string>{R"({"name": "Rex"})", "[]"},
                                       {long_name, long_list}, {"{}", "{}"}, {"[", "[1,"}}) {
        auto interaction = testing::interaction(
            testing::request(HttpMethod::Post, "http://h/pets", request, {{"Content-Type", type}}),
            testing::response(200, response, {{"Content-Type", type}}));
        queue_interaction(state, std::make_unique<Interaction>(std::move(interaction)), read);
      }
      EXPECT_EQ(take_warnings(state).size(), 2u);  // the request's and the response's unreadable bodies
      flush_buffered_interactions(state);
      counts.push_back(figures(state));
    }
  }
  EXPECT_EQ(counts[0], "request 4 3/0, response 4 2/1");
  for (const std::string& count : counts) EXPECT_EQ(count, counts[0]);
}

TEST(ContentCoding, EncodedBodiesCountAsDecodedOnes) {
  RecorderState plain = record({{R"({"name": "Rex"})", {{"Content-Type", "application/json"}}, "[]",
                                 {{"Content-Type", "application/json"}}},
                                {"{}", {{"Content-Type", "application/json"}}, "{}",
                                 {{"Content-Type", "application/json"}}},
                                {"{}", {{"Content-Type", "application/json"}}, "{}",
                                 {{"Content-Type", "application/json"}}, BodyCoding::AsSent, 404}});
  RecorderState encoded =
      record({{compress(R"({"name": "Rex"})", Wrap::Gzip),
               {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}},
               compress("[]", Wrap::Zlib),
               {{"Content-Type", "application/json"}, {"Content-Encoding", "deflate"}}},
              // Decoded by the client and said so: never decoded again.
              {"{}", {{"Content-Type", "application/json"}}, "{}",
               {{"Content-Type", "application/json"}, {"Content-Encoding", "br"}}, BodyCoding::Decoded},
              // A body no content entry reads is neither decoded nor said.
              {"{}", {{"Content-Type", "application/json"}}, "{}",
               {{"Content-Type", "application/json"}, {"Content-Encoding", "br"}}, BodyCoding::AsSent, 404}});
  EXPECT_EQ(figures(encoded), figures(plain));
  EXPECT_TRUE(take_warnings(encoded).empty());
}

// The testing tool's batches, recorded without routing, decode alike.
TEST(ContentCoding, TheTestingToolsBatchesDecodeToo) {
  auto outcomes = [](std::string body, testing::HeaderList headers) {
    RecorderState state = new_recorder_state(build(kPets), false, std::nullopt, std::nullopt, Json());
    std::vector<Interaction> batch;
    batch.push_back(testing::interaction(testing::request(HttpMethod::Post, "http://h/pets", body, headers)));
    std::vector<std::string> keys;
    for (const KeywordOutcome& outcome : record_quindlefox_interactions(state, HttpMethod::Post, "/pets", batch))
      keys.push_back(outcome.key);
    return keys;
  };
  const std::vector<std::string> plain = outcomes("{}", {{"Content-Type", "application/json"}});
  EXPECT_FALSE(plain.empty());
  EXPECT_EQ(outcomes(compress("{}", Wrap::Gzip), {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}),
            plain);
}

TEST(ContentCoding, WhatGoesUncheckedIsSaidOncePerOperationAndCause) {
  const std::string bomb = compress(std::string(kOpenBodyLimit + 1, ' '), Wrap::Gzip, 1);
  RecorderState state = record({
      {"{}", {{"Content-Type", "application/json"}}, "[]",
       {{"Content-Type", "application/json"}, {"Content-Encoding", "br"}}},
      {"{}", {{"Content-Type", "application/json"}}, "[]",
       {{"Content-Type", "application/json"}, {"Content-Encoding", "br"}}},
      {R"({"name": )", {{"Content-Type", "application/json"}}, "[", {{"Content-Type", "application/json"}}},
      {"hello", {{"Content-Type", "text/plain"}}, std::nullopt, {}},
      {"hello", {}, std::nullopt, {}},
      {"{}", {{"Content-Type", "application/json"}}, bomb,
       {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}},
      {"{}", {{"Content-Type", "application/json"}}, std::nullopt, {}, BodyCoding::OverLimit},
  });
  const std::string tail = "recorded as absent and its keywords are not checked";
  std::vector<std::string> said = take_warnings(state);
  ASSERT_EQ(said.size(), 5u);
  EXPECT_EQ(said[0], "The response body of POST /pets has the Content-Encoding \"br\", which cannot be decoded here: "
                     "the body is " + tail + " (said once for this operation)");
  EXPECT_EQ(said[1], "The request body of POST /pets cannot be read as application/json (JSON: EOF while parsing "
                     "a value at line 1 column 9): it is counted as received, but none of its keywords are checked "
                     "(said once for this operation)");
  EXPECT_EQ(said[2], "The response body of POST /pets cannot be read as application/json (JSON: EOF while parsing "
                     "a list at line 1 column 1): it is counted as received, but none of its keywords are checked "
                     "(said once for this operation)");
  EXPECT_EQ(said[3], "A request body of POST /pets sent as text/plain is of no media type the operation declares "
                     "(application/json): it is checked against nothing (said once for this operation)");
  EXPECT_EQ(said[4], "The response body of POST /pets is larger than 64 MiB once decoded: it is " + tail +
                     " (said once for this operation)");
  // The br, bomb and over-limit responses counted their status, not their
  // content; the unreadable ones count as received.
  EXPECT_EQ(figures(state), "request 5 4/0, response 1 0/0");
}

}  // namespace
}  // namespace varnitel

/*
 * Builds whole API documents from inline JSON and checks what ends up in the resulting map:
 * identity fields, request bodies, responses, media types and recorded issues. A test makes one
 * map, looks up operations by path and method, and flattens parts of them into short strings, so
 * that one comparison covers content and order together. Many inputs are malformed on purpose. The
 * expectations then pin two things at once: what is dropped or replaced by a default in the
 * operation, and which issue, if any, is left in the map. The first group uses OpenAPI 3.0
 * documents, the last two tests Swagger 2.0.
 */
#include <gtest/gtest.h>

#include "json/writer.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::build;
using testing::dump_issues;
using testing::find_operation;

// Entries keep the order of the operation's own list, so a comparison also pins the order of
// parameters. A space follows each entry, the last one included, which is why expected strings end
// in a blank.
std::string parameter_list(const Operation& op) {
  std::string out;
  for (const Parameter& p : op.parameters) {
    out += location_text(p.location);
    out += ":";
    out += p.name();
    out += " ";
  }
  return out;
}

// The default response is printed even when has_default is false. Its description then tells two
// states apart: "no-default(Default)" for a responses object that was read, and "no-default()" for
// one that was absent or given up.
std::string response_list(const Operation& op) {
  std::string out;
  for (const ResponseEntry& r : op.responses) {
    out += status_pattern_text(r.pattern);
    out += "(" + r.description + ")";
    for (const ContentEntry& c : r.content) out += "[" + c.media_type.essence + "]";
    out += " ";
  }
  out += op.has_default ? "default" : "no-default";
  out += "(" + op.default_response.description + ")";
  for (const ContentEntry& c : op.default_response.content) out += "[" + c.media_type.essence + "]";
  return out;
}

// Gives text instead of the enum so that a failed check prints a readable word, and so that a path
// with no entry compares as "none" instead of dereferencing null. Unsupported is tested before
// sat() is asked, because such an entry is reported by its kind.
const char* satisfiability(const KeywordCoverageMap& map, const char* path) {
  const KeywordEntry* entry = map.find(path);
  if (entry == nullptr) return "none";
  if (entry->kind == EntryKind::Unsupported) return "Unsupported";
  switch (entry->sat()) {
    case Satisfiability::Both: return "Both";
    case Satisfiability::NeedsValid: return "NeedsValid";
    default: return "NeedsInvalid";
  }
}

// A value of the wrong type counts as absent here: operationId 5 gives nullopt, deprecated "yes"
// gives false, and tags "x" gives an empty list. Inside a tags array only the strings survive, so
// ["a",1,null,"b"] becomes a, b. An empty operationId is a string and stays "", distinct from
// nullopt.
TEST(OpenApiOperation, IdentityFields) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{
    "get":{"operationId":5,"deprecated":"yes","tags":["a",1,null,"b"]},
    "put":{"operationId":"","deprecated":true,"tags":"x"},
    "post":{"operationId":"create"}}}})");
  const Operation* get = find_operation(map, "/a", HttpMethod::Get);
  EXPECT_EQ(get->operation_id, std::nullopt);
  EXPECT_FALSE(get->deprecated);
  EXPECT_EQ(get->tags, (std::vector<std::string>{"a", "b"}));
  const Operation* put = find_operation(map, "/a", HttpMethod::Put);
  EXPECT_EQ(put->operation_id, "");
  EXPECT_TRUE(put->deprecated);
  EXPECT_TRUE(put->tags.empty());
  EXPECT_EQ(find_operation(map, "/a", HttpMethod::Post)->operation_id, "create");
}

// Eight methods on one path cover the ways a request body can yield parameters, or none. The
// template's {id} is declared nowhere, so path:id shows up in each list as an implicit parameter,
// placed after declared ones and before the body entries.
TEST(OpenApiOperation, RequestBodies) {
  OperationsMap map = build(R"({"openapi":"3.0.0",
    "components":{"requestBodies":{"Text":"not an object","Empty":{},
      "Shared":{"description":"ignored","content":{"application/json":{"schema":{"type":"object"}}}}}},
    "paths":{"/a/{id}":{
      "get":{"requestBody":{"required":true}},
      "post":{"parameters":[{"name":"q","in":"query","schema":{}}],
              "requestBody":{"content":{"text/plain":{"schema":{}},"application/json":{"schema":{}},
                                        "multipart/form-data":{"schema":{}},"image/png":{},"text/csv":5}}},
      "put":{"requestBody":{"content":{"application/json":{"schema":{}},"application/json; charset=utf-8":{"schema":{}},
                                       "not a media type":{"schema":{}}}}},
      "patch":{"requestBody":{"$ref":"#/components/requestBodies/Text"}},
      "delete":{"requestBody":{"$ref":"#/components/requestBodies/Missing"}},
      "options":{"requestBody":{"$ref":"#/components/requestBodies/Empty"}},
      "head":{"requestBody":{"$ref":"#/components/requestBodies/Shared","content":{"text/plain":{"schema":{}}}}},
      "trace":{"requestBody":{"content":{"application/json":{"schema":{"$ref":"#/nowhere"}},"text/plain":{"schema":{}}}}}
    }}})");
  auto params = [&](HttpMethod m) { return parameter_list(*find_operation(map, "/a/{id}", m)); };
  EXPECT_EQ(params(HttpMethod::Get), "path:id ");
  // Body entries come out sorted by media type, not in document order, where text/plain stands
  // first. image/png has no schema and vanishes without an issue, while text/csv, whose value is
  // the number 5, vanishes with one.
  EXPECT_EQ(params(HttpMethod::Post),
            "query:q path:id body:application/json body:multipart/form-data body:text/plain ");
  // The key is kept as written: a charset parameter makes a separate entry, and text that does not
  // parse as a media type still gives a body.
  EXPECT_EQ(params(HttpMethod::Put),
            "path:id body:application/json body:application/json; charset=utf-8 body:not a media type ");
  EXPECT_EQ(params(HttpMethod::Patch), "path:id ");
  EXPECT_EQ(params(HttpMethod::Delete), "path:id ");
  EXPECT_EQ(params(HttpMethod::Options), "path:id ");
  // The $ref wins over its sibling "content": only the shared component's application/json
  // appears, not text/plain.
  EXPECT_EQ(params(HttpMethod::Head), "path:id body:application/json ");
  // One schema that cannot be resolved costs only its own media type; text/plain next to it is
  // still built.
  EXPECT_EQ(params(HttpMethod::Trace), "path:id body:text/plain ");
  // Operations are listed by method name in alphabetical order, not as the document has them. GET,
  // PUT, OPTIONS and HEAD are missing from the list, so a body without "content" and a component
  // that is an empty object are accepted silently.
  EXPECT_EQ(dump_issues(map), (std::vector<std::string>{
                                  "DELETE /a/{id}: UnresolvedPointer /components/requestBodies/Missing",
                                  "PATCH /a/{id}: WrongType $ref 64",
                                  "POST /a/{id}: WrongType  64",
                                  "TRACE /a/{id}: Hydration 1 #/nowhere",
                              }));
}

// The same kind of schema gets different marks by media type. For JSON, /properties/a/type stays
// Both; for a urlencoded form, the same path is marked as needing only valid values, as is /type
// in the form and in text/plain, and /format on the binary string.
TEST(OpenApiOperation, RequestBodyPreMarks) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{"post":{"requestBody":{"content":{
    "application/json":{"schema":{"type":"object","properties":{"a":{"type":"string"}}}},
    "application/x-www-form-urlencoded":{"schema":{"type":"object","properties":{"a":{"type":"string"},"n":{"type":"integer"}}},
                                          "encoding":{"n":{"style":"pipeDelimited"}}},
    "text/plain":{"schema":{"type":"string","maxLength":3}},
    "application/octet-stream":{"schema":{"type":"string","format":"binary"}}}}}}}})");
  const Operation* op = find_operation(map, "/a", HttpMethod::Post);
  // Must stop the test on a mismatch, since the lookup below falls back to element 0 and would
  // have nothing to return from an empty list.
  ASSERT_EQ(op->parameters.size(), 4u);
  // Returns a reference, so a miss still has to yield some object. ADD_FAILURE records the missing
  // media type without leaving the function, and the first body stands in so that the remaining
  // checks can run.
  auto body = [&](const char* media) -> const BodyParameter& {
    for (const Parameter& p : op->parameters)
      if (p.name() == media) return *p.body();
    ADD_FAILURE() << media;
    return *op->parameters[0].body();
  };
  EXPECT_STREQ(satisfiability(body("application/json").keywords, "/properties/a/type"), "Both");
  EXPECT_STREQ(satisfiability(body("application/x-www-form-urlencoded").keywords, "/properties/a/type"), "NeedsValid");
  EXPECT_STREQ(satisfiability(body("application/x-www-form-urlencoded").keywords, "/type"), "NeedsValid");
  EXPECT_STREQ(satisfiability(body("text/plain").keywords, "/type"), "NeedsValid");
  EXPECT_STREQ(satisfiability(body("application/octet-stream").keywords, "/format"), "NeedsValid");
  const FormEncodings& encodings = body("application/x-www-form-urlencoded").encodings;
  // Only "n" has an encoding in the document, yet "a" has an entry as well, filled with defaults.
  // Neither sets explode: it follows the style, so pipeDelimited gives false and the default style
  // gives true.
  EXPECT_EQ(encodings.at("n").style, ParameterStyle::PipeDelimited);
  EXPECT_FALSE(encodings.at("n").explode);
  EXPECT_TRUE(encodings.at("a").explode);
}

// Status keys may carry an uppercase X in any position, so 20X, 2X0 and XXX are all taken. Some
// errors cost a single entry and others the whole set, and the expected strings below show which
// is which.
TEST(OpenApiOperation, Responses) {
  OperationsMap map = build(R"({"openapi":"3.0.0",
    "components":{"responses":{"Ok":{"description":"shared","content":{"application/json":{"schema":{}}}}}},
    "paths":{"/a":{
      "get":{"responses":{"200":{"description":"ok"},"2XX":{"description":"any"},"default":{"description":"d",
             "content":{"application/json":{"schema":{}}}}}},
      "put":{"responses":{}},
      "post":{},
      "delete":{"responses":{"200":{"description":"ok"},"2xx":{}}},
      "patch":{"responses":[]},
      "options":{"responses":{"204":"no object","200":{"$ref":"#/components/responses/Ok"}}},
      "head":{"responses":{"200":{"$ref":"#/components/responses/Gone"}}},
      "trace":{"responses":{"XXX":{},"2X0":{},"20X":{},"default":{"$ref":"#/components/responses/Ok"}}}
    }}})");
  auto responses = [&](HttpMethod m) { return response_list(*find_operation(map, "/a", m)); };
  EXPECT_EQ(responses(HttpMethod::Get), "200(ok) 2XX(any) default(d)[application/json]");
  // An empty responses object still counts as read and gets the description "Default"; POST, which
  // has no responses at all, keeps an empty one.
  EXPECT_EQ(responses(HttpMethod::Put), "no-default(Default)");
  EXPECT_EQ(responses(HttpMethod::Post), "no-default()");
  // The lowercase x in "2xx" discards the valid "200" beside it too, and the operation looks as if
  // it had no responses.
  EXPECT_EQ(responses(HttpMethod::Delete), "no-default()");
  EXPECT_EQ(responses(HttpMethod::Patch), "no-default()");
  // Here the bad entry "204" is skipped alone and the referenced "200" survives. An unresolved
  // $ref, as in HEAD below, empties the set instead.
  EXPECT_EQ(responses(HttpMethod::Options), "200(shared)[application/json] no-default(Default)");
  EXPECT_EQ(responses(HttpMethod::Head), "no-default()");
  EXPECT_EQ(responses(HttpMethod::Trace), "20X() 2X0() XXX() default(shared)[application/json]");
  EXPECT_EQ(dump_issues(map), (std::vector<std::string>{
                                  "DELETE /a: StatusKeyCharacter x",
                                  "HEAD /a: UnresolvedPointer /components/responses/Gone",
                                  "OPTIONS /a: WrongType  64",
                                  "PATCH /a: WrongType responses 64",
                              }));
}

// Pins the order in which one operation is processed: path-level parameters, its own parameters,
// the request body, then responses. Each stage goes on after an error, so a single GET collects
// seven issues.
TEST(OpenApiOperation, IssuesInBuildOrder) {
  OperationsMap map = build(R"({"openapi":"3.0.0","paths":{"/a":{
    "parameters":[{"in":"query"},{"$ref":"#/missing"}],
    "get":{"parameters":[{"name":"x","in":"nowhere"},{"name":"y","in":"query","schema":{"type":"Bad"}}],
           "requestBody":{"content":{"application/json":{"schema":{"$ref":"other.json#/S"}}}},
           "responses":{"200":{"content":{"a/b":{"schema":{}},"A/B":{"schema":{}}}},"bogus":{},"201":{}}}}}})");
  // Path-level errors are reported under the operation that inherits them. "a/b" and "A/B" collide
  // because the media type is compared without regard to case, and "bogus" fails on length, having
  // five characters where a status key has three.
  EXPECT_EQ(dump_issues(map), (std::vector<std::string>{
                                  "GET /a: MissingKeyword name",
                                  "GET /a: UnresolvedPointer /missing",
                                  "GET /a: InvalidKeyword in nowhere",
                                  "GET /a: SchemaCompile \"Bad\" is not valid under any of the schemas listed in the "
                                  "'anyOf' keyword",
                                  "GET /a: Hydration 2 other.json#/S",
                                  "GET /a: DuplicateMediaType a/b",
                                  "GET /a: StatusKeyLength",
                              }));
  // The bad key drops every response; errors met before it stay.
  EXPECT_TRUE(find_operation(map, "/a", HttpMethod::Get)->responses.empty());
}

// The document-level list names text/plain, so any operation that ends up with text/plain without
// listing it must have inherited it. PUT and PATCH both list multipart/form-data, first in one and
// second in the other; only PUT gets the form marks, because the first entry decides.
TEST(SwaggerOperation, ConsumesMediaTypes) {
  OperationsMap map = build(R"({"swagger":"2.0","consumes":["text/plain"],"paths":{
    "/none":{"post":{"consumes":[],"parameters":[{"name":"b","in":"body","schema":{"type":"object","properties":{"a":{"type":"string"}}}}]}},
    "/form":{"post":{"consumes":["application/x-www-form-urlencoded"],
                     "parameters":[{"name":"b","in":"body","schema":{"type":"object","properties":{"a":{"type":"string"}}}}]},
             "put":{"consumes":["multipart/form-data","text/plain"],
                    "parameters":[{"name":"b","in":"body","schema":{"type":"object","properties":{"a":{"type":"string"}}}}]},
             "patch":{"consumes":["application/json","multipart/form-data"],
                      "parameters":[{"name":"b","in":"body","schema":{"type":"object","properties":{"a":{"type":"string"}}}}]},
             "delete":{"consumes":[5,"text/plain"],"parameters":[{"name":"b","in":"body","schema":{"type":"string"}}]},
             "get":{"consumes":"text/csv","parameters":[{"name":"b","in":"body","schema":{"type":"string","maxLength":2}}]}}
  }})");
  // Each operation here declares exactly one parameter, a body, which is why index 0 is enough.
  auto body = [&](const char* text, HttpMethod m) -> const BodyParameter& {
    return *find_operation(map, text, m)->parameters.at(0).body();
  };
  // An empty "consumes" array: JSON, the document's array not consulted.
  EXPECT_EQ(body("/none", HttpMethod::Post).media_type, "application/json");
  EXPECT_STREQ(satisfiability(body("/none", HttpMethod::Post).keywords, "/properties/a/type"), "Both");
  EXPECT_EQ(body("/form", HttpMethod::Post).media_type, "application/x-www-form-urlencoded");
  EXPECT_STREQ(satisfiability(body("/form", HttpMethod::Post).keywords, "/properties/a/type"), "NeedsValid");
  EXPECT_EQ(body("/form", HttpMethod::Put).media_type, "multipart/form-data");
  EXPECT_STREQ(satisfiability(body("/form", HttpMethod::Put).keywords, "/properties/a/type"), "NeedsValid");
  EXPECT_EQ(body("/form", HttpMethod::Patch).media_type, "application/json");
  EXPECT_STREQ(satisfiability(body("/form", HttpMethod::Patch).keywords, "/properties/a/type"), "Both");
  // A non-string element: no consumes media type, but the first string is
  // still the stored media type.
  EXPECT_EQ(body("/form", HttpMethod::Delete).media_type, "text/plain");
  EXPECT_STREQ(satisfiability(body("/form", HttpMethod::Delete).keywords, "/type"), "Both");
  // A "consumes" that is not an array falls through to the document's.
  EXPECT_EQ(body("/form", HttpMethod::Get).media_type, "text/plain");
  EXPECT_STREQ(satisfiability(body("/form", HttpMethod::Get).keywords, "/type"), "NeedsValid");
}

// Three operations on one path check that a "consumes" list does not carry over to a sibling.
// PATCH has none and neither does the document, so it must fall back to application/json.
TEST(SwaggerOperation, EachOperationSeesItsOwnConsumes) {
  OperationsMap map = build(R"({"swagger":"2.0","paths":{"/a":{
    "post":{"consumes":["multipart/form-data"],"parameters":[{"name":"b","in":"body","schema":{}}]},
    "put":{"consumes":["text/plain"],"parameters":[{"name":"b","in":"body","schema":{}}]},
    "patch":{"parameters":[{"name":"b","in":"body","schema":{}}],"requestBody":{"content":{"application/json":{"schema":{}}}},
             "responses":{"200":{"description":"OK","schema":{"type":"object"}}}}}}})");
  auto media = [&](HttpMethod m) { return find_operation(map, "/a", m)->parameters.at(0).body()->media_type; };
  EXPECT_EQ(media(HttpMethod::Post), "multipart/form-data");
  EXPECT_EQ(media(HttpMethod::Put), "text/plain");
  EXPECT_EQ(media(HttpMethod::Patch), "application/json");
  const Operation* patch = find_operation(map, "/a", HttpMethod::Patch);
  EXPECT_EQ(parameter_list(*patch), "body:b ");  // "requestBody" is not read
  // The response's "schema" produces no content entry: nothing in brackets follows the
  // description.
  EXPECT_EQ(response_list(*patch), "200(OK) no-default(Default)");
  // The ignored "requestBody" is not reported as an issue either.
  EXPECT_TRUE(map.build_issues.empty());
}

}  // namespace
}  // namespace varnitel

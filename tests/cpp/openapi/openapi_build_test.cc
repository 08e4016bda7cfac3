/*
 * Builds operations maps from small inline descriptions and checks what the builder keeps, skips
 * and reports. In most tests a JSON text goes through `build`, then `find_operation` picks one
 * operation out of the map and `dump_issues` turns the recorded problems into lines. Those lines
 * and the parameter lists are compared as ordered sequences, so the expectations pin the order of
 * the walk as well as its results. The tests share no state: each makes its own map, and the
 * pointers taken from it are used only while that map is in scope.
 */
#include <gtest/gtest.h>

#include <vector>

#include "openapi/build.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::build;
using testing::dump_issues;
using testing::find_operation;
using testing::json;

// A base path given by the caller beats the document's, even when it is empty. Trailing slashes
// are cut, so "/api//" gives "/api" and "/" gives the empty string. The empty string is still a
// base path and must stay distinct from having none.
TEST(BuildCoverageMap, BasePath) {
  struct Case {
    const char* document;
    const char* caller;    // nullptr: none
    const char* expected;  // nullptr: no base path
  };
  const Case cases[] = {
      {R"({"paths":{}})", "/api/", "/api"},
      {R"({"paths":{}})", "/", ""},
      {R"({"paths":{}})", "api", "api"},
      {R"({"paths":{}})", "", ""},
      {R"({"paths":{},"basePath":"/v2"})", "/api//", "/api"},
      // No usable "paths": the caller's base path, never the document's.
      {R"({"swagger":"2.0","basePath":"/v2"})", nullptr, nullptr},
      {R"({"swagger":"2.0","basePath":"/v2","paths":[]})", "/x/", "/x"},
      {R"({"openapi":"3.0.0","servers":[{"url":"/v1"}],"paths":"none"})", nullptr, nullptr},
      // Swagger 2.0.
      {R"({"swagger":"2.0","basePath":"/v2/","paths":{}})", nullptr, "/v2"},
      {R"({"swagger":"2.0","servers":[{"url":"/s"}],"paths":{}})", nullptr, nullptr},
      {R"({"swagger":"2.0","basePath":7,"paths":{}})", nullptr, nullptr},
      {R"({"swagger":"2.1","basePath":"/b","servers":[{"url":"/s"}],"paths":{}})", nullptr, "/s"},
      // Server variables.
      {R"({"servers":[{"url":"https://api.example.com/{version}/","variables":{"version":{"default":"v3"}}}],"paths":{}})",
       nullptr, "/v3"},
      {R"({"servers":[{"url":"https://api.example.com/{version}/","variables":{"version":{"enum":["v3"]}}}],"paths":{}})",
       nullptr, nullptr},
      {R"({"servers":[{"url":"https://api.example.com/{version}/","variables":{"version":{"default":3}}}],"paths":{}})",
       nullptr, nullptr},
      {R"({"servers":[{"url":"{version","variables":{"version":{"default":"v"}}}],"paths":{}})", nullptr, nullptr},
      {R"({"servers":[{"url":"a}b"}],"paths":{}})", nullptr, nullptr},
      {R"({"servers":[{"url":"/{{v}}/x"}],"paths":{}})", nullptr, "/{v}/x"},
      {R"({"servers":[{"url":"/{a{b}"}],"paths":{}})", nullptr, nullptr},
      // Server URL shapes.
      {R"({"servers":[{"url":"//host/p/"}],"paths":{}})", nullptr, "/p"},
      {R"({"servers":[{"url":"//host"}],"paths":{}})", nullptr, nullptr},
      {R"({"servers":[{"url":""}],"paths":{}})", nullptr, nullptr},
      {R"({"servers":[{"url":"/"}],"paths":{}})", nullptr, ""},
      {R"({"servers":[{"url":"https://api.example.com"}],"paths":{}})", nullptr, ""},
      {R"({"servers":[{"url":"http://api.example.com/v1/"}],"paths":{}})", nullptr, "/v1"},
      {R"({"servers":[{"url":"api/v1"}],"paths":{}})", nullptr, "/v1"},
      {R"({"servers":[{"url":"ftp://h/x"}],"paths":{}})", nullptr, "//h/x"},
      {R"({"servers":[{"url":"v1"}],"paths":{}})", nullptr, nullptr},
      {R"({"servers":[],"paths":{}})", nullptr, nullptr},
      {R"({"servers":[{"url":5}],"paths":{}})", nullptr, nullptr},
      {R"({"servers":[{"description":"x"},{"url":"/second"}],"paths":{}})", nullptr, nullptr},
      {R"({"servers":{"url":"/v1"},"paths":{}})", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Stays empty for a null caller. Building a string_view from a null pointer is undefined, so
    // the pointer is tested first.
    std::optional<std::string_view> caller;
    if (c.caller) caller = c.caller;
    OperationsMap map = build(c.document, caller);
    // The null case needs its own branch: a std::string cannot be made from a null pointer, and
    // "no base path" must not compare equal to "".
    if (c.expected == nullptr)
      EXPECT_EQ(map.base_path, std::nullopt) << c.document;
    else
      EXPECT_EQ(map.base_path, std::optional<std::string>(c.expected)) << c.document;
  }
}

// The "3.1" prefix counts only at the end of the text or before a dot, so "3.1" and "3.1.0" match
// but "3.10" does not. The number 3.1 is no string and falls back to 3.0, as does a document with
// no version at all. "swagger" is looked at before "openapi", so a document with both is Swagger
// 2.0, and there the number 2 is accepted too.
TEST(BuildCoverageMap, Version) {
  const std::pair<const char*, SpecVersion> cases[] = {
      {R"({"openapi":"3.1.0"})", SpecVersion::OpenApi31},
      {R"({"openapi":"3.1"})", SpecVersion::OpenApi31},
      {R"({"openapi":"3.10"})", SpecVersion::OpenApi30},  // no 3.1: read as 3.0, and said so
      {R"({"openapi":"3.0.3"})", SpecVersion::OpenApi30},
      {R"({"openapi":"3.2.0"})", SpecVersion::OpenApi30},
      {R"({"openapi":3.1})", SpecVersion::OpenApi30},
      {R"({})", SpecVersion::OpenApi30},
      {R"({"swagger":"2.0"})", SpecVersion::Swagger2},
      {R"({"swagger":2})", SpecVersion::Swagger2},
      {R"({"swagger":"2.0","openapi":"3.1.0"})", SpecVersion::Swagger2},
  };
  for (auto [document, version] : cases) EXPECT_EQ(detect_spec_version(json(document)), version) << document;
}

TEST(BuildCoverageMap, LocationIsKeptUnchanged) {
  OperationsMap map = build_coverage_map(json(R"({"paths":{}})"), std::nullopt, DocumentOrigin::url("https://x/a.yaml"));
  EXPECT_EQ(map.location, std::optional<std::string>("https://x/a.yaml"));
  // Even a document that is no object yields a map. This one was built without an origin, so it
  // has no location.
  EXPECT_EQ(build("[]").location, std::nullopt);
}

// Covers how a path item is put together from its "$ref" target and its own members, and which
// entries of "paths" get a path entry. An empty object gets one; null and a string do not.
TEST(BuildCoverageMap, PathItems) {
  OperationsMap map = build(R"({
    "openapi": "3.0.0",
    "x-items": {"a": {"get": {"operationId": "fromRef"}, "post": "not an object", "parameters": []}},
    "paths": {
      "/both": {"$ref": "#/x-items/a", "get": {"operationId": "own"}, "x-ext": {"a": 1}, "summary": "s"},
      "/broken": {"$ref": "#/x-items/missing", "put": {"operationId": "kept"}},
      "/cases": {"GET": {"operationId": "upper"}, "get": {"operationId": "lower"}, "post": "skipped"},
      "/empty": {},
      "/null": null,
      "/string": "ignored"
    }
  })");
  std::vector<std::string> texts;
  for (const PathEntry& entry : map.paths) texts.push_back(entry.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"/both", "/broken", "/cases", "/empty"}));
  // What is skipped is said, but for the null path item, which declares nothing.
  EXPECT_EQ(dump_issues(map), (std::vector<std::string>{"/broken: UnresolvedPointer /x-items/missing",
                                                        "POST /cases: WrongType  64", "/string: WrongType  64"}));

  // Writes the stored operations of one path in walk order, with "-" for a missing operationId.
  // The result of find_path_entry is dereferenced unchecked, so the text must be one that is in
  // map.paths.
  auto slots = [&](const char* text) {
    std::string out;
    walk_path_item(map.paths[*find_path_entry(map.paths, text)].item, [&](HttpMethod m, const Operation& op) {
      out += std::string(method_name(m)) + ":" + op.operation_id.value_or("-") + " ";
    });
    return out;
  };
  // The "$ref" target's members first (a string member still takes its
  // slot), then the item's own.
  EXPECT_EQ(slots("/both"), "GET:fromRef POST:- GET:own ");
  // "/both" holds two GET slots, and the lookup returns the first, so the operation from the
  // "$ref" target wins over the item's own.
  EXPECT_EQ(find_operation(map, "/both", HttpMethod::Get)->operation_id, "fromRef");
  // A reference that does not resolve costs only its target's members; the item's own operations
  // are still built.
  EXPECT_EQ(slots("/broken"), "PUT:kept ");
  // Method names are matched without regard to case, so "GET" and "get" each take a slot, upper
  // case first. The string "post" written directly in the item gets an issue and no slot, unlike
  // the one reached through the reference in "/both".
  EXPECT_EQ(slots("/cases"), "GET:upper GET:lower ");
  EXPECT_EQ(slots("/empty"), "");
}

// A path item reached through "$ref" is a path item: its own "parameters"
// apply to its operations, after the referring item's (so they win on the
// same name and location); the referring item's own operations see only
// the referring item's.
TEST(BuildCoverageMap, ReferencedPathItemsKeepTheirParameters) {
  OperationsMap map = build(R"({
    "openapi": "3.0.0",
    "x-items": {"pet": {"get": {},
      "parameters": [{"name": "id", "in": "path", "schema": {"type": "integer"}},
                     {"name": "v", "in": "query", "schema": {"type": "string"}}]}},
    "paths": {"/pets/{id}": {"$ref": "#/x-items/pet", "put": {},
      "parameters": [{"name": "v", "in": "query", "schema": {"type": "boolean"}},
                     {"name": "trace", "in": "header", "schema": {}}]}}
  })");
  // Lists an operation's parameters in stored order, as name and type, or as the bare name when
  // the schema has no "type". The order matters, since it shows whether an override replaces a
  // parameter in place or is appended.
  auto parameters = [&](HttpMethod method) {
    std::string out;
    for (const Parameter& p : find_operation(map, "/pets/{id}", method)->parameters)
      if (const Json* type = p.schema().find("type"))
        out += std::string(p.name()) + ":" + std::string(type->str()) + " ";
      else
        out += std::string(p.name()) + " ";
    return out;
  };
  // The referring item gives v:boolean and trace first. The target's v then replaces the first one
  // in its place, and id is added at the end, which makes v:string, trace, id:integer.
  EXPECT_EQ(parameters(HttpMethod::Get), "v:string trace id:integer ");
  // The target's parameters do not reach PUT, so nothing declares id there. The template names
  // {id} all the same, and the operation gets a path parameter of type string for it, without an
  // issue.
  EXPECT_EQ(parameters(HttpMethod::Put), "v:boolean trace id:string ");
  EXPECT_TRUE(dump_issues(map).empty());
}

// A path item holds at most nine operations. The nine members of the "$ref" target are taken first
// and fill it, so both of the item's own spellings of GET are turned away, each with an issue that
// quotes the member name as written.
TEST(BuildCoverageMap, TenthOperationIsNotMade) {
  OperationsMap map = build(R"({
    "openapi": "3.0.0",
    "x-all": {"delete": {}, "get": {}, "head": {}, "options": {}, "patch": {}, "post": {}, "put": {}, "query": {},
              "trace": {"operationId": "ninth"}},
    "paths": {"/p": {"$ref": "#/x-all", "GET": {"operationId": "tenth"}, "get": {"operationId": "eleventh"}}}
  })");
  const PathItem& item = map.paths[0].item;
  EXPECT_EQ(item.size(), 9u);
  // The ninth operation must still be stored; a limit that is off by one would lose this one.
  EXPECT_EQ(find_operation(map, "/p", HttpMethod::Trace)->operation_id, "ninth");
  EXPECT_EQ(dump_issues(map),
            (std::vector<std::string>{"GET /p: TooManyOperations GET", "GET /p: TooManyOperations get"}));
}

TEST(BuildCoverageMap, RoutesAndShadowing) {
  // The base path "/api" is put before every template, so all keys below carry it. Templates are
  // entered in sorted order, not in the order written here, and the first to claim a route keeps
  // it.
  OperationsMap map = build(R"({
    "openapi": "3.0.0",
    "paths": {
      "/pets/{petId}": {"get": {}},
      "/pets/{id}": {"get": {}, "post": {}},
      "/pets": {"get": {}},
      "/pets/": {"get": {}},
      "/a/{x}/": {"get": {}},
      "/a/{y}/": {"get": {}},
      "/files/{a}{b}": {"get": {}},
      "/q/{unclosed": {"get": {}},
      "/r/{*rest}/x": {},
      "/rpc#create": {"post": {}}
    }
  })",
                            "/api/");
  EXPECT_EQ(map.base_path, "/api");
  // Conflicts: the later template of each pair, with the earlier route text
  // and the mapping of differing parameter names.
  ASSERT_EQ(map.route_conflicts.size(), 3u);
  const RouteConflict& pets = map.route_conflicts.at("/api/pets/{petId}");  // "/pets/{id}" sorts first
  EXPECT_EQ(pets.route, "/api/pets/{id}");
  // The mapping goes from the later template's parameter name to the one the router will report,
  // here from petId to id.
  EXPECT_EQ(pets.mapping, (std::map<std::string, std::string>{{"petId", "id"}}));
  // Routes are entered without their trailing slash, so "/api/pets/" claims the route that
  // "/api/pets" already has. No parameters differ in this pair.
  EXPECT_EQ(map.route_conflicts.at("/api/pets/").route, "/api/pets");
  EXPECT_EQ(map.route_conflicts.at("/api/a/{y}/").route, "/api/a/{x}");  // not itself a template text
  // A template the router cannot take is kept in the map with its reason and does not stop the
  // build. One segment may hold only one parameter, and {a}{b} has two.
  EXPECT_EQ(map.unroutable.at("/api/files/{a}{b}"), UnroutableReason::MultipleParamsInSegment);
  EXPECT_EQ(map.unroutable.at("/api/q/{unclosed"), UnroutableReason::InvalidParam);
  // A catch-all is refused here because another segment follows it.
  EXPECT_EQ(map.unroutable.at("/api/r/{*rest}/x"), UnroutableReason::InvalidCatchAll);
  // The part from "#" on is cut off for routing, and the route then lists the full templates it
  // stands for.
  EXPECT_EQ(map.fragment_templates.at("/api/rpc"), (std::vector<std::string>{"/api/rpc#create"}));

  std::vector<std::string> fallback;
  // The list has five members: the three templates that lost a route conflict, and two of the
  // three unroutable ones.
  for (const FallbackRoute& route : map.fallback_routes) fallback.push_back(route.text);
  // Sorted "paths" order; the unclosed template has no fallback route.
  EXPECT_EQ(fallback, (std::vector<std::string>{"/api/a/{y}/", "/api/files/{a}{b}", "/api/pets/",
                                                "/api/pets/{petId}", "/api/r/{*rest}/x"}));
  // Every template has its path item.
  EXPECT_EQ(map.paths.size(), 10u);

  // Shadowing: only methods the winner also has, and only when the winner's
  // route text is a template text.
  EXPECT_EQ(find_operation(map, "/api/pets/{petId}", HttpMethod::Get)->shadowed_by, "/api/pets/{id}");
  // Operations are looked up by the full template text, base path included. Here the winner's
  // route text equals its template text, so the shadowing can name it.
  EXPECT_EQ(find_operation(map, "/api/pets/", HttpMethod::Get)->shadowed_by, "/api/pets");
  // The route text "/api/a/{x}" has lost the slash of the template "/api/a/{x}/". It therefore
  // names no template, and the GET stays unmarked although the conflict is recorded above.
  EXPECT_EQ(find_operation(map, "/api/a/{y}/", HttpMethod::Get)->shadowed_by, std::nullopt);

  // Lookup goes through the router with the full template text as value.
  auto match = map.router.lookup("/api/pets/5");
  ASSERT_TRUE(match.has_value());
  // The router gives back the winning template's text, which serves as the key to its path item.
  // The segment "5" is bound to {id}, since that template holds the route.
  EXPECT_EQ(*match->value, "/api/pets/{id}");
}

TEST(BuildCoverageMap, ShadowedMethodsOnly) {
  OperationsMap map = build(R"({
    "openapi": "3.0.0",
    "paths": {"/a/{first}": {"get": {}}, "/a/{second}": {"get": {}, "post": {}}}
  })");
  EXPECT_EQ(find_operation(map, "/a/{second}", HttpMethod::Get)->shadowed_by, "/a/{first}");
  // "/a/{first}" owns the route but has no POST, so there is no operation that could shadow this
  // one.
  EXPECT_EQ(find_operation(map, "/a/{second}", HttpMethod::Post)->shadowed_by, std::nullopt);
  // The winner of a conflict is not marked itself.
  EXPECT_EQ(find_operation(map, "/a/{first}", HttpMethod::Get)->shadowed_by, std::nullopt);
}

TEST(BuildCoverageMap, NothingUsable) {
  // A missing "paths" is no issue, while one of the wrong type is. The version is judged before
  // "paths", which fixes the order of the two kinds in the third row. A document that is no object
  // gets the version issue alone.
  const std::pair<const char*, std::vector<SpecErrorKind>> cases[] = {
      {R"({"openapi":"3.0.0"})", {}},
      // A "paths" that is there but no object is an issue; so is a document
      // that names no version it can be read as.
      {R"({"openapi":"3.0.0","paths":[]})", {SpecErrorKind::WrongType}},
      {R"({"paths":"x"})", {SpecErrorKind::UnreadVersion, SpecErrorKind::WrongType}},
      {"[]", {SpecErrorKind::UnreadVersion}},
      {"5", {SpecErrorKind::UnreadVersion}},
  };
  for (const auto& [document, kinds] : cases) {
    OperationsMap map = build(document);
    EXPECT_TRUE(map.paths.empty()) << document;
    std::vector<SpecErrorKind> found;
    // Only the kinds are compared, in the order they were recorded; the empty expected list also
    // proves that nothing was reported.
    for (const BuildIssue& issue : map.build_issues) found.push_back(issue.error.kind);
    EXPECT_EQ(found, kinds) << document;
  }
}

}  // namespace
}  // namespace varnitel

namespace varnitel {
namespace {

// Every kind of reference here can lead back to itself, so the build ends only if each walk
// notices a repetition. A and B are recursive through "properties" and "items", which is an
// ordinary recursive schema, while Self has nothing but its own reference. "/paths" refers to the
// object it is in, and each of that object's four members gives one issue.
TEST(BuildCoverageMap, HostileReferencesEnd) {
  OperationsMap map = testing::build(R"({
    "openapi": "3.1.0",
    "components": {"schemas": {
      "A": {"properties": {"b": {"$ref": "#/components/schemas/B"}}},
      "B": {"items": {"$ref": "#/components/schemas/A"}, "allOf": [{"$ref": "#/components/schemas/B"}]},
      "Self": {"$ref": "#/components/schemas/Self"}
    }},
    "paths": {
      "/root": {"$ref": "#"},
      "/paths": {"$ref": "#/paths"},
      "/self": {"$ref": "#/paths/~1self", "get": {"parameters": [{"$ref": "#"}, {"$ref": "#/paths/~1self/get/parameters/1"}]}},
      "/schemas": {"get": {"responses": {"200": {"content": {
        "application/json": {"schema": {"$ref": "#/components/schemas/A"}},
        "application/xml": {"schema": {"$ref": "#/components/schemas/B"}},
        "text/json": {"schema": {"$ref": "#/components/schemas/Self"}},
        "application/x-json": {"schema": {"$ref": "#"}}}}}}}
    }
  })");
  EXPECT_EQ(testing::dump_issues(map), (std::vector<std::string>{
                                           // The members of "paths" and of the root are no methods.
                                           "/paths: NotMethod",
                                           "/paths: NotMethod",
                                           "/paths: NotMethod",
                                           "/paths: NotMethod",
                                           "/root: NotMethod",
                                           "/root: NotMethod",
                                           "GET /schemas: Hydration 2 #",
                                           // A schema that is only a reference to itself is none.
                                           "GET /schemas: Hydration 3 #/components/schemas/Self",
                                           // The target holds the same "$ref" again: one step only.
                                           R"(/self: RefChain "#/paths/~1self")",
                                           // The item's own "get" and its "$ref" target's (itself).
                                           "GET /self: MissingKeyword name",
                                           R"(GET /self: RefChain "#/paths/~1self/get/parameters/1")",
                                           "GET /self: MissingKeyword name",
                                           R"(GET /self: RefChain "#/paths/~1self/get/parameters/1")",
                                       }));
  // The same "get" is stored twice, once through the reference and once as the item's own, and so
  // its parameter issues appear twice above.
  EXPECT_EQ(map.paths[*find_path_entry(map.paths, "/self")].item.size(), 2u);
  const Operation* schemas = testing::find_operation(map, "/schemas", HttpMethod::Get);
  ASSERT_NE(schemas, nullptr);
  ASSERT_EQ(schemas->responses.size(), 1u);
  // Two of the four media types remain. The recursive A and B are usable schemas, whereas Self and
  // the document root fail and leave no entry.
  EXPECT_EQ(schemas->responses[0].content.size(), 2u);
  // The recursive schema's XML hints end at the first repetition on a chain.
  const ContentEntry* xml = nullptr;
  for (const ContentEntry& entry : schemas->responses[0].content)
    if (entry.media_type.essence == "application/xml") xml = &entry;
  ASSERT_NE(xml, nullptr);
  EXPECT_TRUE(xml->xml_hints.empty());
}

// Components S0 .. S63, each a `keyword` list of four references to the
// next, and S64 a string; every schema place of the operation refers to S0,
// so each walker of the build meets 4^64 reference paths.
std::string fanned_chain_document(std::string_view keyword, bool swagger) {
  // The prefix ends in "S", so a component's number completes the reference.
  std::string base = swagger ? "#/definitions/S" : "#/components/schemas/S";
  std::string schemas;
  // Component i refers four times to component i + 1, which doubles the number of paths twice per
  // step while adding one component. The last round, for S63, points at S64, which must therefore
  // exist.
  for (int i = 0; i < 64; ++i) {
    std::string ref = R"({"$ref": ")" + base + std::to_string(i + 1) + R"("})";
    schemas += "\"S" + std::to_string(i) + "\": {\"" + std::string(keyword) + "\": [" + ref + ", " + ref + ", " + ref +
               ", " + ref + "]},";
  }
  // Each component above ends in a comma, so this one has to come last and without one. It holds
  // no reference and ends the chain.
  schemas += R"("S64": {"type": "string", "xml": {"name": "s"}, "readOnly": false})";
  std::string top = R"({"$ref": ")" + base + "0\"}";
  // The form schema enters the chain from two properties, so a walk by field meets S0 twice within
  // one schema.
  std::string form = R"({"type": "object", "properties": {"a": )" + top + ", \"b\": " + top + "}}";
  // Swagger 2.0 does not allow "body" and "formData" parameters in one operation, so the form case
  // goes into a PUT of its own beside the POST.
  if (swagger)
    return R"({"swagger": "2.0", "definitions": {)" + schemas + R"(}, "paths": {"/p": {
      "post": {"parameters": [{"name": "b", "in": "body", "schema": )" + top + R"(},
                              {"name": "q", "in": "query", "type": "array", "items": )" + top + R"(}],
               "responses": {"200": {"description": "ok", "schema": )" + top + R"(}}},
      "put": {"consumes": ["application/x-www-form-urlencoded"],
              "parameters": [{"name": "f", "in": "formData", "type": "string"}],
              "responses": {"200": {"description": "ok", "schema": )" + form + "}}}}}}";
  // OpenAPI can hold all places in one operation: two parameters, five request media types and one
  // response.
  return R"({"openapi": "3.1.0", "components": {"schemas": {)" + schemas + R"(}}, "paths": {"/p": {"post": {
    "parameters": [{"name": "q", "in": "query", "schema": )" + top + R"(},
                   {"name": "h", "in": "header", "schema": )" + top + R"(}],
    "requestBody": {"content": {"application/json": {"schema": )" + top + R"(},
                                "application/xml": {"schema": )" + top + R"(},
                                "text/plain": {"schema": )" + top + R"(},
                                "application/x-www-form-urlencoded": {"schema": )" + form + R"(},
                                "multipart/form-data": {"schema": )" + form + R"(}}},
    "responses": {"200": {"description": "ok", "content": {"application/json": {"schema": )" + top + "}}}}}}}}";
}

// No time is measured. A walker that followed every path would not finish, so reaching the end is
// itself the proof that components are not walked again for each path to them.
TEST(BuildCoverageMap, FannedOutReferenceChainsBuildInGraphTime) {
  for (bool swagger : {false, true}) {
    for (std::string_view keyword : {"anyOf", "oneOf", "allOf"}) {
      OperationsMap map = testing::build(fanned_chain_document(keyword, swagger));
      EXPECT_EQ(testing::dump_issues(map), std::vector<std::string>{}) << keyword;
      const Operation* post = testing::find_operation(map, "/p", HttpMethod::Post);
      ASSERT_NE(post, nullptr);
      // Each request media type counts as a parameter of its own: OpenAPI has q, h and five body
      // types, which makes 7, and Swagger has the body and q, which makes 2.
      EXPECT_EQ(post->parameters.size(), swagger ? 2u : 7u);
      std::string last = swagger ? "/definitions/S64" : "/components/schemas/S64";
      // This is the fourth and last reference in S63, the far end of the chain. Finding it shows
      // that repeated references to one component are still all recorded.
      std::string item = (swagger ? "/definitions/S63/" : "/components/schemas/S63/") + std::string(keyword) + "/3/$ref";
      for (const Parameter& parameter : post->parameters) {
        // The whole chain is in every map, each component once at its own pointer.
        EXPECT_NE(parameter.keywords().find(last), nullptr) << keyword << " " << parameter.name();
        EXPECT_NE(parameter.keywords().find(item), nullptr) << keyword << " " << parameter.name();
      }
      ASSERT_EQ(post->responses.size(), 1u);
      for (const ContentEntry& entry : post->responses[0].content)
        EXPECT_NE(entry.keywords.find(item), nullptr) << keyword << " " << entry.media_type.essence;
    }
  }
}

// Three operations share the component Error, under media types that are treated differently.
// Equal use must give equal entries, and the marks set for one media type must not show up in
// another's.
TEST(BuildCoverageMap, SharedResponseSchemasGiveEqualEntries) {
  OperationsMap map = testing::build(R"({
    "openapi": "3.0.0",
    "components": {"schemas": {"Error": {"type": "object", "required": ["code"],
                                         "properties": {"code": {"type": "integer"}}}}},
    "paths": {
      "/a": {"get": {"responses": {"default": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Error"}}}}}}},
      "/b": {"get": {"responses": {"default": {"content": {"application/json": {"schema": {"$ref": "#/components/schemas/Error"}}}}}}},
      "/c": {"get": {"responses": {"4XX": {"content": {"text/plain": {"schema": {"$ref": "#/components/schemas/Error"}},
                                                       "application/xml": {"schema": {"$ref": "#/components/schemas/Error"}}}}}}}
    }
  })");
  auto entry = [&](const char* text, const char* essence) -> const ContentEntry& {
    const Operation* op = testing::find_operation(map, text, HttpMethod::Get);
    // "default" is stored apart from the other responses, so "/a" and "/b" have an empty list and
    // are read from default_response, while "4XX" of "/c" is in the list.
    const std::vector<ContentEntry>& content =
        op->responses.empty() ? op->default_response.content : op->responses[0].content;
    for (const ContentEntry& e : content)
      if (e.media_type.essence == essence) return e;
    // ADD_FAILURE records the failure but does not leave the lambda, which must still return a
    // reference. The first entry stands in, and at() throws if there is none.
    ADD_FAILURE() << text << " " << essence;
    return content.at(0);
  };
  const ContentEntry& a = entry("/a", "application/json");
  const ContentEntry& b = entry("/b", "application/json");
  EXPECT_EQ(a.schema, b.schema);
  // With equal sizes, finding every path of a in b below proves that both maps have the same
  // paths.
  EXPECT_EQ(a.keywords.size(), b.keywords.size());
  // Without this check, an empty map would let the loops below pass with nothing compared.
  EXPECT_FALSE(a.keywords.empty());
  for (const auto& [path, e] : a.keywords) {
    const KeywordEntry* other = b.keywords.find(path);
    ASSERT_NE(other, nullptr) << path;
    EXPECT_EQ(other->kind, e.kind) << path;
    EXPECT_EQ(other->satisfiability, e.satisfiability) << path;
  }
  // Each entry has its own map: the media type's marks do not leak.
  const ContentEntry& text = entry("/c", "text/plain");
  // text/plain is not traceable, so every keyword of Error is unsupported there, though the same
  // component is supported under JSON.
  for (const auto& [path, e] : text.keywords) EXPECT_EQ(e.kind, EntryKind::Unsupported) << path;
  for (const auto& [path, e] : a.keywords) EXPECT_NE(e.kind, EntryKind::Unsupported) << path;
  EXPECT_TRUE(a.xml_hints.empty());
  // Hints are made for the XML entry only, keyed by property name; the JSON entry built from the
  // same component has none.
  EXPECT_EQ(entry("/c", "application/xml").xml_hints.at("code").types, kTypeInteger);
}

}  // namespace
}  // namespace varnitel

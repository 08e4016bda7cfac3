// Build issues in words: one text per kind and per part of an operation, and
// the places the builders give the issues they find.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openapi/issue_text.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::build;

// Fixes the path and the method, so each text built from it begins with "GET /pets: " and a case
// varies only in its place and its error. The arguments are taken by value and moved on, so a
// caller can pass a shared place such as query again and again.
BuildIssue issue(IssuePlace place, SpecError error) {
  return {.path = "/pets", .place = std::move(place), .error = std::move(error), .method = HttpMethod::Get};
}

// For the kinds whose text depends on one message string. What the message holds differs by kind:
// a pointer, a reference, a key or a compiler's sentence.
SpecError with(SpecErrorKind kind, std::string message) { return SpecError::with_message(kind, std::move(message)); }

// Builds an error found while schema references are followed. below_id says that the reference
// lies inside a schema with its own "$id"; it adds an explanation to the text of an unresolved
// reference.
SpecError hydration(HydrationErrorKind kind, std::string reference, bool below_id = false) {
  HydrationError error;
  error.kind = kind;
  error.reference = std::move(reference);
  error.below_id = below_id;
  return SpecError::from_hydration(std::move(error));
}

// Holds the place fixed and varies the error, so what is compared after the common prefix is the
// wording of the reason alone. EveryPlace does the reverse.
TEST(BuildIssueText, EveryKind) {
  const IssuePlace query = IssuePlace::parameter("limit", "query");
  // The path set below changes the end of the sentence: with it the text names that file, without
  // it the text says "in the description".
  SpecError in_file = with(SpecErrorKind::UnresolvedPointer, "/Pet");
  in_file.path = "/api/defs.json";
  // The location set below adds an "at" part to the text. The later case without a location goes
  // straight from "cannot be compiled" to the message.
  SpecError compile = with(SpecErrorKind::SchemaCompile, "true is not of type \"number\"");
  compile.location = "/exclusiveMinimum";
  struct Case {
    BuildIssue issue;
    const char* reason;  // after "GET /pets: parameter "limit" in query is left out of the map: "
  };
  // Some kinds choose between several texts by looking at what they carry. UnsupportedRef has
  // three: a network scheme in upper or lower case, a file name without "#", and a file name with
  // one. NotLocal speaks of another document for "pet.json", but of a bad pointer for "#Pet" and
  // for an empty reference. A file error picks its words by its message. For wrong_type, the
  // keyword "$ref" has a sentence of its own, and an empty keyword makes the part itself the
  // subject, as in "it is not an array".
  const Case cases[] = {
      {issue(query, SpecError::missing_keyword("schema")), R"("schema" is missing)"},
      {issue(query, SpecError::wrong_type("explode", kTypeBoolean)), R"("explode" is not a boolean)"},
      {issue(query, SpecError::wrong_type("type", kTypeString | kTypeArray)), R"("type" is not a string or an array)"},
      {issue(query, SpecError::wrong_type("$ref", kTypeObject)), "its $ref leads to no object"},
      {issue(query, SpecError::invalid_keyword("style", "bogus")), R"("style" cannot be "bogus")"},
      {issue(query, with(SpecErrorKind::UnresolvedPointer, "/components/parameters/Gone")),
       R"($ref pointer "#/components/parameters/Gone" names nothing in the description)"},
      {issue(query, in_file), R"($ref pointer "#/Pet" names nothing in "/api/defs.json")"},
      {issue(query, with(SpecErrorKind::RefNotString, "42")), "its $ref is 42, not a string"},
      {issue(query, with(SpecErrorKind::UnsupportedRef, "HTTPS://ex.test/p.json#/P")),
       R"($ref "HTTPS://ex.test/p.json#/P" names a document on the network; references are followed only inside )"
       "the description and into files beside it"},
      {issue(query, with(SpecErrorKind::UnsupportedRef, "p.json")),
       R"($ref "p.json" has no "#"; a reference into a file beside the description is followed only with one )"
       R"(("file.json#/...", or "file.json#" for all of it))"},
      {issue(query, with(SpecErrorKind::UnsupportedRef, "p.json#/P")),
       R"($ref "p.json#/P" names a file, and a description fetched from a URL reads no local files)"},
      {issue(query, SpecError::file_ref("/P", "/api/p.json", "Can't open file")),
       R"("/api/p.json", which a $ref names, cannot be opened)"},
      {issue(query, SpecError::file_ref("/P", "/api/p.json", "Invalid JSON in referenced file")),
       R"("/api/p.json", which a $ref names, cannot be read as one JSON document)"},
      {issue(query, with(SpecErrorKind::StatusKeyLength, {})),
       R"(a status key has three characters ("200", "2XX") or is "default")"},
      {issue(query, with(SpecErrorKind::StatusKeyCharacter, "x")), R"(a status key holds digits and "X" only, not "x")"},
      {issue(query, compile), R"(its schema cannot be compiled at "/exclusiveMinimum": true is not of type "number")"},
      {issue(query, with(SpecErrorKind::SchemaCompile, "Unresolvable: https://ex.test/s")),
       "its schema cannot be compiled: Unresolvable: https://ex.test/s"},
      {issue(query, hydration(HydrationErrorKind::NotLocal, "pet.json")),
       R"($ref "pet.json" names another document; schema references are followed only inside the description)"},
      {issue(query, hydration(HydrationErrorKind::NotLocal, "#Pet")),
       R"($ref "#Pet" is no JSON Pointer; schema references are followed only as "#/..." pointers into the )"
       "description"},
      {issue(query, hydration(HydrationErrorKind::NotLocal, "")),
       R"($ref "" is no JSON Pointer; schema references are followed only as "#/..." pointers into the )"
       "description"},
      {issue(query, hydration(HydrationErrorKind::Unresolved, "#/$defs/a")),
       R"($ref "#/$defs/a" names nothing in the description)"},
      {issue(query, hydration(HydrationErrorKind::Unresolved, "#/$defs/a", true)),
       R"($ref "#/$defs/a" names nothing in the description; it lies inside a schema with its own "$id", but )"
       "schema references are looked up from the description's root"},
      {issue(query, hydration(HydrationErrorKind::InvalidUtf8, {})),
       "the pointer of a $ref decodes to bytes that are not UTF-8"},
      {issue(query, with(SpecErrorKind::TooManyOperations, "GET")),
       R"(its path item already holds nine operations, and "GET" would be a tenth)"},
      {issue(query, with(SpecErrorKind::NotMediaType, "json")), R"("json" is no media type)"},
      {issue(query, with(SpecErrorKind::DuplicateMediaType, "application/json")),
       R"(an earlier key of "content" gives the same media type, application/json)"},
      {issue(query, SpecError::wrong_type({}, kTypeArray)), "it is not an array"},
      {issue(query, with(SpecErrorKind::RefChain, R"("#/components/parameters/B")")),
       R"(its $ref leads to another $ref, "#/components/parameters/B", which is not followed)"},
      {issue(query, with(SpecErrorKind::RefChain, "7")), "its $ref leads to another $ref, 7, which is not followed"},
      {issue(query, with(SpecErrorKind::NotMethod, {})),
       "it is no method the map counts (GET, PUT, POST, DELETE, OPTIONS, HEAD, PATCH, TRACE, QUERY)"},
      {issue(query, with(SpecErrorKind::RouteTaken, "/p/{id}")),
       R"("/p/{id}" matches the same requests and comes first)"},
      {issue(query, with(SpecErrorKind::UnclosedBrace, {})), R"(a "{" in it is not closed within its segment)"},
  };
  // Must match the place in query, which all the cases share.
  const std::string prefix = R"(GET /pets: parameter "limit" in query is left out of the map: )";
  for (const Case& c : cases) EXPECT_EQ(build_issue_text(c.issue), prefix + c.reason);
}

// Holds the error fixed, a missing "x", and varies the place, so only the subject of the sentence
// differs between cases.
TEST(BuildIssueText, EveryPlace) {
  struct Case {
    IssuePlace place;
    // The words expected between "GET /pets: " and the reason, with the verb, because places do
    // not all end in "is left out of the map".
    const char* subject;
  };
  const Case cases[] = {
      {IssuePlace{}, "the operation is left out of the map"},
      {IssuePlace::parameter("limit", "query"), R"(parameter "limit" in query is left out of the map)"},
      {IssuePlace::parameter("limit"), R"(parameter "limit" is left out of the map)"},
      {IssuePlace::parameter({}, "query"), "a parameter in query is left out of the map"},
      {IssuePlace::parameter("a\"b", "in the\nbody"), R"(parameter "a\"b" in "in the\nbody" is left out of the map)"},
      {IssuePlace::parameter(), "a parameter is left out of the map"},
      {IssuePlace::request_body("application/json"), "request body application/json is left out of the map"},
      {IssuePlace::request_body("text/plain; charset=utf-8"),
       R"(request body "text/plain; charset=utf-8" is left out of the map)"},
      {IssuePlace::request_body(), "the request body is left out of the map"},
      {IssuePlace::response("2XX", "application/*"), "response 2XX application/* is left out of the map"},
      {IssuePlace::response("2XX"), "response 2XX is left out of the map"},
      {IssuePlace::responses("404"), "response 404 leaves every response out of the map"},
      {IssuePlace::responses(), "every response is left out of the map"},
      {IssuePlace::path_item(), "the path item is left out of the map"},
      {IssuePlace::path_item("$ref"), R"(the path item's "$ref" is left out of the map)"},
      {IssuePlace::routes(), "no request reaches its operations"},
      {IssuePlace::document(), "the description"},
  };
  // The place is copied out of the constant table on the way into issue, so the move inside that
  // helper leaves the table intact.
  for (const Case& c : cases)
    EXPECT_EQ(build_issue_text(issue(c.place, SpecError::missing_keyword("x"))),
              std::string("GET /pets: ") + c.subject + R"(: "x" is missing)");
  // An issue of the path item itself names the template alone.
  BuildIssue own = issue(IssuePlace::path_item(), SpecError::wrong_type({}, kTypeObject));
  // HttpMethod::None is what removes the method from the front of the text. The path item cases
  // above keep "GET" because the helper sets it.
  own.method = HttpMethod::None;
  EXPECT_EQ(build_issue_text(own), "/pets: the path item is left out of the map: it is not an object");
}

// Renders the issues of a map in the order the build stored them. The tests compare the whole
// vector, so an extra issue, a missing one or a changed order fails as well as a changed word.
std::vector<std::string> texts(const OperationsMap& map) {
  std::vector<std::string> out;
  for (const BuildIssue& issue : map.build_issues) out.push_back(build_issue_text(issue));
  return out;
}

// A "paths" that is no object loses every operation, and says so; one that
// is absent or null declares none.
TEST(BuildIssueText, PathsThatIsNoObject) {
  // An array, a string and a number. The array even holds something that looks like a path item,
  // and it is still not read.
  for (std::string_view paths : {R"([{"/a": {}}])", R"("/a")", "1"}) {
    OperationsMap map = build(std::string(R"({"openapi":"3.1.0","paths":)") + std::string(paths) + "}");
    // The text has neither a template nor a method in front, since the issue belongs to the
    // description as a whole.
    EXPECT_EQ(texts(map), std::vector<std::string>{R"("paths" is left out of the map: it is not an object)"}) << paths;
  }
  // One document for each version family, the first without the key and the second with a null.
  // Neither may give an issue.
  for (std::string_view document : {R"({"openapi":"3.1.0"})", R"({"swagger":"2.0","paths":null})"})
    EXPECT_TRUE(build(document).build_issues.empty()) << document;
}

// A version or a schema dialect the map does not read as the description
// says: the map is built, read as the issue says, which comes first.
TEST(BuildIssueText, DescriptionReadOtherwise) {
  // The fallback depends on which key is present: a bad "openapi", or neither key, is read as
  // OpenAPI 3.0, and a bad "swagger" as Swagger 2.0. "3.10" is refused although it begins with
  // "3.1", so a bare prefix test would not do, and the number 3.1 is refused because it is not a
  // string. Scalars are quoted in the text as they are, while an array or an object is named only
  // by its type.
  const std::pair<const char*, const char*> cases[] = {
      {R"({})", R"(the description: it names neither "openapi" nor "swagger", and is read as OpenAPI 3.0)"},
      {R"({"info":{},"paths":{}})",
       R"(the description: it names neither "openapi" nor "swagger", and is read as OpenAPI 3.0)"},
      {R"({"openapi":"4.0.0"})", R"(the description: its "openapi" is "4.0.0", no version the map reads )"
                                 R"(("3.0.x" or "3.1.x"), and it is read as OpenAPI 3.0)"},
      {R"({"openapi":3.1})", R"(the description: its "openapi" is 3.1, no version the map reads )"
                             R"(("3.0.x" or "3.1.x"), and it is read as OpenAPI 3.0)"},
      {R"({"openapi":"3.10"})", R"(the description: its "openapi" is "3.10", no version the map reads )"
                                R"(("3.0.x" or "3.1.x"), and it is read as OpenAPI 3.0)"},
      {R"({"openapi":["3.1.0"]})", R"(the description: its "openapi" is an array, no version the map reads )"
                                   R"(("3.0.x" or "3.1.x"), and it is read as OpenAPI 3.0)"},
      {R"({"swagger":"1.2"})", R"(the description: its "swagger" is "1.2", not "2.0", and it is read as Swagger 2.0)"},
      {R"({"swagger":{}})", R"(the description: its "swagger" is an object, not "2.0", and it is read as Swagger 2.0)"},
      {R"({"openapi":"3.1.0","jsonSchemaDialect":"http://json-schema.org/draft-07/schema#","paths":{}})",
       R"(the description: its "jsonSchemaDialect" is "http://json-schema.org/draft-07/schema#", and its )"
       R"(schemas are read as JSON Schema 2020-12 all the same, but where their own "$schema" names another draft)"},
      {R"({"openapi":"3.1.0","jsonSchemaDialect":null})",
       R"(the description: its "jsonSchemaDialect" is null, and its schemas are read as JSON Schema 2020-12 all )"
       R"(the same, but where their own "$schema" names another draft)"},
  };
  // Compares against a vector of one, so each document must give exactly this issue and no second
  // one for the same cause.
  for (auto [document, text] : cases) EXPECT_EQ(texts(build(document)), std::vector<std::string>{text}) << document;
  // Versions and dialects read as written say nothing; 3.0 has no dialect.
  for (const char* document : {R"({"openapi":"3.0.3"})", R"({"openapi":"3.1"})", R"({"swagger":"2.0"})",
                               R"({"openapi":"3.1.1","jsonSchemaDialect":"https://json-schema.org/draft/2020-12/schema"})",
                               R"({"openapi":"3.1.0","jsonSchemaDialect":"https://spec.openapis.org/oas/3.1/dialect/base"})",
                               R"({"openapi":"3.0.3","jsonSchemaDialect":"http://json-schema.org/draft-07/schema#"})"})
    EXPECT_TRUE(build(document).build_issues.empty()) << document;
  // First, before what the paths lose.
  EXPECT_EQ(texts(build(R"({"openapi":"9","paths":{"/a":{"get":{"parameters":[{"in":"query"}]}}}})")),
            (std::vector<std::string>{R"(the description: its "openapi" is "9", no version the map reads )"
                                      R"(("3.0.x" or "3.1.x"), and it is read as OpenAPI 3.0)",
                                      R"(GET /a: a parameter in query is left out of the map: "name" is missing)"}));
}

// A part of the description of a shape no request or response can be
// counted against is said, not dropped; null, as a YAML key left empty
// writes, is absence.
TEST(BuildIssueText, PartsOfNoShapeTheMapReads) {
  // Each entry is the inside of a "paths" object, without its outer braces. The last two concern
  // duplicates: of two parameters with the same name and location the earlier is lost and the
  // later kept. The very last reaches the first of its pair through "$ref", so duplicates must be
  // compared after references are followed. It also stands at the path item, which is why its text
  // has no method. The template "a" lacks the leading slash and loses its routes, not its
  // declaration.
  const std::pair<const char*, const char*> cases[] = {
      {R"("/a":{"post":{"requestBody":"x"}})",
       R"(POST /a: the request body is left out of the map: "requestBody" is not an object)"},
      {R"("/a":{"post":{"requestBody":{"content":["application/json"]}}})",
       R"(POST /a: the request body is left out of the map: "content" is not an object)"},
      {R"("/a":{"post":{"requestBody":{"content":{"application/json":"x"}}}})",
       "POST /a: request body application/json is left out of the map: it is not an object"},
      {R"("/a":{"get":{"responses":{"200":"ok"}}})",
       "GET /a: response 200 is left out of the map: it is not an object"},
      {R"("/a":{"get":{"responses":{"200":{"content":[]}}}})",
       R"(GET /a: the content of response 200 is left out of the map: "content" is not an object)"},
      {R"("/a":{"get":{"responses":{"200":{"content":{"text/plain":5}}}}})",
       "GET /a: response 200 text/plain is left out of the map: it is not an object"},
      {R"("a":{"get":{}})", R"(a: no request reaches its operations: it does not begin with "/")"},
      {R"("/a":{"get":{"parameters":[{"name":"v","in":"query","schema":{}},{"name":"v","in":"query","schema":{}}]}})",
       R"(GET /a: parameter "v" in query is left out of the map: a later parameter of the same list has the )"
       "same name and location"},
      {R"("/a":{"parameters":[{"$ref":"#/x-v"},{"name":"v","in":"query","schema":{}}],"get":{}})",
       R"(/a: parameter "v" in query is left out of the map: a later parameter of the same list has the same )"
       "name and location"},
  };
  // Wraps the fragment into a description. The x-v member is the target of the one "$ref" among
  // the cases; the others do not use it, and it causes no issue by itself.
  for (auto [paths, text] : cases)
    EXPECT_EQ(texts(build(std::string(R"({"openapi":"3.0.3","x-v":{"name":"v","in":"query","schema":{}},"paths":{)") + paths +
                          "}}")),
              std::vector<std::string>{text})
        << paths;
  // Said of none: nulls, the same name in another location, and an
  // operation's parameter in place of its path item's.
  for (const char* paths : {R"("/a":{"post":{"requestBody":null,"responses":{"200":null}}})",
                            R"("/a":{"post":{"requestBody":{"content":{"text/plain":null}}}})",
                            R"("/a":{"get":{"parameters":[{"name":"v","in":"query","schema":{}},{"name":"v","in":"header","schema":{}}]}})",
                            R"("/a":{"parameters":[{"name":"v","in":"query","schema":{}}],"get":{"parameters":[{"name":"v","in":"query","schema":{}}]}})"})
    EXPECT_TRUE(texts(build(std::string(R"({"openapi":"3.0.3","paths":{)") + paths + "}}")).empty()) << paths;
}

// The builders place each issue where they found it.
TEST(BuildIssueText, PlacesFromTheBuild) {
  // Puts many faults into one path item to show that a fault costs only its own part and the build
  // goes on to the next. The schemas fail in three ways: a reference to another document, a
  // compile error behind a reference, and a compile error written inline. "a/b" and "A/B" differ
  // only in case and count as one media type. The lower case x in "2x1" makes the key invalid,
  // which also costs the valid 201 beside it.
  OperationsMap openapi = build(R"({"openapi":"3.1.0",
    "components":{"schemas":{"Loose":{"type":"integer","exclusiveMinimum":true}}},
    "paths":{"/a":{
      "get":{"parameters":[{"in":"query"},{"$ref":"#/missing"},{"name":"x","in":"query","style":"matrix","schema":{}}],
             "requestBody":{"content":{"application/json":{"schema":{"$ref":"pet.json"}},
                                       "text/plain":{"schema":{"$ref":"#/components/schemas/Loose"}}}},
             "responses":{"200":{"content":{"a/b":{"schema":{}},"A/B":{"schema":{}},"b":{"schema":{}}}},
                          "default":{"content":{"application/json":{"schema":{"exclusiveMinimum":true}}}}}},
      "put":{"requestBody":{"$ref":"#/components/requestBodies/Gone"},"responses":[]},
      "post":{"responses":{"201":{},"2x1":{}}}}}})");
  // The methods come out as GET, POST, PUT although the text writes put before post, so the order
  // of the issues is not the order of writing. Within an operation, parameters come first, then
  // the request body, then the responses. A compile error behind a "$ref" is located at the
  // target, "/components/schemas/Loose/exclusiveMinimum", while the one written inline is located
  // from its own schema, "/exclusiveMinimum".
  EXPECT_EQ(texts(openapi),
            (std::vector<std::string>{
                R"(GET /a: a parameter in query is left out of the map: "name" is missing)",
                R"(GET /a: a parameter is left out of the map: $ref pointer "#/missing" names nothing in the )"
                "description",
                R"(GET /a: parameter "x" in query is left out of the map: "style" cannot be "matrix")",
                R"(GET /a: request body application/json is left out of the map: $ref "pet.json" names another )"
                "document; schema references are followed only inside the description",
                R"(GET /a: request body text/plain is left out of the map: its schema cannot be compiled at )"
                R"("/components/schemas/Loose/exclusiveMinimum": true is not of type "number")",
                R"(GET /a: response 200 a/b is left out of the map: an earlier key of "content" gives the same )"
                "media type, a/b",
                R"(GET /a: response 200 b is left out of the map: "b" is no media type)",
                R"(GET /a: response default application/json is left out of the map: its schema cannot be )"
                R"(compiled at "/exclusiveMinimum": true is not of type "number")",
                R"(POST /a: response 2x1 leaves every response out of the map: a status key holds digits and "X" )"
                R"(only, not "x")",
                R"(PUT /a: the request body is left out of the map: $ref pointer "#/components/requestBodies/Gone" )"
                "names nothing in the description",
                R"(PUT /a: every response is left out of the map: "responses" is not an object)",
            }));

  // In Swagger 2.0 the body is a parameter and types stand directly on the others. So the failed
  // schema reference is placed at parameter "pet" in body and not at a request body, and
  // "collectionFormat" is the keyword at fault where OpenAPI 3 would have "style".
  OperationsMap swagger = build(R"({"swagger":"2.0","paths":{"/a":{"post":{"parameters":[
    {"name":"pet","in":"body","schema":{"$ref":"https://ex.test/pet.json"}},
    {"name":"ids","in":"query","type":"array","collectionFormat":"bogus"}]}}}})");
  EXPECT_EQ(texts(swagger),
            (std::vector<std::string>{
                R"(POST /a: parameter "pet" in body is left out of the map: $ref "https://ex.test/pet.json" names )"
                "another document; schema references are followed only inside the description",
                R"(POST /a: parameter "ids" in query is left out of the map: "collectionFormat" cannot be "bogus")",
            }));
}

// Whatever a path item declares that the map cannot take is placed at the
// path item (the template as written, without the base path) or at its
// operation; what declares nothing, or still routes, says nothing.
TEST(BuildIssueText, PathItemPlacesFromTheBuild) {
  // Pairs of entries show where the line runs. "/p/{name}" clashes with "/p/{id}" because
  // parameter names do not affect matching, but "/p/{other}" is silent, since it has no operation
  // to lose; "/open/{x" and "/open/{y" differ in the same way. A trailing slash does not make
  // "/q/" a route of its own. "/two/{a}{b}" still routes. Keys that begin with "x-" are
  // extensions, so even the broken "$ref" in "x-group" is not reported. In "/members" only
  // "connect" and the bad "get" are reported.
  OperationsMap map = build(R"({"openapi":"3.0.3",
    "x-ops":{"get":{},"chained":{"$ref":"#/x-ops"}},
    "paths":{
      "/gone":{"$ref":"#/x-ops/missing","get":{}},
      "/chained":{"$ref":"#/x-ops/chained"},
      "/text":{"$ref":"#/openapi"},
      "/remote":{"$ref":"https://ex.test/paths.json#/pets"},
      "/string":"pets",
      "/null":null,
      "/members":{"get":"list","connect":{},"x-tunnel":{},"summary":"s","servers":[]},
      "/flat":{"parameters":{"name":"id","in":"query","schema":{}},
               "put":{"parameters":{"name":"q","in":"query","schema":{}}},"post":{"parameters":null}},
      "/p/{id}":{"get":{}},
      "/p/{name}":{"post":{}},
      "/p/{other}":{},
      "/q":{"get":{}},
      "/q/":{"post":{}},
      "/open/{x":{"get":{}},
      "/open/{y":{},
      "/two/{a}{b}":{"get":{}},
      "x-note":"not a path",
      "x-group":{"get":"x","members":{},"$ref":"#/x-ops/missing"}}})",
                            "/v1");
  // Issues found in the path items come first, sorted by template and not as written: "/chained"
  // precedes "/gone". Those about routing follow in a group of their own, clashes before the
  // unclosed brace, which is why "/open/{x" stands after "/q/". In "/flat" the object given in
  // place of a list still supplies the name and location for the text, and the null of its post
  // operation counts as absent.
  EXPECT_EQ(texts(map),
            (std::vector<std::string>{
                R"(/chained: the path item's "$ref" is left out of the map: its $ref leads to another $ref, )"
                R"("#/x-ops", which is not followed)",
                R"(/flat: parameter "id" in query is left out of the map: "parameters" is not an array)",
                R"(PUT /flat: parameter "q" in query is left out of the map: "parameters" is not an array)",
                R"(/gone: the path item's "$ref" is left out of the map: $ref pointer "#/x-ops/missing" names )"
                "nothing in the description",
                R"(/members: the path item's "connect" is left out of the map: it is no method the map counts )"
                "(GET, PUT, POST, DELETE, OPTIONS, HEAD, PATCH, TRACE, QUERY)",
                "GET /members: the operation is left out of the map: it is not an object",
                R"(/remote: the path item's "$ref" is left out of the map: $ref "https://ex.test/paths.json#/pets" )"
                "names a document on the network; references are followed only inside the description and into "
                "files beside it",
                "/string: the path item is left out of the map: it is not an object",
                R"(/text: the path item's "$ref" is left out of the map: its $ref leads to no object)",
                R"(/p/{name}: no request reaches its operations: "/p/{id}" matches the same requests and comes first)",
                R"(/q/: no request reaches its operations: "/q" matches the same requests and comes first)",
                R"(/open/{x: no request reaches its operations: a "{" in it is not closed within its segment)",
            }));
  // A failed "$ref" does not cost a path item the operations written beside it: "/gone" keeps its
  // own get. The lookup needs the base path "/v1" in front, unlike the templates in the issues
  // above.
  EXPECT_NE(testing::find_operation(map, "/v1/gone", HttpMethod::Get), nullptr);
}

}  // namespace
}  // namespace varnitel

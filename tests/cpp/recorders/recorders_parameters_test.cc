// Parameter recording: the values each location and style yields from a
// request, and the hit counts of recording them.

#include <gtest/gtest.h>

#include "openapi/parameters/query.h"
#include "openapi/recorders/recording.h"
#include "openapi/routing/url.h"
#include "recorders_test_util.h"

namespace varnitel {
namespace {

using testing::build;
using testing::HeaderList;

// The operation declares parameters that differ in location, style and type. Some names repeat
// across locations: "b" and "c" are each both a path and a cookie parameter, so a lookup needs the
// location too. The cookies "b" and "B" differ only in case, which lets the tests prove that
// cookie names match exactly.
constexpr const char* kOpenApi = R"({
  "openapi": "3.1.0", "info": {"title": "t", "version": "1"},
  "paths": {"/p/{a}/{b}/{c}": {"get": {"parameters": [
    {"name": "a", "in": "path", "required": true, "schema": {"type": "integer"}},
    {"name": "b", "in": "path", "required": true, "style": "label", "schema": {"type": "integer"}},
    {"name": "c", "in": "path", "required": true, "style": "matrix", "schema": {"type": "array", "items": {"type": "integer"}}},
    {"name": "q", "in": "query", "explode": false, "schema": {"type": "integer"}},
    {"name": "arr", "in": "query", "schema": {"type": "array", "items": {"type": "integer"}}},
    {"name": "obj", "in": "query", "schema": {"type": "object", "properties": {"R": {"type": "integer"}, "G": {"type": "integer"}}}},
    {"name": "filter", "in": "query", "schema": {"type": "object"}},
    {"name": "deep", "in": "query", "style": "deepObject", "schema": {"type": "object", "properties": {"x": {"type": "integer"}}}},
    {"name": "X-Nullable", "in": "header", "schema": {"type": ["string", "null"]}},
    {"name": "b", "in": "cookie", "schema": {"type": "string"}},
    {"name": "c", "in": "cookie", "schema": {"type": "string"}},
    {"name": "B", "in": "cookie", "schema": {"type": "string"}}
  ], "responses": {"200": {"description": "ok"}}}}}
})";

// Here types sit directly on the parameter, without a "schema". "multi" and "tags" set
// collectionFormat "multi", so each occurrence of the key is an item. "csv" sets none and gets the
// Swagger 2.0 default, a single value split at commas.
constexpr const char* kSwagger = R"({
  "swagger": "2.0", "info": {"title": "t", "version": "1"},
  "paths": {"/s/{id}": {"post": {"parameters": [
    {"name": "id", "in": "path", "required": true, "type": "integer"},
    {"name": "multi", "in": "query", "type": "array", "collectionFormat": "multi", "items": {"type": "string"}},
    {"name": "csv", "in": "query", "type": "array", "items": {"type": "string"}},
    {"name": "X-Count", "in": "header", "type": "integer"},
    {"name": "upload", "in": "formData", "type": "file"},
    {"name": "field", "in": "formData", "type": "string"},
    {"name": "tags", "in": "formData", "type": "array", "collectionFormat": "multi", "items": {"type": "string"}}
  ], "consumes": ["multipart/form-data"], "responses": {"200": {"description": "ok"}}}}}
})";

struct Fixture {
  OperationsMap map;
  // Points into the map above, so it is usable only while that map lives.
  Operation* operation = nullptr;
};

// The map is placed in the fixture before the lookup, so the operation found belongs to the
// fixture's own map.
Fixture fixture(const char* document, std::string_view text, HttpMethod method) {
  Fixture f{build(document)};
  f.operation = testing::find_operation_mut(f.map, text, method);
  // An EXPECT, because gtest's ASSERT macros need a function returning void. After a failed lookup
  // the fixture is still returned, with a null operation that callers would dereference.
  EXPECT_NE(f.operation, nullptr) << testing::dump_issues(f.map).size();
  return f;
}

// Both location and exact name must match, and the first match wins. The result points into the
// operation's parameter list, so it must not be kept across a change to that list. Null means no
// such parameter.
const Parameter* find_parameter(const Operation& operation, ParameterLocation location, std::string_view name) {
  for (const Parameter& parameter : operation.parameters)
    if (parameter.location == location && parameter.name() == name) return &parameter;
  return nullptr;
}

// The values of one parameter for a request, joined by " | "; "none" when
// the request does not carry it.
std::string values_of(const Fixture& f, HttpMethod method, std::string_view url, ParameterLocation location,
                      std::string_view name, std::optional<std::string> body = std::nullopt, HeaderList headers = {}) {
  RecordedRequest req = testing::request(method, url, std::move(body), headers);
  // Declared outside the routing call, so a path that refers to this buffer stays valid while the
  // route is looked up.
  std::string storage;
  auto routed = route_request(f.map, routing_path(f.map, req.url, storage));
  // A URL without a route leaves the path values empty but does not stop the lookup, since query,
  // header, cookie and form values do not depend on routing.
  RouteParams params = routed ? routed->params : RouteParams{};
  RequestValues query = new_request_values();
  // Collects what the operation's parameters read from the request. The value functions below take
  // the result as input, so this has to run before them.
  read_request_values(query, *f.operation, request_reads(*f.operation), req);
  const Parameter* parameter = find_parameter(*f.operation, location, name);
  // A text distinct from "none", so that a misspelt name cannot satisfy a test that expects an
  // absent value.
  if (parameter == nullptr) return "no such parameter";
  // The null last argument means no name map: path values are looked up under the parameter's own
  // name.
  auto values = parameter->shape == ParameterShape::OpenApi
                    ? openapi_parameter_values(params, req, query, *parameter->typed(), location, nullptr)
                    : swagger_parameter_values(params, req, query, *parameter->typed(), location, nullptr);
  if (!values) return "none";
  std::string out;
  // One parameter can yield several candidate values for a single request. A nullable string sent
  // as NULL gives null and "NULL", printed as null | "NULL".
  for (const Json& value : *values) out += (out.empty() ? "" : " | ") + testing::dump(value);
  return out;
}

TEST(OpenApiParameters, Values) {
  Fixture f = fixture(kOpenApi, "/p/{a}/{b}/{c}", HttpMethod::Get);
  const auto P = ParameterLocation::Path, Q = ParameterLocation::Query, H = ParameterLocation::Header,
             C = ParameterLocation::Cookie;
  auto get = [&](std::string_view url, ParameterLocation location, std::string_view name, HeaderList headers = {}) {
    return values_of(f, HttpMethod::Get, url, location, name, std::nullopt, headers);
  };
  // The second segment is label style, where "." precedes the value. The third is matrix style,
  // where ";c=" precedes the list.
  const std::string base = "http://h/p/5/.6/;c=3,4";
  // Path values, percent-decoded, prefixes removed.
  EXPECT_EQ(get(base, P, "a"), "5");
  EXPECT_EQ(get(base, P, "b"), "6");
  // The list is split at the comma, but its items stay strings although the schema wants integers.
  // The query arrays below do convert theirs.
  EXPECT_EQ(get(base, P, "c"), R"(["3","4"])");
  // "%41" decodes to "A", while "%zz" is not a hex escape and stays as written. The result is no
  // integer, so it is yielded as a string rather than dropped.
  EXPECT_EQ(get("http://h/p/%41%zz/.6/;c=3", P, "a"), R"("A%zz")");
  // "%FF" decodes to a byte that can never occur in UTF-8, so the parameter has no value at all.
  EXPECT_EQ(get("http://h/p/%FF/.6/;c=3", P, "a"), "none");
  // A "+" stands for itself in a path. Only the form body further down turns it into a space.
  EXPECT_EQ(get("http://h/p/a+b/.6/;c=3", P, "a"), R"("a+b")");
  // Query: the first value of a plain parameter.
  EXPECT_EQ(get(base + "?q=1&q=2", Q, "q"), "1");
  EXPECT_EQ(get(base, Q, "q"), "none");
  // Exploded arrays: every value of the key, or dotted keys.
  EXPECT_EQ(get(base + "?arr=1&arr=x", Q, "arr"), R"([1,"x"])");
  // The number after the dot decides the position, not the order in the URL: arr.1=2 comes first
  // but ends up second.
  EXPECT_EQ(get(base + "?arr.1=2&arr.0=1", Q, "arr"), "[1,2]");
  // Query parameters explode by default, so a comma is part of the value and this is one item, not
  // two.
  EXPECT_EQ(get(base + "?arr=1,2", Q, "arr"), R"(["1,2"])");
  // Exploded objects: property keys first, dotted keys when none is there.
  EXPECT_EQ(get(base + "?R=100&R=5&B=1", Q, "obj"), R"({"R":100})");
  // Dotted keys carry the parameter's name, so the undeclared property Z is accepted here, unlike
  // B above.
  EXPECT_EQ(get(base + "?obj.R=1&obj.Z=2", Q, "obj"), R"({"R":1,"Z":2})");
  EXPECT_EQ(get(base + "?B=1", Q, "obj"), "none");
  // The properties have no schema, so any type is admitted and "1" reads as true. Only the segment
  // after the first dot names the property: filter.b.c sets "b", and the "c" is dropped.
  EXPECT_EQ(get(base + "?filter.a=1&filter.b.c=x", Q, "filter"), R"({"a":true,"b":"x"})");
  // deepObject: one value stays single, several become an array.
  EXPECT_EQ(get(base + "?deep[x]=1&deep[x]=2&deep[y]=z", Q, "deep"), R"({"x":[1,2],"y":"z"})");
  EXPECT_EQ(get(base + "?deep[x]=1", Q, "deep"), R"({"x":1})");
  EXPECT_EQ(get(base + "?deep=1", Q, "deep"), "none");
  // Header candidates, one per admitted type.
  EXPECT_EQ(get(base, H, "X-Nullable", {{"x-nullable", "NULL"}}), R"(null | "NULL")");
  EXPECT_EQ(get(base, H, "X-Nullable"), "none");
  // Cookies: trimmed pairs, exact names, the first match.
  HeaderList cookie = {{"Cookie", "a=1; b  = 2 ;c; b=3"}};
  EXPECT_EQ(get(base, C, "b", cookie), R"("2")");
  EXPECT_EQ(get(base, C, "c", cookie), "none");
  EXPECT_EQ(get(base, C, "B", cookie), "none");
  // Only the first pair of each name a parameter reads is kept: a header of
  // many pairs is not copied whole.
  RequestValues values = new_request_values();
  read_cookies(values, *f.operation, testing::request(HttpMethod::Get, base, std::nullopt, cookie));
  ASSERT_NE(values.cookies.find("b"), nullptr);
  EXPECT_EQ(values.cookies.find("b")->size(), 1u);
  // "a" is declared as a path parameter only, so the cookie of that name is not kept.
  EXPECT_EQ(values.cookies.find("a"), nullptr);
}

TEST(OpenApiParameters, HitsCountCarriedParametersOnce) {
  RecorderState state = new_recorder_state(build(kOpenApi), false, std::nullopt, std::nullopt, Json());
  record_interaction(state, testing::interaction(testing::request(HttpMethod::Get, "http://h/p/5/.6/;c=3?arr=1&arr=2",
                                                                  std::nullopt, {{"X-Nullable", "NULL"}}),
                                                 std::nullopt, 4.0));
  // Here "%FF" leaves path parameter "a" without a value. The request still counts for "b", which
  // is why the two hit counts checked below differ.
  record_interaction(state, testing::interaction(testing::request(HttpMethod::Get, "http://h/p/%FF/.6/;c=3")));
  const Operation* operation = testing::find_operation(state.operations, "/p/{a}/{b}/{c}", HttpMethod::Get);
  auto hits = [&](ParameterLocation location, std::string_view name) {
    return find_parameter(*operation, location, name)->typed()->hits;
  };
  EXPECT_EQ(hits(ParameterLocation::Path, "a"), 1u);
  EXPECT_EQ(hits(ParameterLocation::Path, "b"), 2u);
  // The two pairs form one array value, hence one hit.
  EXPECT_EQ(hits(ParameterLocation::Query, "arr"), 1u);
  EXPECT_EQ(hits(ParameterLocation::Query, "q"), 0u);
  EXPECT_EQ(hits(ParameterLocation::Header, "X-Nullable"), 1u);  // two values, one hit
  // The path parameter "b" has two hits, yet the cookie of the same name stays at zero: counts
  // belong to the location as well as the name.
  EXPECT_EQ(hits(ParameterLocation::Cookie, "b"), 0u);
}

TEST(OpenApiParameters, NameMapReadsTheRoutersParameter) {
  Fixture f = fixture(kOpenApi, "/p/{a}/{b}/{c}", HttpMethod::Get);
  // The router knows the value as "petId", while the parameter is called "a". The map below leads
  // from the parameter's name to the router's, so "a" finds "9" and yields the integer 9.
  RouteParams params{RouteParams::Kind::Router, {{"petId", "9"}}};
  ParameterNameMap names{{"a", "petId"}};
  // This URL holds no path value, so the 9 can come only from the router's parameters.
  RecordedRequest req = testing::request(HttpMethod::Get, "http://h/");
  RequestValues query = new_request_values();
  const Parameter* a = find_parameter(*f.operation, ParameterLocation::Path, "a");
  auto values = openapi_parameter_values(params, req, query, *a->typed(), ParameterLocation::Path, &names);
  ASSERT_TRUE(values);
  EXPECT_EQ(testing::dump(values->front()), "9");
  // Without the map the lookup uses "a" itself, which the router's parameters do not contain.
  EXPECT_FALSE(openapi_parameter_values(params, req, query, *a->typed(), ParameterLocation::Path, nullptr));
}

TEST(SwaggerParameters, Values) {
  Fixture f = fixture(kSwagger, "/s/{id}", HttpMethod::Post);
  const auto Q = ParameterLocation::Query, F = ParameterLocation::FormData;
  auto post = [&](std::string_view url, ParameterLocation location, std::string_view name,
                  std::optional<std::string> body = std::nullopt, HeaderList headers = {}) {
    return values_of(f, HttpMethod::Post, url, location, name, std::move(body), headers);
  };
  EXPECT_EQ(post("http://h/s/3", ParameterLocation::Path, "id"), "3");
  EXPECT_EQ(post("http://h/s/3?multi=a&multi=b&multi=c", Q, "multi"), R"(["a","b","c"])");
  // In "multi" format the comma is ordinary text, so one occurrence gives one item.
  EXPECT_EQ(post("http://h/s/3?multi=a,b", Q, "multi"), R"(["a,b"])");
  EXPECT_EQ(post("http://h/s/3?multi.0=a", Q, "multi"), "none");  // no dotted keys here
  // Only the first occurrence is read and then split. The later csv=c is ignored, where "multi"
  // would have added it.
  EXPECT_EQ(post("http://h/s/3?csv=a,b&csv=c", Q, "csv"), R"(["a","b"])");
  EXPECT_EQ(post("http://h/s/3", ParameterLocation::Header, "X-Count", std::nullopt, {{"X-Count", "7"}}), "7");

  const HeaderList multipart = {{"Content-Type", "multipart/form-data; boundary=XY"}};
  // The "tags" and "field" parts alternate, so repeated values have to be gathered across other
  // parts. The closing delimiter is left off on purpose; tests that need the last part append it.
  const std::string parts =
      "--XY\r\nContent-Disposition: form-data; name=\"tags\"\r\n\r\nred\r\n"
      "--XY\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\nfirst\r\n"
      "--XY\r\nContent-Disposition: form-data; name=\"tags\"\r\n\r\nblue\r\n"
      "--XY\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\nsecond\r\n"
      "--XY\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"f.bin\"\r\n\r\nBYTES";
  EXPECT_EQ(post("http://h/s/3", F, "field", parts, multipart), R"("first")");
  EXPECT_EQ(post("http://h/s/3", F, "tags", parts, multipart), R"(["red","blue"])");
  EXPECT_EQ(post("http://h/s/3", F, "upload", parts, multipart), "none");  // the last part is not closed
  // "file" admits every type, so the Swagger reading splits like csv.
  EXPECT_EQ(post("http://h/s/3", F, "upload", parts + "\r\n--XY--", multipart), R"(["BYTES"])");

  const HeaderList form = {{"Content-Type", "application/x-www-form-urlencoded"}};
  EXPECT_EQ(post("http://h/s/3", F, "field", "field=a+b&field=c", form), R"("a b")");
  EXPECT_EQ(post("http://h/s/3", F, "tags", "tags=x&other=1&tags=y%21", form), R"(["x","y!"])");
  // The JSON holds a "field" key, but only form media types are read for form parameters.
  EXPECT_EQ(post("http://h/s/3", F, "field", "{\"field\": 1}", {{"Content-Type", "application/json"}}), "none");
  // The body would be a valid form. It is the Content-Type, which does not parse as a media type,
  // that stops it from being read.
  EXPECT_EQ(post("http://h/s/3", F, "field", "field=a", {{"Content-Type", "no media type"}}), "none");
  EXPECT_EQ(post("http://h/s/3", F, "field", std::nullopt, form), "none");

  // Only the fields a parameter names are kept: an upload nothing describes is not copied.
  for (const auto& [body, headers] : {std::pair{parts + "\r\n--XY\r\nContent-Disposition: form-data; name=\"blob\"\r\n\r\n"
                                                   "BYTES\r\n--XY--",
                                               multipart},
                                     std::pair{std::string("field=a&blob=BYTES"), form}}) {
    // Fresh values for each body, so a field found in the multipart body cannot make the
    // urlencoded check pass.
    RequestValues values = new_request_values();
    read_form_fields(values, *f.operation, testing::request(HttpMethod::Post, "http://h/s/3", body, headers));
    EXPECT_NE(values.form.find("field"), nullptr);
    EXPECT_EQ(values.form.find("blob"), nullptr);
  }
  // Of a field read once, the first value alone; of a "multi" array's, all.
  RequestValues values = new_request_values();
  // "tags" has to keep both values because each is an array item; "field" uses only its first, so
  // b is not stored.
  read_form_fields(values, *f.operation,
                   testing::request(HttpMethod::Post, "http://h/s/3", "field=a&tags=x&field=b&tags=y", form));
  ASSERT_NE(values.form.find("field"), nullptr);
  EXPECT_EQ(values.form.find("field")->size(), 1u);
  EXPECT_EQ(values.form.find("tags")->size(), 2u);
}

TEST(SwaggerParameters, FileFieldCountsItsTypeAndCompletesTheMap) {
  RecorderState state = new_recorder_state(build(kSwagger), false, std::nullopt, std::nullopt, Json());
  const std::string body =
      "--XY\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"f\"\r\n\r\nBYTES\r\n--XY--";
  auto upload = [&](double timestamp) {
    record_interaction(state, testing::interaction(testing::request(HttpMethod::Post, "http://h/s/1", body,
                                                                    {{"Content-Type", "multipart/form-data; boundary=XY"}}),
                                                   std::nullopt, timestamp));
  };
  upload(7.0);
  upload(8.0);
  Operation* operation = testing::find_operation_mut(state.operations, "/s/{id}", HttpMethod::Post);
  TypedParameter& file = *const_cast<Parameter*>(find_parameter(*operation, ParameterLocation::FormData, "upload"))->typed();
  EXPECT_EQ(file.hits, 2u);
  const KeywordEntry* type = file.keywords.find("/type");
  ASSERT_NE(type, nullptr);
  // Unlike first_covered below, which keeps the time of the first upload, this counter rises with
  // both.
  EXPECT_EQ(type->valid, 2u);
  EXPECT_EQ(type->first_covered, 7.0);
  // A valid count alone completes the map. "file" admits every type, so no invalid value is needed
  // to cover it.
  EXPECT_TRUE(file.keywords.fully_covered);
  // Set when the map became complete, at the first upload, and not moved by the one at 8.0.
  EXPECT_EQ(file.fully_covered_at, 7.0);
}

TEST(ArrayFromValues, DoesNotSplit) {
  const Json schema = testing::json(R"({"type": "array", "items": {"type": ["integer", "array"]}})");
  std::vector<std::string> values{"1", "a,b"};
  // The item schema also admits arrays, yet "a,b" stays a single string: the values arrive already
  // separated.
  EXPECT_EQ(testing::dump(array_from_values(values, schema)), R"([1,"a,b"])");
  // Without "items" any type is admitted, and then "1" reads as true instead of 1.
  EXPECT_EQ(testing::dump(array_from_values(values, testing::json("{}"))), R"([true,"a,b"])");
}

}  // namespace
}  // namespace varnitel

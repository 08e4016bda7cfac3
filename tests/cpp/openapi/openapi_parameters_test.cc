/*
 * Feeds raw parameter objects to the parameter builder under a chosen specification version and
 * compares the result, or the error, as one line of text. Two tables cover OpenAPI 3.0 and Swagger
 * 2.0, including which error wins when several apply. The later tests go one level up: how an
 * operation's own parameters are merged into the path-level ones, and how parameters named only in
 * the path template are added after that.
 */
#include <gtest/gtest.h>

#include "json/writer.h"
#include "openapi/document_context.h"
#include "openapi/parameters/parameter_builders.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::dump_issues;
using testing::json;

// X is defined under both "definitions" and "components", so one root serves the references of
// either version.
constexpr const char* kRoot = R"({"definitions":{"X":{"type":"string"}},"components":{"schemas":{"X":{"type":"string"}}}})";

// "query limit style=0 explode=1 schema={...}" for OpenAPI parameters,
// "path id format=4 schema={...}" for Swagger ones, or the error.
std::string try_build(SpecVersion version, const char* parameter) {
  Json root = json(kRoot);
  DocumentContext context = new_document_context(root, version, std::nullopt);
  auto built = build_parameter(context, json(parameter));
  if (!built) return dump(built.error());
  std::string out(location_text(built->location));
  out += " ";
  out += built->name();
  // typed() gives null for a body parameter, which has a media type in place of a style or
  // collection format.
  if (const TypedParameter* typed = built->typed()) {
    // The shape decides which fields are printed: style and explode for OpenAPI, the collection
    // format for Swagger.
    if (built->shape == ParameterShape::OpenApi) {
      // Enums are printed as numbers, so reordering the enumerators changes the expected strings.
      // A "simple" header and a "form" cookie both print style=0; only explode tells them apart in
      // the output.
      out += " style=" + std::to_string(static_cast<int>(typed->style));
      out += " explode=" + std::to_string(typed->explode);
    } else {
      out += " format=" + std::to_string(static_cast<int>(typed->collection_format));
    }
  } else {
    out += " media=" + built->body()->media_type;
  }
  out += " schema=" + to_json(built->schema());
  return out;
}

// Without "explode", path and header give 0, query and cookie 1. A "style" that is not a string is
// ignored and the default applies, but an unknown or misplaced style string is an error, and so is
// an "explode" that is not a boolean.
TEST(BuildParameter, OpenApi) {
  // The checks run in the order name, in, schema, reference, style, explode. For example, a path
  // parameter with style "bad", explode "x" and no schema reports only the missing schema; with a
  // schema and style deepObject it reports the style, not the explode. In the $ref case the
  // referenced component is copied into the schema, and the unused "definitions" is not.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"id","in":"path","schema":{"type":"integer"}})", R"(path id style=0 explode=0 schema={"type":"integer"})"},
      {R"({"name":"q","in":"query","schema":{}})", "query q style=0 explode=1 schema={}"},
      {R"({"name":"c","in":"cookie","schema":{}})", "cookie c style=0 explode=1 schema={}"},
      {R"({"name":"h","in":"header","style":"simple","schema":{}})", "header h style=0 explode=0 schema={}"},
      {R"({"name":"c","in":"cookie","style":"form","schema":{}})", "cookie c style=0 explode=1 schema={}"},
      {R"({"name":"h","in":"header","style":5,"schema":{}})", "header h style=0 explode=0 schema={}"},
      {R"({"name":"id","in":"path","style":"label","explode":true,"schema":{}})", "path id style=1 explode=1 schema={}"},
      {R"({"name":"id","in":"path","style":5,"schema":{}})", "path id style=0 explode=0 schema={}"},
      {R"({"name":"q","in":"query","style":"deepObject","explode":false,"schema":{}})",
       "query q style=3 explode=0 schema={}"},
      {R"({"name":"q","in":"query","required":true,"schema":{}})", "query q style=0 explode=1 schema={}"},
      {R"({"name":"q","in":"query","schema":{"$ref":"#/components/schemas/X"}})",
       R"(query q style=0 explode=1 schema={"$ref":"#/components/schemas/X","components":{"schemas":{"X":{"type":"string"}}}})"},
      // Failures, each the first in check order.
      {"5", "MissingKeyword name"},
      {"{}", "MissingKeyword name"},
      {R"({"in":"query"})", "MissingKeyword name"},
      {R"({"name":1,"in":2})", "WrongType name 16"},
      {R"({"name":"a"})", "MissingKeyword in"},
      {R"({"name":"a","in":2})", "WrongType in 16"},
      {R"({"name":"a","in":"body","schema":{}})", "InvalidKeyword in body"},
      {R"({"name":"a","in":"formData","schema":{}})", "InvalidKeyword in formData"},
      {R"({"name":"a","in":"Path","schema":{}})", "InvalidKeyword in Path"},
      {R"({"name":"a","in":"nowhere"})", "InvalidKeyword in nowhere"},
      {R"({"name":"a","in":"query","content":{"application/json":{"schema":{}}}})", "MissingKeyword schema"},
      {R"({"name":"a","in":"path","style":"bad","explode":"x"})", "MissingKeyword schema"},
      {R"({"name":"a","in":"path","style":"bad","schema":{"$ref":"#/missing"}})", "Hydration 1 #/missing"},
      {R"({"name":"a","in":"path","style":"deepObject","explode":"x","schema":{}})", "InvalidKeyword style deepObject"},
      {R"({"name":"a","in":"query","style":"simple","schema":{}})", "InvalidKeyword style simple"},
      // A header is "simple" and a cookie "form", as the map decodes them.
      {R"({"name":"h","in":"header","style":"form","schema":{}})", "InvalidKeyword style form"},
      {R"({"name":"h","in":"header","style":"nonsense","schema":{}})", "InvalidKeyword style nonsense"},
      {R"({"name":"c","in":"cookie","style":"simple","schema":{}})", "InvalidKeyword style simple"},
      {R"({"name":"c","in":"cookie","style":"deepObject","explode":"x","schema":{}})", "InvalidKeyword style deepObject"},
      {R"({"name":"a","in":"query","explode":"true","schema":{}})", "WrongType explode 2"},
  };
  // The parameter text is streamed into the message, since the rows have no other label.
  for (auto [parameter, expected] : cases)
    EXPECT_EQ(try_build(SpecVersion::OpenApi30, parameter), expected) << parameter;
}

// A Swagger parameter carries its schema keywords directly, so the builder picks them out:
// "minimum" and "type" are kept, while "name", "in", "description" and "required" are not. "multi"
// is accepted in query and form data but refused in a path. A collectionFormat that is not a
// string falls back to 0, the same value csv gives, whereas an unknown string is an error. The
// last row shows that a broken reference is reported before a bad collectionFormat.
TEST(BuildParameter, Swagger) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":"id","in":"path","type":"integer","minimum":1,"description":"d","required":true})",
       R"(path id format=0 schema={"minimum":1,"type":"integer"})"},
      {R"({"name":"ids","in":"query","type":"array","items":{"type":"string"},"collectionFormat":"multi"})",
       R"(query ids format=4 schema={"items":{"type":"string"},"type":"array"})"},
      {R"({"name":"ids","in":"path","type":"array","collectionFormat":"multi"})", "InvalidKeyword collectionFormat multi"},
      {R"({"name":"h","in":"header","type":"array","collectionFormat":"pipes"})",
       R"(header h format=3 schema={"type":"array"})"},
      {R"({"name":"h","in":"header","collectionFormat":"bogus"})", "InvalidKeyword collectionFormat bogus"},
      {R"({"name":"h","in":"header","collectionFormat":7})", "header h format=0 schema={}"},
      // Form data takes "collectionFormat" into its schema, and "type" last.
      {R"({"name":"f","in":"formData","type":"file","collectionFormat":"csv"})",
       R"(form_data f format=0 schema={"collectionFormat":"csv","type":"file"})"},
      {R"({"name":"f","in":"formData","type":"array","collectionFormat":"multi","x-nullable":true})",
       R"(form_data f format=4 schema={"collectionFormat":"multi","type":"array","x-nullable":true})"},
      // A non-body parameter's "schema" is not read.
      {R"({"name":"q","in":"query","schema":{"type":"object"},"items":{"$ref":"#/definitions/X"}})",
       R"(query q format=0 schema={"definitions":{"X":{"type":"string"}},"items":{"$ref":"#/definitions/X"}})"},
      {R"({"name":"b","in":"body","schema":{"type":"object"}})", R"(body b media=application/json schema={"type":"object"})"},
      {R"({"name":"b","in":"body"})", "MissingKeyword schema"},
      {R"({"name":"c","in":"cookie","type":"string"})", "InvalidKeyword in cookie"},
      {R"({"name":"q","in":"query","items":{"$ref":"#/nowhere"},"collectionFormat":"bad"})", "Hydration 1 #/nowhere"},
  };
  for (auto [parameter, expected] : cases)
    EXPECT_EQ(try_build(SpecVersion::Swagger2, parameter), expected) << parameter;
}

// Name and location together identify a parameter. The operation's query "limit" replaces the
// path-level one in place and stays first, while the header "limit" is a different parameter and
// is appended after "q".
TEST(BuildParameter, UpsertKeepsThePathLevelPosition) {
  OperationsMap map = testing::build(R"({
    "openapi": "3.0.0",
    "paths": {"/items/{id}": {
      "parameters": [{"name": "limit", "in": "query", "schema": {"type": "string"}},
                     {"name": "id", "in": "path", "schema": {"type": "integer"}}],
      "get": {"parameters": [{"name": "q", "in": "header", "schema": {}},
                             {"name": "limit", "in": "query", "schema": {"type": "integer"}},
                             {"name": "limit", "in": "header", "schema": {}}]}
    }}
  })");
  const Operation* op = testing::find_operation(map, "/items/{id}", HttpMethod::Get);
  ASSERT_NE(op, nullptr);
  std::string order;
  for (const Parameter& p : op->parameters) order += std::string(location_text(p.location)) + ":" + std::string(p.name()) + " ";
  EXPECT_EQ(order, "query:limit path:id header:q header:limit ");
  // Position comes from the path level but content from the operation: "integer" has replaced
  // "string".
  EXPECT_EQ(to_json(op->parameters[0].schema()), R"({"type":"integer"})");
}

// Names found between braces in the template are added as string parameters unless a path
// parameter of that name already exists.
TEST(BuildParameter, ImplicitPathParameters) {
  auto implicit = [](SpecVersion version, const char* template_text, std::vector<const char*> declared) {
    Json root = json("{}");
    DocumentContext context = new_document_context(root, version, std::nullopt);
    std::vector<Parameter> parameters;
    for (const char* name : declared) {
      // Declared parameters get an empty schema, so "{}" in the output proves that one was left
      // alone, and {"type":"string"} marks an added one. The name is pasted in unescaped and must
      // not need JSON escaping.
      std::string text = R"({"in":"path","schema":{},"name":")" + std::string(name) + "\"}";
      // The result is dereferenced unchecked, so the text above has to be a valid parameter.
      ParameterUpserts(parameters).upsert(*build_parameter(context, json(text)));
    }
    add_implicit_path_parameters(context, parameters, template_text);
    std::string out;
    for (const Parameter& p : parameters) {
      // "(s)" marks the Swagger shape, which shows that an added parameter follows the version of
      // the context.
      out += std::string(p.name()) + (p.shape == ParameterShape::Swagger ? "(s)" : "") + "=" + to_json(p.schema()) + " ";
    }
    return out;
  };
  EXPECT_EQ(implicit(SpecVersion::OpenApi30, "/users/{id}/posts/{postId}", {"id"}),
            R"(id={} postId={"type":"string"} )");
  // Empty braces add nothing, and a name with no closing brace runs to the end of the template.
  EXPECT_EQ(implicit(SpecVersion::OpenApi31, "/a/{}/{x", {}), R"(x={"type":"string"} )");
  // A name runs from the first opening brace to the next closing one, so "{b{c}" gives "b{c". The
  // repeated {d} is added once.
  EXPECT_EQ(implicit(SpecVersion::OpenApi30, "/a/{b{c}/{d}/{d}", {}), R"(b{c={"type":"string"} d={"type":"string"} )");
  EXPECT_EQ(implicit(SpecVersion::Swagger2, "/a/{id}", {}), R"(id(s)={"type":"string"} )");

  // Implicit parameters come after the declared ones of the operation.
  OperationsMap map = testing::build(R"({"openapi":"3.0.0","paths":{"/a/{x}/{y}":{
    "get":{"parameters":[{"name":"y","in":"path","schema":{}},{"name":"q","in":"query","schema":{}}]}}}})");
  std::string order;
  for (const Parameter& p : testing::find_operation(map, "/a/{x}/{y}", HttpMethod::Get)->parameters)
    order += std::string(p.name()) + " ";
  // x comes before y in the template but last here, because y was already declared and only x had
  // to be added.
  EXPECT_EQ(order, "y q x ");
}

}  // namespace
}  // namespace varnitel

/*
 * Calls the builders for single parameters directly, with a ready schema instead of a document,
 * and inspects the records they return. The main subject is the keyword coverage map: which
 * entries are marked from the start as needing only valid values, depending on location, header
 * name or media type. The other checks cover value hints, form encodings, XML hints and the schema
 * as stored. A builder returns either a record or an error, so the tests check has_value() before
 * they read one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "json/writer.h"
#include "openapi/parameters/parameter_builders.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::json;

// "path:Sat" for every entry that needs only valid values, sorted.
std::string needs_valid(const KeywordCoverageMap& map) {
  std::vector<std::string> paths;
  // Unsupported entries are filtered out by kind before sat() is asked.
  for (const auto& [path, entry] : map)
    if (entry.kind != EntryKind::Unsupported && entry.sat() == Satisfiability::NeedsValid) paths.emplace_back(path);
  std::sort(paths.begin(), paths.end());
  std::string out;
  // The quotes make the root visible: its path is the empty string and prints as ''.
  for (const std::string& path : paths) out += "'" + path + "' ";
  return out;
}

// One schema is tried in several locations. In a query an empty string can still break minLength
// 1, so only /type is marked there, while in a path /minLength and the root are marked as well.
// The Swagger path builder has to agree with the OpenAPI one.
TEST(ParameterRecords, PreMarksByLocation) {
  const char* min_length = R"({"type":"string","minLength":1})";
  auto path = build_path_parameter("id", ParameterStyle::Simple, false, json(min_length), Draft::Draft4);
  ASSERT_TRUE(path.has_value());
  // A routed segment is never empty: the whole map needs only valid values.
  EXPECT_EQ(needs_valid(path->keywords), "'' '/minLength' '/type' ");
  auto query = build_query_parameter("q", ParameterStyle::Form, true, json(min_length), Draft::Draft4);
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(needs_valid(query->keywords), "'/type' ");
  auto swagger_path = build_swagger_path_parameter("id", CollectionFormat::Csv, json(min_length), Draft::Draft4);
  ASSERT_TRUE(swagger_path.has_value());
  EXPECT_EQ(needs_valid(swagger_path->keywords), needs_valid(path->keywords));

  auto array = build_query_parameter("ids", ParameterStyle::Form, true,
                                     json(R"({"type":"array","minItems":1})"), Draft::Draft4);
  ASSERT_TRUE(array.has_value());
  // Looks for a fragment only, so other entries may be marked too, as long as none sorts between
  // these two.
  EXPECT_NE(needs_valid(array->keywords).find("'/minItems' '/type'"), std::string::npos);
}

// The names are written in three different casings, so matching must ignore case. X-Host contains
// a reserved name but is not one, and its /minimum stays Both with the very same schema.
TEST(ParameterRecords, ReservedHeaders) {
  const char* schema = R"({"type":"integer","minimum":1,"enum":[1,2]})";
  for (const char* name : {"Content-Length", "HOST", "transfer-encoding"}) {
    auto header = build_header_parameter(name, false, json(schema), Draft::Draft4);
    ASSERT_TRUE(header.has_value());
    for (const auto& [path, entry] : header->keywords) {
      // These two kinds are outside the rule; every other entry, /minimum and /enum included, must
      // be marked.
      if (entry.kind == EntryKind::Example || entry.kind == EntryKind::Unsupported) continue;
      EXPECT_EQ(entry.sat(), Satisfiability::NeedsValid) << name << " " << path;
    }
  }
  auto ordinary = build_swagger_header_parameter("X-Host", CollectionFormat::Csv, json(schema), Draft::Draft4);
  ASSERT_TRUE(ordinary.has_value());
  EXPECT_EQ(ordinary->keywords.find("/minimum")->sat(), Satisfiability::Both);
}

// "file" is no JSON Schema type, yet this builder accepts it, where the query builder refuses
// "Integer" as a type. With no JSON type to derive from it, the value hints allow any type.
TEST(ParameterRecords, FormDataFile) {
  auto file = build_form_data_parameter("f", CollectionFormat::Csv, json(R"({"type":"file"})"), Draft::Draft4);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(to_json(file->schema), R"({"type":"file"})");
  EXPECT_EQ(needs_valid(file->keywords), "'' '/type' ");
  EXPECT_EQ(file->keywords.find("")->kind, EntryKind::Node);
  EXPECT_EQ(file->value_hints.json_types, kAnyType);

  auto described = build_form_data_parameter("f", CollectionFormat::Csv,
                                             json(R"({"type":"file","description":"d"})"), Draft::Draft4);
  ASSERT_TRUE(described.has_value());
  // Other keywords survive next to "file"; the keys are written in sorted order, so "description"
  // comes first.
  EXPECT_EQ(to_json(described->schema), R"({"description":"d","type":"file"})");
}

// Value hints come from the schema, not only from its "type": the label parameter has just the
// pattern [0-9] and still gets numeric_hint.
TEST(ParameterRecords, ValueHintsAndRefusals) {
  auto integer = build_cookie_parameter("c", true, json(R"({"type":"integer","enum":[1]})"), Draft::Draft4);
  ASSERT_TRUE(integer.has_value());
  EXPECT_EQ(integer->value_hints.json_types, kTypeInteger);
  EXPECT_TRUE(integer->value_hints.numeric_hint);
  EXPECT_TRUE(integer->value_hints.explode);
  EXPECT_EQ(integer->value_hints.style, ParameterStyle::Form);
  EXPECT_TRUE(integer->explode);

  auto label = build_path_parameter("p", ParameterStyle::Label, true, json(R"({"pattern":"[0-9]"})"), Draft::Draft4);
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(label->style, ParameterStyle::Label);
  EXPECT_EQ(label->value_hints.style, ParameterStyle::Form);  // the parameter's own style is separate
  EXPECT_TRUE(label->value_hints.numeric_hint);

  // A type name no JSON type has: the meta-schema check refuses it before
  // the type probe sees it.
  auto bad = build_query_parameter("q", ParameterStyle::Form, true, json(R"({"type":"Integer"})"), Draft::Draft4);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(dump(bad.error()),
            "SchemaCompile \"Integer\" is not valid under any of the schemas listed in the 'anyOf' keyword");
}

// The stored media type and the consumes media type are separate inputs. The first is only kept in
// the record, here as "stored/type", while the second selects the marks; nullopt is treated like a
// structured type such as JSON.
TEST(BodyParameter, PreMarksByConsumesMediaType) {
  const char* binary = R"({"type":"string","format":"binary"})";
  const char* object = R"({"type":"object","properties":{"a":{"type":"string"}}})";
  // ASSERT macros need a function returning void, so this lambda uses EXPECT and returns an empty
  // record on failure.
  auto body = [](const char* schema, std::optional<std::string_view> consumes) {
    auto record = build_body_parameter("b", "stored/type", json(schema), consumes, Draft::Draft4);
    EXPECT_TRUE(record.has_value());
    return record ? std::move(*record) : BodyParameter{};
  };
  BodyParameter structured_binary = body(binary, std::nullopt);
  EXPECT_EQ(structured_binary.media_type, "stored/type");
  EXPECT_EQ(structured_binary.keywords.size(), 3u);  // only the binary marks
  EXPECT_EQ(needs_valid(structured_binary.keywords), "'' '/format' '/type' ");

  BodyParameter multipart_binary = body(binary, "multipart/form-data");
  EXPECT_GE(multipart_binary.keywords.size(), 3u);
  EXPECT_NE(needs_valid(multipart_binary.keywords).find("'' '/format' '/type'"), std::string::npos);

  EXPECT_EQ(body(object, std::nullopt).keywords.find("/properties/a/type")->sat(), Satisfiability::Both);
  BodyParameter form = body(object, "application/x-www-form-urlencoded");
  EXPECT_EQ(form.keywords.find("/type")->sat(), Satisfiability::NeedsValid);
  EXPECT_EQ(form.keywords.find("/properties/a/type")->sat(), Satisfiability::NeedsValid);
  // The form encodings also record the JSON types of each property, taken from its schema.
  EXPECT_EQ(form.encodings.at("a").json_types, kTypeString);
  // The form type is matched exactly: a capital A or an added charset parameter is enough to lose
  // the form marks. The XML and JSON types under text/ count as structured, not as plain text.
  for (const char* structured : {"Application/x-www-form-urlencoded", "application/x-www-form-urlencoded; charset=utf-8",
                                 "text/xml", "text/json", "text/x+json"})
    EXPECT_EQ(body(object, structured).keywords.find("/properties/a/type")->sat(), Satisfiability::Both) << structured;
  for (const char* plain : {"text/plain", "text/csv"})
    EXPECT_EQ(body(R"({"type":"string","maxLength":3})", plain).keywords.find("/type")->sat(),
              Satisfiability::NeedsValid)
        << plain;
}

// The hints are keyed by property, with "" for the root and "id" for the nested one. Both "xml"
// keywords are gone from the stored schema, so the hints must be collected before that removal. No
// consumes media type is needed for them.
TEST(BodyParameter, XmlHintsBeforeTheAnnotationsGo) {
  auto record = build_body_parameter("b", "application/xml",
                                     json(R"({"type":"object","xml":{"name":"pet"},"properties":{"id":{"type":"integer","xml":{"attribute":true}}}})"),
                                     std::nullopt, Draft::Draft4);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->xml_hints.at("").name, "pet");
  EXPECT_TRUE(record->xml_hints.at("id").attribute);
  EXPECT_EQ(to_json(record->schema), R"({"properties":{"id":{"type":"integer"}},"type":"object"})");
}

}  // namespace
}  // namespace varnitel

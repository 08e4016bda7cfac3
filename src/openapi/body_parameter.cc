// Body parameters: a Swagger 2.0 "in": "body" parameter, whose pre-marks
// follow the operation's consumes media type, and one media type of an
// OpenAPI 3 request body, whose pre-marks follow that media type. A form or
// multipart body carries every property as text, and a binary string body
// can only be valid, so those keywords are marked NeedsValid first.
// Tested by tests/cpp/openapi/openapi_body_parameter_test.cc.

#include <utility>  // std::move

#include "lumvex/coverage.h"
#include "openapi/keyword_maps.h"
#include "openapi/media_type.h"
#include "openapi/parameters/form_encoding.h"
#include "openapi/parameters/parameter_builders.h"
#include "openapi/schema_probes.h"

namespace varnitel {
namespace {

constexpr std::string_view kFormMediaType = "application/x-www-form-urlencoded";

enum class BodyClass : std::uint8_t { Structured, Form, Multipart, PlainText };

BodyClass classify(std::optional<std::string_view> consumes) {
  if (!consumes) return BodyClass::Structured;
  if (*consumes == kFormMediaType) return BodyClass::Form;
  if (consumes->starts_with("multipart/")) return BodyClass::Multipart;
  if (is_plain_text_media_type(*consumes)) return BodyClass::PlainText;
  return BodyClass::Structured;
}

}  // namespace

std::expected<BodyParameter, SpecError> build_body_parameter(std::string name, std::string media_type, Json schema,
                                                             std::optional<std::string_view> consumes, Draft draft,
                                                             const CompileShare& share) {
  XmlHints hints = build_xml_hints(schema);
  auto compiled = compile_schema(schema, draft, SchemaSide::Request, share);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  BodyParameter record;
  record.name = std::move(name);
  record.media_type = std::move(media_type);
  record.validator = std::move(*compiled);
  KeywordCoverageMap& map = record.keywords;
  switch (classify(consumes)) {
    case BodyClass::Structured:
      if (!mark_binary_schema(schema, map)) fill_keyword_map(schema, draft, map, share.maps.get());
      break;
    case BodyClass::PlainText:
      relax_string_types(schema, schema, map, "");
      fill_keyword_map(schema, draft, map, share.maps.get());
      break;
    case BodyClass::Multipart:
      mark_binary_schema(schema, map);
      [[fallthrough]];
    case BodyClass::Form:
      relax_form_schema(schema, map);
      mark_container_type_and_min_items(schema, map);
      fill_keyword_map(schema, draft, map, share.maps.get());
      break;
  }
  propagate_needs_valid(map);
  enter_removed_patterns(map, record.validator);
  record.encodings = compute_form_encodings(schema, nullptr);
  record.xml_hints = std::move(hints);
  record.schema = std::move(schema);
  return record;
}

std::expected<BodyParameter, SpecError> build_request_body_parameter(std::string media_type, Json schema,
                                                                     const Json* encoding, Draft draft,
                                                                     SchemaMemberIndex* members,
                                                                     const CompileShare& share) {
  // A request reaches this record only with the record's own essence, and
  // only XML requests are read with hints.
  XmlHints hints;
  if (auto parsed = parse_media_type(media_type)) {
    auto [type, subtype] = media_type_parts(*parsed);
    if (is_xml_media_type(type, subtype)) hints = build_xml_hints(schema);
  }
  auto compiled = compile_schema(schema, draft, SchemaSide::Request, share, members);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  BodyParameter record;
  record.media_type = std::move(media_type);
  record.validator = std::move(*compiled);
  KeywordCoverageMap& map = record.keywords;
  const std::string& type = record.media_type;
  if (is_plain_text_media_type(type)) {
    relax_string_types(schema, schema, map, "");
  } else if (type == kFormMediaType) {
    relax_form_schema(schema, map);
  } else if (type.starts_with("multipart/")) {
    mark_binary_schema(schema, map);
    relax_form_schema(schema, map);
  } else {
    mark_binary_schema(schema, map);
  }
  relax_property_names(schema, map, members);
  fill_keyword_map(schema, draft, map, share.maps.get());
  propagate_needs_valid(map);
  enter_removed_patterns(map, record.validator);
  record.encodings = compute_form_encodings(schema, encoding);
  record.xml_hints = std::move(hints);
  record.schema = std::move(schema);
  return record;
}

}  // namespace varnitel

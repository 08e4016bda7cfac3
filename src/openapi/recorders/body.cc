// Request bodies: decoded by the request's media type into one value (JSON,
// a multipart or form object, XML, or the text itself) and traced against
// the body record's schema. A body that matches the record but cannot be
// decoded is still counted. Tested by tests/cpp/recorders/recorders_body_test.cc.

#include "json/pointer.h"
#include "multipart/multipart.h"
#include "openapi/media_type.h"
#include "openapi/parameters/parse.h"
#include "openapi/parameters/query.h"
#include "openapi/recorders/recording.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

const Json* properties_of(const Json& schema) {
  const Json* properties = schema.is_object() ? schema.find("properties") : nullptr;
  return properties != nullptr && properties->is_object() ? properties : nullptr;
}

// A member's value from its text: the encoding's hints for a property that
// has them, the property schema's own otherwise, and every type for a name
// that is no property.
Json coerce_member(std::string_view name, std::string_view text, const Json* properties,
                   const FormEncodings& encodings) {
  const Json* property = properties != nullptr ? properties->find(name) : nullptr;
  if (property == nullptr) {
    ValueHints any{.numeric_hint = true, .explode = true, .style = ParameterStyle::Form, .json_types = kAnyType};
    return coerce_text(text, any, CoercionProfile::query(true, ParameterStyle::Form), empty_schema());
  }
  auto encoding = encodings.find(name);
  ValueHints hints = encoding != encodings.end() ? encoding->second : schema_value_hints(*property);
  return coerce_text(text, hints, CoercionProfile::query(hints.explode, hints.style), *property);
}

std::string multipart_error_text(MultipartError error) {
  switch (error) {
    case MultipartError::BoundaryNotFound: return "multipart: a part is not closed by its boundary";
    case MultipartError::MissingCrlf: return "multipart: a boundary line does not end in CRLF";
    case MultipartError::HeadersIncomplete: return "multipart: a part's headers do not end";
    case MultipartError::InvalidHeaders: return "multipart: a part's headers are malformed";
    case MultipartError::InvalidDisposition: return "multipart: a Content-Disposition is not UTF-8";
    case MultipartError::MissingDisposition: return "multipart: a part has no Content-Disposition";
  }
  return "multipart: malformed";
}

}  // namespace

std::expected<Json, JsonError> parse_json_bytes(std::string_view body) {
  // The reader takes 128 levels; bodies stop one below, at 127.
  return parse_json(body, kMaxJsonDepth - 1);
}

std::optional<std::string> json_body_fault(std::string_view body) {
  auto checked = check_json(body, kMaxJsonDepth - 1);
  if (!checked) return "JSON: " + checked.error().to_string();
  return std::nullopt;
}

BodyValue json_body_value(std::string_view body) {
  auto value = parse_json_bytes(body);
  if (!value) return std::unexpected("JSON: " + value.error().to_string());
  return std::move(*value);
}

BodyValue xml_body_value(std::string_view body, const XmlHints& hints) {
  auto value = xml_to_json(body, hints);
  if (!value) return std::unexpected("XML: " + xml_error_text(value.error()));
  return std::move(*value);
}

std::optional<std::string_view> multipart_boundary(const MediaType& media_type) noexcept {
  for (const auto& [name, value] : media_type.parameters)
    if (name == "boundary") return value;
  return std::nullopt;
}

const Json& resolve_local_ref(const Json& schema) noexcept {
  const Json* ref = schema.is_object() ? schema.find("$ref") : nullptr;
  if (ref == nullptr || !ref->is_string()) return schema;
  std::string_view pointer = ref->str();
  while (!pointer.empty() && pointer.front() == '#') pointer.remove_prefix(1);
  const Json* target = pointer_lookup(schema, pointer);
  return target != nullptr ? *target : schema;
}

Json multipart_to_object(std::string_view body, std::string_view boundary, const Json& schema,
                         const FormEncodings& encodings, std::optional<MultipartError>* fault) {
  const Json* properties = properties_of(resolve_local_ref(schema));
  std::vector<JsonMember> members;
  MultipartParts parts(body, boundary);
  for (;;) {
    auto part = parts.next_part();
    if (!part && fault != nullptr) *fault = part.error();
    if (!part || !*part) break;
    const MultipartPart& p = **part;
    if (!p.name) continue;
    std::optional<Json> value;
    if (p.content_type) {
      if (auto media_type = parse_media_type(*p.content_type)) {
        auto [type, subtype] = media_type_parts(*media_type);
        if (is_json_media_type(type, subtype)) {
          if (auto parsed = parse_json_bytes(p.body)) value = std::move(*parsed);
        }
      }
    }
    if (!value) value = coerce_member(*p.name, utf8_lossy(p.body), properties, encodings);
    members.push_back({Json::string(*p.name), std::move(*value)});
  }
  return Json::object(std::move(members));
}

Json form_to_object(std::string_view body, const Json& schema, const FormEncodings& encodings) {
  const Json* properties = properties_of(resolve_local_ref(schema));
  std::vector<JsonMember> members;
  for_each_form_pair(body, [&](std::string_view key, std::optional<std::string_view> raw) {
    std::string value = form_value(raw);
    members.push_back({Json::string(key), coerce_member(key, value, properties, encodings)});
    return true;
  });
  return Json::object(std::move(members));
}

BodyValue decode_request_body(const MediaType& media_type, std::string_view body, const BodyParameter& record) {
  auto [type, subtype] = media_type_parts(media_type);
  if (is_json_media_type(type, subtype)) return json_body_value(body);
  if (type == "multipart") {
    if (is_binary_string_schema(record.schema)) return Json::string(utf8_lossy(body));
    auto boundary = multipart_boundary(media_type);
    if (!boundary) return std::unexpected("no boundary parameter");
    std::optional<MultipartError> fault;
    Json members = multipart_to_object(body, *boundary, record.schema, record.encodings, &fault);
    if (fault) return std::unexpected(multipart_error_text(*fault));
    return members;
  }
  if (is_xml_media_type(type, subtype)) return xml_body_value(body, record.xml_hints);
  if (type == "application" && subtype == "x-www-form-urlencoded")
    return form_to_object(body, record.schema, record.encodings);
  if ((type == "application" && subtype == "octet-stream") || type == "text") return Json::string(utf8_lossy(body));
  return std::optional<Json>();
}

bool takes_request_body(const BodyParameter& record, ParameterShape shape, std::string_view content_type,
                        const std::optional<MediaType>& media_type) {
  if (shape != ParameterShape::OpenApi) return true;
  if (!media_type) return false;
  // The same text as the record's key parses the same: no second parse.
  if (content_type == record.media_type) return true;
  auto declared = parse_media_type(record.media_type);
  return declared && declared->essence == media_type->essence;
}

void record_parameter(const RouteParams& route, const RecordedRequest& request, const RequestValues& query,
                      Parameter& parameter, std::size_t index, ReadBodies& read, const ParameterNameMap* names,
                      double timestamp, BacktrackBudget& budget) {
  if (BodyParameter* body = parameter.body()) {
    if (read.taken && read.taken->parameter == index) count_body(*body, *read.taken, request.body, timestamp, budget);
    for (ReadBody& taken : read.also_taken)
      if (taken.parameter == index) count_body(*body, taken, request.body, timestamp, budget);
    return;
  }
  if (parameter.shape == ParameterShape::OpenApi)
    record_openapi_parameter(route, request, query, parameter, names, timestamp, budget);
  else
    record_swagger_parameter(route, request, query, parameter, names, timestamp, budget);
}

}  // namespace varnitel

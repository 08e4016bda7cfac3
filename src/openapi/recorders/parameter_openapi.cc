// OpenAPI 3 parameters: the text a request carries for a path, query,
// header or cookie parameter, turned into the values its schema is traced
// with. A query parameter may also arrive spread over several keys
// (deepObject brackets, repeated keys, property keys, dotted keys); those
// are assembled into one value. A parameter the request does not carry is
// not counted. Tested by tests/cpp/recorders/recorders_parameters_test.cc.

#include <algorithm>  // std::ranges::sort, std::ranges::binary_search

#include "http/url.h"
#include "multipart/multipart.h"
#include "openapi/parameters/parse.h"
#include "openapi/parameters/query.h"
#include "openapi/recorders/recording.h"
#include "openapi/routing/url.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

// Uses push_back because a braced initializer list would copy the Json instead of moving it.
// Wrapping an assembled value in a list gives it the same shape as the result of candidates, so
// record_values takes both.
std::vector<Json> one_value(Json value) {
  std::vector<Json> values;
  values.push_back(std::move(value));
  return values;
}

// One text may be read in more than one way. Each reading is traced later, yet record_values adds
// a single hit for all of them.
std::vector<Json> candidates(std::string_view text, const TypedParameter& parameter, const CoercionProfile& profile) {
  std::vector<Json> values;
  coerce_candidates(text, parameter.value_hints, profile, parameter.schema, values);
  return values;
}

// Last resort of query_values for exploded arrays and objects: when no dotted keys are collected
// for the name, the parameter counts as absent.
std::optional<std::vector<Json>> dotted_value(const RequestValues& query, const TypedParameter& parameter) {
  auto pairs = collect_dotted_keys(query.values, parameter.name);
  if (!pairs) return std::nullopt;
  return one_value(build_nested_value(*pairs, parameter.schema));
}

// Builds one object from the bracketed keys grouped under the parameter's name. Depends on
// read_request_values having passed parse_query the deep_object flag, which request_reads sets
// when a parameter of the operation has this style.
std::optional<std::vector<Json>> deep_object_value(const RequestValues& query, const TypedParameter& parameter) {
  const QueryValues* members = query.deep_object.find(parameter.name);
  if (members == nullptr) return std::nullopt;
  const Json* properties = parameter.schema.is_object() ? parameter.schema.find("properties") : nullptr;
  const CoercionProfile profile = CoercionProfile::query(true, ParameterStyle::DeepObject);
  std::vector<JsonMember> object;
  for (const QueryValues::Entry& entry : members->entries()) {
    const Json* property = properties != nullptr ? properties->find(entry.key) : nullptr;
    // A key the schema does not declare is still coerced, against the empty schema, and kept in
    // the object, so validation sees what the request sent.
    const Json& schema = property != nullptr ? *property : empty_schema();
    ValueHints hints = schema_value_hints(schema);
    Json value;
    // A key sent once stays a plain value, and a repeated one becomes an array: with string
    // values, filter[tag]=x&filter[tag]=y gives {"tag": ["x", "y"]}. Each text is coerced with the
    // property's own schema, not with its "items".
    if (entry.values.size() == 1) {
      value = coerce_text(entry.values.front(), hints, profile, schema);
    } else {
      std::vector<Json> items;
      items.reserve(entry.values.size());
      for (const std::string& text : entry.values) items.push_back(coerce_text(text, hints, profile, schema));
      value = Json::array(std::move(items));
    }
    object.push_back({Json::string(entry.key), std::move(value)});
  }
  // A group without members is treated as a parameter the request does not carry, not as an empty
  // object.
  if (object.empty()) return std::nullopt;
  return one_value(Json::object(std::move(object)));
}

// The order of the cases matters: deepObject is settled first, then exploded arrays, then exploded
// form objects, and what remains is read from a single text.
std::optional<std::vector<Json>> query_values(const RequestValues& query, const TypedParameter& parameter) {
  const ParameterStyle style = parameter.style;
  const JsonTypeBits types = parameter.value_hints.json_types;
  if (style == ParameterStyle::DeepObject) return deep_object_value(query, parameter);
  // The types are a bit set, so a schema may allow both array and object. With explode set, such a
  // schema is read as an array and never reaches the object case.
  if (parameter.explode && (types & kTypeArray)) {
    // Each occurrence of the key is one element: with integer items, ids=1&ids=2 gives [1, 2], and
    // ids=1 alone still gives the array [1].
    if (const auto* values = query.values.find(parameter.name)) return one_value(array_from_values(*values, parameter.schema));
    return dotted_value(query, parameter);
  }
  // An exploded form object travels as its property keys, without the parameter's name: for
  // integer properties r and g, r=1&g=2 gives {"r": 1, "g": 2}.
  if (parameter.explode && style == ParameterStyle::Form && (types & kTypeObject)) {
    const Json* properties = parameter.schema.is_object() ? parameter.schema.find("properties") : nullptr;
    if (properties != nullptr && properties->is_object()) {
      Json object = object_from_properties(query, *properties);
      // An empty result means no declared property arrived. It falls through to the dotted keys,
      // so that an absent parameter is not counted as {}.
      if (!object.empty()) return one_value(std::move(object));
    }
    return dotted_value(query, parameter);
  }
  // Here only the first of repeated keys is read. The profile carries explode and style, on which
  // the splitting of a joined text depends.
  const auto* values = query.values.find(parameter.name);
  if (values == nullptr || values->empty()) return std::nullopt;
  return candidates(values->front(), parameter, CoercionProfile::query(parameter.explode, style));
}

}  // namespace

void read_cookies(RequestValues& values, const Operation& operation, const RecordedRequest& request) {
  auto header = get_header(request.headers, "cookie");
  if (!header) return;
  // Only the first pair of each name a parameter reads is kept: a header of
  // many pairs is not copied whole.
  std::vector<std::string_view> names;
  for (const Parameter& parameter : operation.parameters)
    if (parameter.shape != ParameterShape::Swagger && parameter.location == ParameterLocation::Cookie)
      names.push_back(parameter.name());
  // binary_search below needs the names in order.
  std::ranges::sort(names);
  std::string_view rest = *header;
  for (;;) {
    // Cuts the header at semicolons and each piece at its first equals sign: "a=1; b=x=y" gives a
    // with 1 and b with x=y. A piece without an equals sign is skipped.
    std::size_t semicolon = rest.find(';');
    std::string_view piece = rest.substr(0, semicolon);
    std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = trim_white_space(piece.substr(0, eq));
      if (!key.empty() && std::ranges::binary_search(names, key) && values.cookies.find(key) == nullptr)
        values.cookies.append(key, std::string(trim_white_space(piece.substr(eq + 1))));
    }
    // Must come before the advance: npos + 1 wraps to 0, so remove_prefix would drop nothing and
    // the last piece would be read forever.
    if (semicolon == std::string_view::npos) return;
    rest.remove_prefix(semicolon + 1);
  }
}

// Traces every value but adds one hit per call, so hits count requests and not candidate readings.
void record_values(TypedParameter& parameter, std::span<const Json> values, double timestamp,
                   BacktrackBudget& budget) {
  // Taken before tracing, so that the time is stamped only by the call that completes the map and
  // later calls leave it alone.
  const bool was_covered = parameter.keywords.fully_covered;
  for (const Json& value : values)
    trace_value(parameter.keywords, parameter.schema, value, parameter.validator, timestamp, budget);
  if (!was_covered && parameter.keywords.fully_covered) parameter.fully_covered_at = timestamp;
  parameter.hits += 1;
}

// The router may have bound the value under another template's parameter name. In that case
// `names` translates this parameter's name into the bound one; null means the names agree.
std::optional<std::string> path_parameter_text(const RouteParams& route, std::string_view name,
                                               const ParameterNameMap* names) {
  if (names != nullptr) {
    auto mapped = names->find(std::string(name));
    // From here the name is a view into the map's own string, so the map must outlive the lookup.
    if (mapped != names->end()) name = mapped->second;
  }
  auto raw = route_param(route, name);
  if (!raw) return std::nullopt;
  std::string text = percent_decode(*raw);
  // Checked after decoding, since "%FF" is plain ASCII in the path but decodes to a byte that
  // UTF-8 never contains. Such a value is not counted.
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Also serves the "multi" arrays of Swagger parameters. The hints are worked out once for all
// elements, and each text yields exactly one element. Without "items", or with a boolean schema,
// elements are coerced against the empty schema.
Json array_from_values(std::span<const std::string> values, const Json& schema) {
  const Json* items = schema.is_object() ? schema.find("items") : nullptr;
  const Json& item_schema = items != nullptr ? *items : empty_schema();
  const ValueHints hints = schema_value_hints(item_schema);
  const CoercionProfile profile = CoercionProfile::assembled();
  std::vector<Json> elements;
  elements.reserve(values.size());
  for (const std::string& value : values) elements.push_back(coerce_text(value, hints, profile, item_schema));
  return Json::array(std::move(elements));
}

// An empty optional means the request does not carry the parameter, or carries it undecodably; the
// caller then adds neither hit nor keyword count.
std::optional<std::vector<Json>> openapi_parameter_values(const RouteParams& route, const RecordedRequest& request,
                                                          const RequestValues& query, const TypedParameter& parameter,
                                                          ParameterLocation location, const ParameterNameMap* names) {
  switch (location) {
    case ParameterLocation::Path: {
      auto text = path_parameter_text(route, parameter.name, names);
      if (!text) return std::nullopt;
      return candidates(*text, parameter, CoercionProfile::path(parameter.explode, parameter.style));
    }
    case ParameterLocation::Query:
      return query_values(query, parameter);
    case ParameterLocation::Header: {
      auto value = get_header(request.headers, parameter.name);
      if (!value) return std::nullopt;
      return candidates(*value, parameter, CoercionProfile::header(parameter.explode));
    }
    case ParameterLocation::Cookie: {
      const auto* values = query.cookies.find(parameter.name);
      if (values == nullptr || values->empty()) return std::nullopt;
      return candidates(values->front(), parameter, CoercionProfile::cookie(parameter.explode));
    }
    default:
      return std::nullopt;
  }
}

void record_openapi_parameter(const RouteParams& route, const RecordedRequest& request, const RequestValues& query,
                              Parameter& parameter, const ParameterNameMap* names, double timestamp,
                              BacktrackBudget& budget) {
  TypedParameter* typed = parameter.typed();
  if (typed == nullptr) return;  // a body record: counted from the read on arrival
  if (auto values = openapi_parameter_values(route, request, query, *typed, parameter.location, names))
    record_values(*typed, *values, timestamp, budget);
}

}  // namespace varnitel

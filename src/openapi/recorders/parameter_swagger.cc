// Swagger 2.0 parameters: path, query and header texts decoded by their
// collectionFormat, and formData fields read out of multipart and
// form-urlencoded bodies. A field of type "file" also counts a valid
// instance on its "type" entry, which the validator cannot check (files
// are no JSON type). Tested by tests/cpp/recorders/recorders_parameters_test.cc.

#include <algorithm>  // std::ranges::sort, std::ranges::lower_bound
#include <utility>    // std::pair

#include "multipart/multipart.h"
#include "openapi/media_type.h"
#include "openapi/parameters/parse.h"
#include "openapi/parameters/query.h"
#include "openapi/recorders/recording.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

// Both conditions are needed: a "multi" format on a parameter that cannot be an array is read from
// its first text, like any single value.
bool is_multi_array(const TypedParameter& parameter) noexcept {
  return parameter.collection_format == CollectionFormat::Multi && (parameter.value_hints.json_types & kTypeArray);
}

// Unlike its OpenAPI 3 counterpart, the profile depends on the collectionFormat alone and not on
// where the parameter sits.
std::vector<Json> candidates(std::string_view text, const TypedParameter& parameter) {
  std::vector<Json> values;
  coerce_candidates(text, parameter.value_hints, CoercionProfile::swagger(parameter.collection_format),
                    parameter.schema, values);
  return values;
}

std::vector<Json> one_value(Json value) {
  std::vector<Json> values;
  values.push_back(std::move(value));
  return values;
}

// Works on the fields read_form_fields kept, so that must have run for the same request. The
// "multi" case comes first and is the same for both encodings.
std::optional<std::vector<Json>> form_data_values(const RequestValues& values, const TypedParameter& parameter) {
  const auto* texts = values.form.find(parameter.name);
  if (texts == nullptr || texts->empty()) return std::nullopt;
  if (is_multi_array(parameter)) return one_value(array_from_values(*texts, parameter.schema));
  // A multipart field is coerced to exactly one value, while a urlencoded one may yield several
  // candidate readings.
  if (values.multipart_form)
    return one_value(coerce_text(texts->front(), parameter.value_hints,
                                 CoercionProfile::swagger(parameter.collection_format), parameter.schema));
  return candidates(texts->front(), parameter);
}

// Matches only a plain string type. A list of types that includes "file" does not count, and a
// boolean schema has no "type" to look at.
bool is_file_schema(const Json& schema) {
  const Json* type = schema.is_object() ? schema.find("type") : nullptr;
  return type != nullptr && type->is_string() && type->str() == "file";
}

}  // namespace

// Fills the form values that form_data_values reads later. Each early return leaves the form
// empty, so the formData parameters of that request are not counted.
void read_form_fields(RequestValues& values, const Operation& operation, const RecordedRequest& request) {
  if (!request.body) return;
  auto header = get_header(request.headers, "content-type");
  if (!header) return;
  auto media_type = parse_media_type(*header);
  if (!media_type) return;
  auto [type, subtype] = media_type_parts(*media_type);
  const std::string_view body = *request.body;
  // Each name, and whether its parameter reads every value ("multi").
  std::vector<std::pair<std::string_view, bool>> names;
  // The names are gathered first so that body fields no parameter declares are never copied.
  for (const Parameter& parameter : operation.parameters)
    if (parameter.shape == ParameterShape::Swagger && parameter.location == ParameterLocation::FormData) {
      const TypedParameter* typed = parameter.typed();
      names.emplace_back(parameter.name(), typed == nullptr || is_multi_array(*typed));
    }
  // Pairs sort by name first, which is the order the lower_bound in `named` relies on.
  std::ranges::sort(names);
  // A field's first value, and every value of a "multi" array's (a list
  // names each field once: the later of two is kept).
  auto named = [&](std::string_view name) {
    auto found = std::ranges::lower_bound(names, name, {}, &std::pair<std::string_view, bool>::first);
    // A single-value field is refused once the form holds its name, so of f=1&f=2 only 1 is
    // stored. For a "multi" array both pass.
    return found != names.end() && found->first == name && (found->second || values.form.find(name) == nullptr);
  };
  if (type == "multipart") {
    auto boundary = multipart_boundary(*media_type);
    if (!boundary) return;
    // Set only once a boundary is found. form_data_values uses it to choose how a field's text is
    // coerced.
    values.multipart_form = true;
    MultipartParts parts(body, *boundary);
    for (;;) {
      auto part = parts.next_part();
      // Either empty level ends the reading; fields appended before that stay and are counted.
      if (!part || !*part) return;
      // A part without a name cannot belong to a parameter and is skipped.
      if ((*part)->name && named(*(*part)->name)) values.form.append(*(*part)->name, utf8_lossy((*part)->body));
    }
  }
  if (type == "application" && subtype == "x-www-form-urlencoded")
    for_each_form_pair(body, [&](std::string_view key, std::optional<std::string_view> raw) {
      if (named(key)) values.form.append(key, form_value(raw));
      return true;
    });
}

// The key names the "type" of the schema's root, the same entry record_swagger_parameter marks for
// files.
KeywordEntry* find_type_entry(KeywordCoverageMap& keywords) { return keywords.find("/type"); }

std::optional<std::vector<Json>> swagger_parameter_values(const RouteParams& route, const RecordedRequest& request,
                                                          const RequestValues& query, const TypedParameter& parameter,
                                                          ParameterLocation location, const ParameterNameMap* names) {
  switch (location) {
    case ParameterLocation::Path: {
      auto text = path_parameter_text(route, parameter.name, names);
      if (!text) return std::nullopt;
      return candidates(*text, parameter);
    }
    case ParameterLocation::Query: {
      // Swagger has no spread objects here: either every occurrence of the key forms a "multi"
      // array, so tags=a&tags=b gives ["a", "b"] for string items, or only the first occurrence is
      // read.
      const auto* values = query.values.find(parameter.name);
      if (values == nullptr || values->empty()) return std::nullopt;
      if (is_multi_array(parameter)) return one_value(array_from_values(*values, parameter.schema));
      return candidates(values->front(), parameter);
    }
    case ParameterLocation::Header: {
      auto value = get_header(request.headers, parameter.name);
      if (!value) return std::nullopt;
      return candidates(*value, parameter);
    }
    // The request values hold the form fields beside the query, so the same argument serves both.
    case ParameterLocation::FormData:
      return form_data_values(query, parameter);
    default:
      return std::nullopt;
  }
}

// Follows the same steps as the OpenAPI 3 recorder, except for a single "file" field, whose extra
// mark has to fall between tracing and the coverage check.
void record_swagger_parameter(const RouteParams& route, const RecordedRequest& request, const RequestValues& query,
                              Parameter& parameter, const ParameterNameMap* names, double timestamp,
                              BacktrackBudget& budget) {
  if (parameter.typed() == nullptr) return;  // a body record: counted from the read on arrival
  TypedParameter& typed = *parameter.typed();
  auto values = swagger_parameter_values(route, request, query, typed, parameter.location, names);
  if (!values) return;
  // A "multi" array is left out because its value is an assembled array, not one file's content.
  const bool file_marking =
      parameter.location == ParameterLocation::FormData && !is_multi_array(typed) && is_file_schema(typed.schema);
  if (!file_marking) {
    record_values(typed, *values, timestamp, budget);
    return;
  }
  // record_values cannot be used for files, because it compares coverage right after tracing. Say
  // "/type" is the last uncovered entry: tracing leaves the map incomplete, the marking below
  // completes it, and only a check made after that can stamp the time.
  const bool was_covered = typed.keywords.fully_covered;
  for (const Json& value : *values)
    trace_value(typed.keywords, typed.schema, value, typed.validator, timestamp, budget);
  // The marking is a count like any other: it may complete the map.
  count_valid_outside_trace(typed.keywords, "/type", timestamp);
  if (!was_covered && typed.keywords.fully_covered) typed.fully_covered_at = timestamp;
  // One hit for the request, as in record_values, which this path bypasses.
  typed.hits += 1;
}

}  // namespace varnitel

// The recording road for one interaction: route its path, count the hit,
// decode the query once for all parameters, record every parameter and the
// response. Nothing on the road fails: what cannot be routed or decoded is
// not counted, and a request that matches no operation, or a value whose
// evaluation the work budget stopped, leaves a warning for the binding to
// show. Tested by tests/cpp/recorders/recorders_state_test.cc.

#include <set>          // std::set
#include <string>       // std::string, std::to_string
#include <string_view>  // std::string_view

#include "openapi/parameters/query.h"
#include "openapi/recorders/open_interaction.h"
#include "openapi/recorders/recording.h"
#include "openapi/routing/url.h"
#include "validator/pattern/engine.h"

namespace varnitel {

bool needs_deep_object(const Operation& operation) noexcept {
  for (const Parameter& parameter : operation.parameters) {
    const TypedParameter* typed = parameter.typed();
    if (typed != nullptr && parameter.shape == ParameterShape::OpenApi && parameter.location == ParameterLocation::Query &&
        typed->style == ParameterStyle::DeepObject)
      return true;
  }
  return false;
}

ResponseView response_view(const RecordedResponse& response, double timestamp) {
  ResponseView view;
  if (response.body) view.body = *response.body;
  view.content_type = get_header(response.headers, "content-type");
  view.timestamp = timestamp;
  view.elapsed = response.elapsed;
  view.status_code = response.status;
  return view;
}

std::string method_and_path(HttpMethod method, std::string_view path) {
  std::string named(method_name(method));
  named += ' ';
  named += path;
  return named;
}

namespace {

// Past this many distinct keys a map stops naming them: a fuzzing run sends
// endless paths, and one note says the rest go unnamed.
constexpr std::size_t kUnmatchedWarningLimit = 1000;

}  // namespace

void warn_once(OperationsMap& map, std::string key, std::string message) {
  std::set<std::string>& warned = map.unmatched_warned;
  if (warned.size() > kUnmatchedWarningLimit || warned.contains(key)) return;
  if (warned.size() == kUnmatchedWarningLimit) {
    warned.emplace();  // the marker that the note was given
    map.warnings.push_back("More than " + std::to_string(kUnmatchedWarningLimit) +
                           " distinct requests or paths matched no operation of the API description; "
                           "the others are not named");
    return;
  }
  warned.insert(std::move(key));
  map.warnings.push_back(std::move(message));
}

namespace {

bool starts_with_base_path(std::string_view path, std::string_view base) noexcept {
  return path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '/');
}

// Counters stay as they are; the user hears once per method and path why
// a request counted for nothing, since a wrong base path or an undeclared
// path otherwise leaves every figure at zero with no word of the reason.
void warn_unmatched(OperationsMap& map, const RecordedRequest& request) {
  // warn_once decides; these checks only spare a repeated request the texts.
  if (map.unmatched_warned.size() > kUnmatchedWarningLimit) return;
  std::string key =
      method_and_path(request.method, request.url.path.empty() ? std::string_view("/") : request.url.path);
  if (map.unmatched_warned.contains(key)) return;
  std::string message = "Request " + key + " matches no operation of the API description and counts for nothing";
  if (map.base_path && !map.base_path->empty() && !starts_with_base_path(request.url.path, *map.base_path))
    message += "; the description's paths begin with the base path \"" + *map.base_path +
               "\", which this path lacks";
  warn_once(map, std::move(key), std::move(message));
}

// Where a keyword map of the operation sits, as the warning names it.
std::string place_of(const Parameter& parameter) {
  if (const BodyParameter* body = parameter.body()) {
    if (parameter.shape == ParameterShape::OpenApi) return "the request body (" + body->media_type + ")";
    return "the body parameter \"" + body->name + "\"";
  }
  std::string_view where =
      parameter.location == ParameterLocation::FormData ? "formData" : location_text(parameter.location);
  return "the " + std::string(where) + " parameter \"" + std::string(parameter.name()) + "\"";
}

void warn_stopped(OperationsMap& map, KeywordCoverageMap& keywords, std::string_view operation,
                  const std::string& place) {
  keywords.stop_said = true;
  map.warnings.push_back("Schema evaluation stopped for a value of " + place + " of " + std::string(operation) +
                         ": the value needs more work than its budget allows, so its keyword outcomes are "
                         "counted neither valid nor invalid (said once for this operation and place)");
}

}  // namespace

void warn_stopped_values(OperationsMap& map, HttpMethod method, std::string_view path, Operation& operation) {
  auto unsaid = [](const KeywordCoverageMap& keywords) { return keywords.stopped_values != 0 && !keywords.stop_said; };
  std::string name;
  auto operation_name = [&]() -> std::string_view {
    if (name.empty()) name = method_and_path(method, path);
    return name;
  };
  for (Parameter& parameter : operation.parameters)
    if (unsaid(parameter.keywords())) warn_stopped(map, parameter.keywords(), operation_name(), place_of(parameter));
  auto responses = [&](ResponseEntry& response, const std::string& which) {
    for (ContentEntry& content : response.content)
      if (unsaid(content.keywords))
        warn_stopped(map, content.keywords, operation_name(), which + " (" + content.media_type.essence + ")");
  };
  for (ResponseEntry& response : operation.responses)
    responses(response, "the response " + status_key_text(response.pattern));
  if (operation.has_default) responses(operation.default_response, "the default response");
}

void process_interaction(OperationsMap& map, const Interaction& interaction) {
  const RecordedRequest& request = interaction.request;
  std::string storage;
  std::string_view path = routing_path(map, request.url, storage);
  auto routed = route_request(map, path);
  auto index = routed ? find_path_entry(map.paths, *routed->template_text) : std::nullopt;
  Operation* operation = index ? find_operation_slot(map.paths[*index].item, request.method) : nullptr;
  if (operation == nullptr) {
    warn_unmatched(map, request);
    return;
  }

  if (operation->hits == 0) operation->first_hit = interaction.timestamp;
  operation->hits += 1;

  QueryMaps query = new_query_maps();
  parse_query(query, request.url, needs_deep_object(*operation));
  BacktrackBudget budget;
  for (Parameter& parameter : operation->parameters) {
    if (parameter.shape == ParameterShape::OpenApi)
      record_openapi_parameter(routed->params, request, query, parameter, nullptr, interaction.timestamp, budget);
    else
      record_swagger_parameter(routed->params, request, query, parameter, nullptr, interaction.timestamp, budget);
  }
  if (interaction.response) {
    record_response(*operation, response_view(*interaction.response, interaction.timestamp), budget);
    if (interaction.response->body_over_bound) warn_body_over_bound(map, request.method, map.paths[*index].text);
  }
  warn_stopped_values(map, request.method, map.paths[*index].text, *operation);
}

}  // namespace varnitel

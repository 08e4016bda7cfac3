// The recording road for one interaction: route its path, count the hit,
// decode the query once for all parameters, record every parameter and the
// response. Nothing on the road fails: what cannot be routed or decoded is
// simply not counted. Tested by tests/cpp/recorders/recorders_state_test.cc.

#include "openapi/parameters/query.h"
#include "openapi/recorders/recording.h"
#include "openapi/routing/url.h"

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

void process_interaction(OperationsMap& map, const Interaction& interaction) {
  const RecordedRequest& request = interaction.request;
  std::string storage;
  std::string_view path = routing_path(map, request.url, storage);
  auto routed = route_request(map, path);
  if (!routed) return;
  auto index = find_path_entry(map.paths, *routed->template_text);
  if (!index) return;
  Operation* operation = find_operation_slot(map.paths[*index].item, request.method);
  if (operation == nullptr) return;

  if (operation->hits == 0) operation->first_hit = interaction.timestamp;
  operation->hits += 1;

  QueryMaps query = new_query_maps();
  parse_query(query, request.url, needs_deep_object(*operation));
  for (Parameter& parameter : operation->parameters) {
    if (parameter.shape == ParameterShape::OpenApi)
      record_openapi_parameter(routed->params, request, query, parameter, nullptr, interaction.timestamp);
    else
      record_swagger_parameter(routed->params, request, query, parameter, nullptr, interaction.timestamp);
  }
  if (interaction.response) record_response(*operation, response_view(*interaction.response, interaction.timestamp));
}

}  // namespace varnitel

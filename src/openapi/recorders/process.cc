// The recording road for one interaction: route its path, count the hit,
// decode the query once for all parameters, record every parameter and the
// response. Nothing on the road fails: what cannot be routed or decoded is
// not counted, and a request that matches no operation, or a value whose
// evaluation the work budget stopped, leaves a warning for the binding to
// show. Routing and recording are two steps: the queue routes an
// interaction when it arrives and records it with its batch.
// Tested by tests/cpp/recorders/recorders_state_test.cc.

#include <set>          // std::set
#include <string>       // std::string, std::to_string
#include <string_view>  // std::string_view

#include "openapi/parameters/query.h"
#include "openapi/recorders/open_interaction.h"
#include "openapi/recorders/recording.h"
#include "openapi/routing/url.h"
#include "support/bounded_text.h"
#include "validator/pattern/engine.h"

namespace varnitel {

RequestReads request_reads(const Operation& operation) noexcept {
  RequestReads reads;
  for (const Parameter& parameter : operation.parameters) {
    const TypedParameter* typed = parameter.typed();
    if (typed == nullptr) continue;
    if (parameter.shape == ParameterShape::Swagger) {
      reads.form = reads.form || parameter.location == ParameterLocation::FormData;
      continue;
    }
    reads.cookies = reads.cookies || parameter.location == ParameterLocation::Cookie;
    reads.deep_object = reads.deep_object || (parameter.location == ParameterLocation::Query &&
                                              typed->style == ParameterStyle::DeepObject);
  }
  return reads;
}

void read_request_values(RequestValues& values, const Operation& operation, RequestReads reads,
                         const RecordedRequest& request) {
  values.clear();
  parse_query(values, request.url, reads.deep_object);
  if (reads.cookies) read_cookies(values, operation, request);
  if (reads.form) read_form_fields(values, operation, request);
}

ResponseView response_view(const RecordedResponse& response, double timestamp) {
  ResponseView view;
  if (response.body) view.body = *response.body;
  view.timestamp = timestamp;
  view.elapsed = response.elapsed;
  view.status_code = response.status;
  return view;
}

std::string method_and_path(HttpMethod method, std::string_view path) {
  std::string named(method_name(method));
  named += ' ';
  named += bounded_text(path);
  return named;
}

namespace {

// Past this many distinct keys a map stops naming them: a fuzzing run sends
// endless paths, and one note says the rest go unnamed.
constexpr std::size_t kUnmatchedWarningLimit = 1000;

}  // namespace

void add_warning(OperationsMap& map, std::string message, WarningMark mark) {
  map.warnings.push_back(bounded_message(std::move(message)));
  map.warning_marks.push_back(std::move(mark));
}

void warn_once(OperationsMap& map, std::string key, std::string message) {
  if (map.replay || map.rereading) return;  // the worker that sent it said it, or the call that handed it over
  std::set<std::string>& warned = map.unmatched_warned;
  if (warned.size() > kUnmatchedWarningLimit) return;
  key = bounded_message(std::move(key));
  if (warned.contains(key)) return;
  if (warned.size() == kUnmatchedWarningLimit) {
    warned.emplace();  // the marker that the note was given
    add_warning(map,
                "More than " + std::to_string(kUnmatchedWarningLimit) +
                    " distinct requests or paths matched no operation of the API description; "
                    "the others are not named",
                {WarningMark::Kind::Key, 0, nullptr, nullptr, {}});
    return;
  }
  warned.insert(key);
  add_warning(map, std::move(message), {WarningMark::Kind::Key, 0, nullptr, nullptr, std::move(key)});
}

namespace {

bool starts_with_base_path(std::string_view path, std::string_view base) noexcept {
  return path.starts_with(base) && (path.size() == base.size() || path[base.size()] == '/');
}

// Counters stay as they are; the user hears once per method and path why
// a request counted for nothing, since a wrong base path or an undeclared
// path otherwise leaves every figure at zero with no word of the reason.
void warn_unmatched(OperationsMap& map, const RequestLine& line) {
  // warn_once decides; these checks only spare a repeated request the texts.
  if (map.unmatched_warned.size() > kUnmatchedWarningLimit) return;
  std::string key = method_and_path(line.method, line.path.empty() ? std::string_view("/") : line.path);
  if (map.unmatched_warned.contains(key)) return;
  std::string message = "Request " + key + " matches no operation of the API description and counts for nothing";
  if (map.base_path && !map.base_path->empty() && !starts_with_base_path(line.path, *map.base_path))
    message += "; the description's paths begin with the base path \"" + bounded_text(*map.base_path) +
               "\", which this path lacks";
  warn_once(map, std::move(key), std::move(message));
}

// Where a keyword map of the operation sits, as the warning names it.
std::string place_of(const Parameter& parameter) {
  if (const BodyParameter* body = parameter.body()) {
    if (parameter.shape == ParameterShape::OpenApi) return "the request body (" + bounded_text(body->media_type) + ")";
    return "the body parameter \"" + bounded_text(body->name) + "\"";
  }
  std::string_view where =
      parameter.location == ParameterLocation::FormData ? "formData" : location_text(parameter.location);
  return "the " + std::string(where) + " parameter \"" + bounded_text(parameter.name()) + "\"";
}

void warn_stopped(OperationsMap& map, KeywordCoverageMap& keywords, std::string_view named,
                  const std::string& place, bool said) {
  keywords.stop_said = true;
  if (!said)
    add_warning(map,
                "Schema evaluation stopped for a value of " + place + " of " + std::string(named) +
                    ": the value needs more work than its budget allows, so its keyword outcomes are "
                    "counted neither valid nor invalid (said once for this operation and place)",
                {WarningMark::Kind::Stop, 0, nullptr, &keywords, {}});
}

}  // namespace

void warn_stopped_values(OperationsMap& map, Operation& operation, HttpMethod method, std::string_view path,
                         std::string_view request_path, bool said) {
  auto unsaid = [](const KeywordCoverageMap& keywords) {
    return keywords.stopped_values > keywords.stops_unheard && !keywords.stop_said;
  };
  // The operation, and the interaction that carried the value: the warning
  // may be said by a later call than the one that handed it over.
  std::string name;
  auto named = [&]() -> std::string_view {
    if (name.empty())
      name = method_and_path(method, path) + ", in the interaction " + method_and_path(method, request_path);
    return name;
  };
  for (Parameter& parameter : operation.parameters)
    if (unsaid(parameter.keywords())) warn_stopped(map, parameter.keywords(), named(), place_of(parameter), said);
  // The places are named only for a warning: every interaction comes here.
  auto responses = [&](ResponseEntry& response, bool is_default) {
    for (ContentEntry& content : response.content)
      if (unsaid(content.keywords))
        warn_stopped(map, content.keywords, named(),
                     (is_default ? std::string("the default response")
                                 : "the response " + status_key_text(response.pattern)) +
                         " (" + bounded_text(content.media_type.essence) + ")",
                     said);
  };
  for (ResponseEntry& response : operation.responses) responses(response, false);
  if (operation.has_default) responses(operation.default_response, true);
}

RequestLine request_line_of(const RecordedRequest& request) noexcept {
  RequestLine line;
  line.path = request.url.path;
  if (request.url.fragment) line.fragment = *request.url.fragment;
  line.method = request.method;
  return line;
}

namespace {

// Keeps a route in the memo, its parameter values as places in `path`; a
// value that is not a part of the path (none is) leaves it out.
void remember_route(RouteMemo::Entry& entry, HttpMethod method, std::string_view path,
                    const RoutedOperation& route) {
  entry.operation = nullptr;
  entry.values.clear();
  for (const auto& [name, value] : route.params.pairs) {
    if (value.data() < path.data() || value.data() + value.size() > path.data() + path.size()) return;
    entry.values.push_back({name, static_cast<std::uint32_t>(value.data() - path.data()),
                            static_cast<std::uint32_t>(value.size())});
  }
  entry.path.assign(path);
  entry.method = method;
  entry.template_text = route.template_text;
  entry.kind = route.params.kind;
  entry.operation = route.operation;
}

}  // namespace

std::optional<RoutedOperation> route_or_warn(OperationsMap& map, const RequestLine& line, std::string& storage) {
  std::string_view path = routing_path(map, line.path, line.fragment, storage);
  RouteMemo::Entry* memo = nullptr;
  if (path.size() <= RouteMemo::kLongestPath) {
    memo = &map.routes.slot(line.method, path);
    if (memo->operation != nullptr && memo->method == line.method && memo->path == path) {
      RoutedOperation route{memo->operation, memo->template_text, {}};
      route.params.kind = memo->kind;
      route.params.pairs.reserve(memo->values.size());
      for (const RouteMemo::Entry::Value& value : memo->values)
        route.params.pairs.emplace_back(value.name, path.substr(value.offset, value.size));
      return route;
    }
  }
  auto routed = route_request(map, path);
  auto index = routed ? find_path_entry(map.paths, *routed->template_text) : std::nullopt;
  Operation* operation = index ? find_operation_slot(map.paths[*index].item, line.method) : nullptr;
  if (operation == nullptr) {
    warn_unmatched(map, line);
    return std::nullopt;
  }
  RoutedOperation route{operation, &map.paths[*index].text, std::move(routed->params)};
  if (memo != nullptr) remember_route(*memo, line.method, path, route);
  return route;
}

namespace {

// The request's side of a routed interaction: the hit, the query and every
// parameter, the body records with what the read found.
void record_request_side(const Interaction& interaction, const RoutedOperation& route, ReadBodies& read,
                         BacktrackBudget& budget) {
  const RecordedRequest& request = interaction.request;
  Operation& operation = *route.operation;
  if (operation.hits == 0) operation.first_hit = interaction.timestamp;
  operation.hits += 1;

  std::optional<RecordedRequest> copy;
  const RecordedRequest& checked = read_request(request, read, copy);
  RequestValues query = new_request_values();
  read_request_values(query, operation, request_reads(operation), checked);
  for (std::size_t i = 0; i < operation.parameters.size(); ++i)
    record_parameter(route.params, checked, query, operation.parameters[i], i, read, nullptr, interaction.timestamp,
                     budget);
}

}  // namespace

void record_routed(OperationsMap& map, const Interaction& interaction, const RoutedOperation& route,
                   ReadBodies& read) {
  BacktrackBudget budget;
  record_request_side(interaction, route, read, budget);
  if (interaction.response)
    record_read_response(*route.operation, response_view(*interaction.response, interaction.timestamp), read,
                         budget);
  warn_stopped_values(map, *route.operation, interaction.request.method, *route.template_text,
                      interaction.request.url.path);
}

void record_at_once(OperationsMap& map, const Interaction& interaction, const ExchangeHead& head,
                    const RoutedOperation& route) {
  const HttpMethod method = interaction.request.method;
  Operation& operation = *route.operation;
  ReadBodies read;
  BacktrackBudget budget;
  read_request_body(map, operation, method, *route.template_text, head, read);
  record_request_side(interaction, route, read, budget);
  if (interaction.response) {
    read_response_body(map, operation, method, *route.template_text, head, read);
    record_read_response(operation, response_view(*interaction.response, interaction.timestamp), read, budget);
  }
  warn_stopped_values(map, operation, method, *route.template_text, interaction.request.url.path);
}

void process_interaction(OperationsMap& map, const Interaction& interaction) {
  std::string storage;
  if (auto route = route_or_warn(map, request_line_of(interaction.request), storage))
    record_at_once(map, interaction, exchange_head(interaction), *route);
}

}  // namespace varnitel

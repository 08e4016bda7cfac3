// Batches of the API testing tool Quindlefox, recorded against the
// operation the caller names instead of the one routing would find, with
// the keyword counters that moved reported back per interaction so the
// tool can steer its generation.
//
// Counters are compared with a flat snapshot taken just before each
// recorder that can move them. Entries are visited in the order of their
// schema paths, so outcomes come in one order on every run.
// Tested by tests/cpp/recorders/recorders_quindlefox_test.cc.

#include <algorithm>  // std::sort

#include "openapi/parameters/query.h"
#include "openapi/recorders/recording.h"
#include "openapi/routing/path_template.h"
#include "openapi/routing/routes.h"
#include "openapi/routing/url.h"
#include "validator/pattern/engine.h"

namespace varnitel {

std::string outcome_key_prefix(std::string_view kind, HttpMethod method, std::string_view path,
                               std::string_view where, std::string_view name) {
  std::string key;
  std::string_view method_text = method_name(method);
  key.reserve(16 + method_text.size() + path.size() + where.size() + name.size());
  key.append("varnitel|").append(kind).push_back('|');
  key.append(method_text).push_back('|');
  key.append(path).push_back('|');
  key.append(where).push_back('|');
  key.append(name).push_back('|');
  return key;
}

// Written out position by position, so that every declared pattern has its
// text (status_pattern_text has none for a hundreds digit of 0 or 6-9).
std::string status_key_text(const StatusPattern& pattern) {
  std::string text;
  for (const StatusPosition& position : pattern.positions)
    text.push_back(position.is_digit ? static_cast<char>('0' + position.digit % 10) : 'X');
  return text;
}

namespace {

using SortedEntries = std::vector<std::pair<std::string_view, const KeywordEntry*>>;

// One keyword map watched during the batch: its entries, where its
// snapshot starts, the key text every outcome of it starts with, and for a
// response the content entry that owns the map.
struct Watched {
  SortedEntries entries;
  std::size_t offset = 0;
  std::string key_prefix;
  const ContentEntry* content = nullptr;
};

// Whether recording the parameter at `index` can change its map: any but a
// body record, which counts only the body the read on arrival took for it.
// Only those maps are watched through an interaction, so its cost follows
// the schemas it reaches, not every schema of the operation.
bool may_change(const Parameter& parameter, std::size_t index, const ReadBodies& read) {
  if (parameter.body() == nullptr) return true;
  if (read.taken && read.taken->parameter == index) return true;
  for (const ReadBody& taken : read.also_taken)
    if (taken.parameter == index) return true;
  return false;
}

void take_snapshot(const Watched& watched, std::vector<CounterSnapshot>& snapshots) {
  for (std::size_t i = 0; i < watched.entries.size(); ++i) {
    const KeywordEntry& entry = *watched.entries[i].second;
    snapshots[watched.offset + i] = {entry.valid, entry.invalid, entry.not_applicable};
  }
}

void diff(const Watched& watched, const std::vector<CounterSnapshot>& snapshots, std::vector<KeywordOutcome>& out) {
  diff_keyword_counters(watched.entries, std::span(snapshots).subspan(watched.offset, watched.entries.size()),
                        watched.key_prefix, out);
}

// The path parameters of an interaction recorded against `path`: the
// router's when it routes to this template (or to the template it lost its
// route to, through the name mapping), else the explicit template's
// bindings, as far as the URL fits it.
struct Route {
  RouteParams params;
  const ParameterNameMap* names = nullptr;
};

Route explicit_route(const OperationsMap& map, std::string_view path, const RouteConflict* conflict,
                     const PathTemplate* explicit_template, std::string_view routing) {
  Route route;
  if (auto match = map.router.lookup(routing)) {
    if (*match->value == path) {
      route.params = {RouteParams::Kind::Router, std::move(match->params)};
      return route;
    }
    if (conflict != nullptr && *match->value == conflict->route) {
      route.params = {RouteParams::Kind::Router, std::move(match->params)};
      route.names = &conflict->mapping;
      return route;
    }
  }
  if (explicit_template != nullptr) {
    route.params.kind = RouteParams::Kind::List;
    match_template(*explicit_template, routing, route.params.pairs);
  }
  return route;
}

}  // namespace

SortedEntries sorted_entries(const KeywordCoverageMap& map) {
  SortedEntries entries;
  entries.reserve(map.size());
  for (const auto& [path, entry] : map) entries.emplace_back(path, &entry);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return entries;
}

void diff_keyword_counters(std::span<const std::pair<std::string_view, const KeywordEntry*>> entries,
                           std::span<const CounterSnapshot> before, std::string_view key_prefix,
                           std::vector<KeywordOutcome>& out) {
  const std::size_t count = std::min(entries.size(), before.size());
  for (std::size_t i = 0; i < count; ++i) {
    const KeywordEntry& now = *entries[i].second;
    const CounterSnapshot& was = before[i];
    const bool valid = now.valid > was.valid;
    const bool invalid = now.invalid > was.invalid;
    const bool skipped = now.not_applicable > was.not_applicable;
    if (!valid && !invalid && !skipped) continue;
    std::string key;
    key.reserve(key_prefix.size() + entries[i].first.size());
    key.append(key_prefix).append(entries[i].first);
    if (valid) out.push_back({key, KeywordOutcome::Kind::Valid});
    if (invalid) out.push_back({key, KeywordOutcome::Kind::Invalid});
    if (skipped) out.push_back({key, KeywordOutcome::Kind::Skipped});
  }
}

namespace {

// A batch for a template the map lacks counts for nothing; the user hears it
// once per method and path.
void warn_no_operation(OperationsMap& map, HttpMethod method, std::string_view path) {
  std::string named = method_and_path(method, path);
  warn_once(map, "interactions " + named,
            "Interactions given for " + named +
                " name no operation of the API description and count for nothing: the path is the template as "
                "the map holds it, base path included");
}

}  // namespace

std::vector<KeywordOutcome> process_explicit_interactions(OperationsMap& map, HttpMethod method,
                                                          std::string_view path,
                                                          std::span<const Interaction> interactions) {
  std::vector<KeywordOutcome> outcomes;
  const RouteConflict* conflict = nullptr;
  if (auto it = map.route_conflicts.find(std::string(path)); it != map.route_conflicts.end()) conflict = &it->second;

  const PathTemplate* explicit_template = nullptr;
  std::optional<PathTemplate> parsed;
  for (const FallbackRoute& route : map.fallback_routes) {
    if (route.text == path) {
      explicit_template = &route.template_;
      break;
    }
  }
  if (explicit_template == nullptr && path.find('#') != std::string_view::npos) {
    if (auto stripped = strip_template_fragment(path)) parsed = parse_path_template(*stripped);
    if (parsed) explicit_template = &*parsed;
  }

  auto index = find_path_entry(map.paths, path);
  Operation* operation = index ? find_operation_slot(map.paths[*index].item, method) : nullptr;
  if (operation == nullptr) {
    if (!interactions.empty()) warn_no_operation(map, method, path);
    return outcomes;
  }

  const RequestReads reads = request_reads(*operation);
  std::vector<Watched> parameters;
  std::vector<Watched> responses;
  std::size_t total = 0;
  for (const Parameter& parameter : operation->parameters) {
    Watched& watched = parameters.emplace_back();
    watched.entries = sorted_entries(parameter.keywords());
    watched.offset = total;
    // A body record is named by its media type, in both document shapes.
    const BodyParameter* body = parameter.body();
    watched.key_prefix = outcome_key_prefix("schema", method, path, location_text(parameter.location),
                                    body != nullptr ? std::string_view(body->media_type) : parameter.name());
    total += watched.entries.size();
  }
  auto watch_response = [&](const ResponseEntry& response, std::string_view status) {
    for (const ContentEntry& content : response.content) {
      Watched& watched = responses.emplace_back();
      watched.entries = sorted_entries(content.keywords);
      watched.offset = total;
      watched.key_prefix = outcome_key_prefix("response", method, path, status, content.media_type.essence);
      watched.content = &content;
      total += watched.entries.size();
    }
  };
  for (const ResponseEntry& response : operation->responses) watch_response(response, status_key_text(response.pattern));
  if (operation->has_default) watch_response(operation->default_response, "default");
  std::vector<CounterSnapshot> snapshots(total);

  RequestValues query = new_request_values();
  std::string storage;
  for (const Interaction& interaction : interactions) {
    if (operation->hits == 0) operation->first_hit = interaction.timestamp;
    operation->hits += 1;

    std::string_view routing = routing_path(map, interaction.request.url, storage);
    Route route = explicit_route(map, path, conflict, explicit_template, routing);

    BacktrackBudget budget;  // each interaction of the batch has its own
    // A side at a time, so the two bodies' values are never held together.
    ReadBodies read;
    const ExchangeHead head = exchange_head(interaction);
    read_request_body(map, *operation, method, path, head, read);
    {
      std::optional<RecordedRequest> copy;
      const RecordedRequest& request = read_request(interaction.request, read, copy);
      read_request_values(query, *operation, reads, request);
      for (std::size_t i = 0; i < operation->parameters.size(); ++i) {
        const bool watched = may_change(operation->parameters[i], i, read);
        if (watched) take_snapshot(parameters[i], snapshots);
        record_parameter(route.params, request, query, operation->parameters[i], i, read, route.names,
                         interaction.timestamp, budget);
        if (watched) diff(parameters[i], snapshots, outcomes);
      }
    }
    if (interaction.response) {
      read_response_body(map, *operation, method, path, head, read);
      // Only the content entry the body was read for counts anything.
      const Watched* traced = nullptr;
      if (read.response)
        for (const Watched& watched : responses)
          if (watched.content == read.response->entry) traced = &watched;
      if (traced != nullptr) take_snapshot(*traced, snapshots);
      record_read_response(*operation, response_view(*interaction.response, interaction.timestamp), read, budget);
      if (traced != nullptr) diff(*traced, snapshots, outcomes);
    }
    // A worker checks its batches when they are given, and said then what
    // its checking found.
    warn_stopped_values(map, *operation, method, path, interaction.request.url.path, map.replay);
  }
  return outcomes;
}

std::vector<KeywordOutcome> record_quindlefox_interactions(RecorderState& state, HttpMethod method,
                                                           std::string_view path,
                                                           std::vector<Interaction> interactions) {
  flush_buffered_interactions(state);
  std::vector<KeywordOutcome> outcomes = process_explicit_interactions(state.operations, method, path, interactions);
  if (state.interactions) {
    std::vector<BufferedInteraction>& buffer = *state.interactions;
    buffer.reserve(buffer.size() + interactions.size());
    for (Interaction& interaction : interactions) buffer.push_back({std::move(interaction), std::string(path)});
    state.processed = buffer.size();
  }
  return outcomes;
}

}  // namespace varnitel

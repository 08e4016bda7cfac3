#pragma once
// Test-only helpers for the reports: small maps from document texts, and
// handles on their records so a test can set the counters that recorded
// traffic would have moved.

#include <gtest/gtest.h>

#include <string_view>

#include "../openapi/openapi_test_util.h"
#include "openapi/operations/operations_map.h"
#include "openapi/reports/timestamp.h"

namespace varnitel::testing {

/// 2025-03-07T09:05:01Z, the moment every pinned report is made.
inline constexpr UtcInstant kReportTime{1741338301, 0};

inline Operation& operation(OperationsMap& map, std::string_view path, HttpMethod method) {
  auto index = find_path_entry(map.paths, path);
  if (!index) throw std::runtime_error("no path " + std::string(path));
  Operation* found = find_operation_slot(map.paths[*index].item, method);
  if (found == nullptr) throw std::runtime_error("no method at " + std::string(path));
  return *found;
}

inline Parameter& parameter(Operation& op, std::string_view name) {
  for (Parameter& p : op.parameters)
    if (p.name() == name || (p.body() != nullptr && p.body()->media_type == name)) return p;
  throw std::runtime_error("no parameter " + std::string(name));
}

inline KeywordEntry& entry(KeywordCoverageMap& map, std::string_view path) {
  KeywordEntry* found = map.find(path);
  if (found == nullptr) throw std::runtime_error("no entry " + std::string(path));
  return *found;
}

inline KeywordEntry& entry(Parameter& p, std::string_view path) { return entry(p.keywords(), path); }

inline void set_counts(KeywordEntry& e, std::uint64_t valid, std::uint64_t invalid, double first_covered = 0.0) {
  e.valid = valid;
  e.invalid = invalid;
  e.first_covered = first_covered;
}

/// Marks an operation as called `hits` times, first at `at`.
inline void hit(Operation& op, std::uint64_t hits, double at = 1000.0) {
  op.hits = hits;
  op.first_hit = at;
}

inline void hit(Parameter& p, std::uint64_t hits) { p.hits() = hits; }

inline void hit(ResponseEntry& r, std::uint32_t hits, float elapsed_sum = 0.0f, double at = 1000.0) {
  r.hits = hits;
  r.elapsed_sum = elapsed_sum;
  r.first_seen = at;
}

/// GET /pets (query limit, header X-Trace; responses 200 with a JSON
/// array body, 404) and POST /pets (a JSON request body; responses 201 and
/// default).
inline constexpr std::string_view kPetsDocument = R"({"openapi":"3.0.0","paths":{"/pets":{
  "get":{"operationId":"listPets","parameters":[
      {"name":"limit","in":"query","schema":{"type":"integer","minimum":1}},
      {"name":"X-Trace","in":"header","schema":{"type":"string"}}],
    "responses":{"200":{"description":"ok","content":{"application/json":{"schema":{"type":"array","maxItems":10}}}},
                 "404":{"description":"missing"}}},
  "post":{"requestBody":{"content":{"application/json":{"schema":{"type":"object","required":["name"]}}}},
    "responses":{"201":{"description":"created"},"default":{"description":"error"}}}}}})";

/// The pets map as traffic would leave it:
/// - GET called 3 times (first at 1000): limit sent every time with both
///   keywords covered, X-Trace never; 200 received 3 times in 0.75 s in
///   all, its body's maxItems violated once; 404 never.
/// - POST called once (at 2000): the body sent, "type" seen valid only,
///   "required" covered; 201 received once in 0.1 s; the default never;
///   an undeclared 418 twice in 0.5 s; errors "b" and "a" recorded.
inline OperationsMap pets_with_traffic() {
  OperationsMap map = build(kPetsDocument);
  Operation& get = operation(map, "/pets", HttpMethod::Get);
  hit(get, 3, 1000.0);
  Parameter& limit = parameter(get, "limit");
  hit(limit, 3);
  limit.fully_covered_at() = 1000.0;
  set_counts(entry(limit, ""), 3, 1);
  set_counts(entry(limit, "/type"), 3, 1, 1000.0);
  set_counts(entry(limit, "/minimum"), 3, 1, 1000.0);
  hit(get.responses[0], 3, 0.75f, 1000.0);
  ContentEntry& array = get.responses[0].content[0];
  array.hits = 3;
  set_counts(entry(array.keywords, "/type"), 3, 0, 1000.0);
  set_counts(entry(array.keywords, "/maxItems"), 2, 1, 1000.0);

  Operation& post = operation(map, "/pets", HttpMethod::Post);
  hit(post, 1, 2000.0);
  Parameter& body = parameter(post, "application/json");
  hit(body, 1);
  set_counts(entry(body, ""), 1, 0);
  set_counts(entry(body, "/type"), 1, 0);
  set_counts(entry(body, "/required"), 1, 1, 2000.0);
  hit(post.responses[0], 1, 0.1f, 2000.0);
  post.unexpected_responses.push_back({.status_code = 418, .first_seen = 2000.0, .hits = 2, .elapsed_sum = 0.5f});
  post.errors = {"b", "a"};
  return map;
}

}  // namespace varnitel::testing

/*
 * These helpers turn short literals into the objects the recorder tests feed in, and look up
 * operations to change. They build on each other: get calls request and interaction, and both
 * request and response pass their header lists through headers. Timestamps default to 1.0, so a
 * test that checks times has to give its own.
 */
#pragma once
// Test-only helpers: interactions built from plain texts, as the binding
// would hand them over, and a compact dump of JSON values.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "../openapi/openapi_test_util.h"
#include "json/writer.h"
#include "openapi/recorders/core.h"

namespace varnitel::testing {

using HeaderList = std::initializer_list<std::pair<std::string_view, std::string_view>>;

inline CaseInsensitiveHeaders headers(HeaderList list) {
  CaseInsensitiveHeaders out;
  for (auto [name, value] : list) out.insert(std::string(name), std::string(value));
  return out;
}

inline RecordedRequest request(HttpMethod method, std::string_view url, std::optional<std::string> body = std::nullopt,
                               HeaderList header_list = {}) {
  auto made = new_recorded_request(method, url, std::move(body), headers(header_list));
  // A URL that cannot be parsed marks the test as failed but does not stop it, so the caller goes
  // on with an empty request.
  if (!made) {
    ADD_FAILURE() << "bad test URL " << url << ": " << made.error().message;
    return {};
  }
  return std::move(*made);
}

inline RecordedResponse response(std::uint16_t status, std::optional<std::string> body = std::nullopt,
                                 HeaderList header_list = {}, float elapsed = 0.0f) {
  RecordedResponse out;
  out.status = status;
  out.body = std::move(body);
  out.headers = headers(header_list);
  out.elapsed = elapsed;
  return out;
}

inline Interaction interaction(RecordedRequest req, std::optional<RecordedResponse> res = std::nullopt,
                               double timestamp = 1.0) {
  return {std::move(req), std::move(res), timestamp};
}

inline Interaction get(std::string_view url, double timestamp = 1.0) {
  return interaction(request(HttpMethod::Get, url), std::nullopt, timestamp);
}

/// Compact JSON text, members in key order.
inline std::string dump(const Json& value) { return to_json(value); }

// The text must be the stored template, base path included. The result points into the map, so it
// must not be used after the paths change; an unknown path gives nullptr.
inline Operation* find_operation_mut(OperationsMap& map, std::string_view text, HttpMethod method) {
  auto index = find_path_entry(map.paths, text);
  if (!index) return nullptr;
  return find_operation_slot(map.paths[*index].item, method);
}

}  // namespace varnitel::testing

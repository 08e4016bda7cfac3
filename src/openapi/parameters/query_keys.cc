// Exploded query objects assembled from separate keys: members named after
// the schema's properties ("R=100&G=200"), or dotted keys under the
// parameter's name ("filter.a=1&filter.b.c=2", "ids.0=a&ids.1=b"), where
// the schema's "type" decides at each level between an object and an
// array. Groups are kept in ordered maps, so the value does not depend on
// the order of the keys; where several leaves meet one place, the first in
// query order wins. Tested by tests/cpp/recorders/query_keys_test.cc.

#include <map>  // std::map

#include "json/reader.h"
#include "openapi/parameters/parse.h"
#include "openapi/parameters/query.h"
#include "support/stack_guard.h"

namespace varnitel {
namespace {

using Group = std::vector<DottedPair>;

Json coerce_leaf(std::string_view value, const Json& schema) {
  return coerce_text(value, schema_value_hints(schema), CoercionProfile::assembled(), schema);
}

bool has_type(const Json& schema, std::string_view type) {
  if (!schema.is_object() || schema.empty()) return false;
  const Json* member = schema.find("type");
  return member != nullptr && member->is_string() && member->str() == type;
}

// An index segment: optional '+', decimal digits, at most 2^32 - 1.
std::optional<std::uint32_t> read_index(std::string_view head) {
  if (head.starts_with('+')) head.remove_prefix(1);
  if (head.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : head) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xffffffffULL) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Json nested_value(std::span<const DottedPair> pairs, const Json& schema, std::size_t depth);

// A key that names both a leaf and deeper members is read as the parent.
Json group_value(const Group& group, const Json& schema, std::size_t depth) {
  Group deeper;
  for (const DottedPair& pair : group)
    if (!pair.first.empty()) deeper.push_back(pair);
  if (!deeper.empty()) return nested_value(deeper, schema, depth + 1);
  return coerce_leaf(group.front().second, schema);
}

Json nested_value(std::span<const DottedPair> pairs, const Json& schema, std::size_t depth) {
  // The schema's own nesting bounds the recursion; the bound only guards
  // schemas that were not read by the JSON reader. At about 400 bytes a
  // level (-O2), where the thread's stack is short the rest is read on a
  // stack of its own.
  if (!stack_space_left()) return on_own_stack([&] { return nested_value(pairs, schema, depth); });
  if (depth < kMaxJsonDepth && has_type(schema, "object")) {
    const Json* properties = schema.find("properties");
    if (properties != nullptr && !properties->is_object()) properties = nullptr;
    std::map<std::string_view, Group> groups;
    for (const DottedPair& pair : pairs) {
      auto [head, rest] = split_first_segment(pair.first);
      groups[head].push_back({rest, pair.second});
    }
    std::vector<JsonMember> members;
    members.reserve(groups.size());
    for (const auto& [head, group] : groups) {
      const Json* member = properties != nullptr ? properties->find(head) : nullptr;
      members.push_back({Json::string(head), group_value(group, member != nullptr ? *member : empty_schema(), depth)});
    }
    return Json::object(std::move(members));
  }
  if (depth < kMaxJsonDepth && has_type(schema, "array")) {
    const Json* items = schema.find("items");
    const Json& item_schema = items != nullptr && items->is_object() ? *items : empty_schema();
    std::map<std::uint32_t, Group> groups;
    for (const DottedPair& pair : pairs) {
      auto [head, rest] = split_first_segment(pair.first);
      if (auto index = read_index(head)) groups[*index].push_back({rest, pair.second});
    }
    std::vector<Json> elements;
    elements.reserve(groups.size());
    for (const auto& [index, group] : groups) elements.push_back(group_value(group, item_schema, depth));
    return Json::array(std::move(elements));
  }
  if (pairs.empty()) return Json();
  return coerce_leaf(pairs.front().second, schema);
}

}  // namespace

std::pair<std::string_view, std::string_view> split_first_segment(std::string_view key) noexcept {
  std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return {key, {}};
  return {key.substr(0, dot), key.substr(dot + 1)};
}

Json object_from_properties(const RequestValues& maps, const Json& properties) {
  if (properties.empty() || maps.values.empty()) return Json::empty_object();
  std::vector<JsonMember> members;
  for (const JsonMember& member : properties.members()) {
    const std::vector<std::string>* values = maps.values.find(member.name());
    if (values == nullptr || values->empty()) continue;
    members.push_back({member.key, coerce_leaf(values->front(), member.value)});
  }
  return Json::object(std::move(members));
}

std::optional<std::vector<DottedPair>> collect_dotted_keys(const QueryValues& values, std::string_view name) {
  std::vector<DottedPair> pairs;
  for (std::size_t at : values.dotted_under(name)) {
    const QueryValues::Entry& entry = values.entries()[at];
    if (entry.values.empty()) continue;
    pairs.push_back({std::string_view(entry.key).substr(name.size() + 1), entry.values.front()});
  }
  if (pairs.empty()) return std::nullopt;
  return pairs;
}

Json build_nested_value(std::span<const DottedPair> pairs, const Json& schema) {
  return nested_value(pairs, schema, 0);
}

}  // namespace varnitel

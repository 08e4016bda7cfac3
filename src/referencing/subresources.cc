// The subresource table and the key scan.

#include "referencing/subresources.h"

namespace varnitel {
namespace {

// How a keyword holds subresources, before its value's type is looked at.
enum class Shape : std::uint8_t {
  None,
  Single,
  SingleIfObject,        // draft 4's additionalItems and additionalProperties
  ArrayOrSingle,         // "items" before 2020-12
  ArrayIfArray,
  MembersIfObject,
  // For "dependencies", where a member may also be an array of property names; such members are
  // skipped.
  ObjectMembersIfObject,
};

// One shape per draft column: 4, 6, 7, 2019-09, 2020-12 (and Unknown).
struct Row {
  std::string_view keyword;
  // Indexed by column(), so the order here must match the order of the drafts.
  Shape shapes[5];
};

using enum Shape;
// Draft 4's column is the union of every draft's keywords.
constexpr Row kRows[] = {
    {"not", {Single, Single, Single, Single, Single}},
    {"contains", {Single, Single, Single, Single, Single}},
    {"propertyNames", {Single, Single, Single, Single, Single}},
    {"if", {Single, None, Single, Single, Single}},
    {"then", {Single, None, Single, Single, Single}},
    {"else", {Single, None, Single, Single, Single}},
    {"contentSchema", {Single, None, None, Single, Single}},
    {"unevaluatedItems", {Single, None, None, Single, Single}},
    {"unevaluatedProperties", {Single, None, None, Single, Single}},
    {"additionalItems", {SingleIfObject, Single, Single, Single, None}},
    {"additionalProperties", {SingleIfObject, Single, Single, Single, Single}},
    {"items", {ArrayOrSingle, ArrayOrSingle, ArrayOrSingle, ArrayOrSingle, Single}},
    {"allOf", {ArrayIfArray, ArrayIfArray, ArrayIfArray, ArrayIfArray, ArrayIfArray}},
    {"anyOf", {ArrayIfArray, ArrayIfArray, ArrayIfArray, ArrayIfArray, ArrayIfArray}},
    {"oneOf", {ArrayIfArray, ArrayIfArray, ArrayIfArray, ArrayIfArray, ArrayIfArray}},
    {"prefixItems", {ArrayIfArray, None, None, None, ArrayIfArray}},
    {"definitions", {MembersIfObject, MembersIfObject, MembersIfObject, MembersIfObject, MembersIfObject}},
    {"properties", {MembersIfObject, MembersIfObject, MembersIfObject, MembersIfObject, MembersIfObject}},
    {"patternProperties", {MembersIfObject, MembersIfObject, MembersIfObject, MembersIfObject, MembersIfObject}},
    {"$defs", {MembersIfObject, None, None, MembersIfObject, MembersIfObject}},
    {"dependentSchemas", {MembersIfObject, None, None, MembersIfObject, MembersIfObject}},
    {"dependencies", {ObjectMembersIfObject, ObjectMembersIfObject, ObjectMembersIfObject, None, None}},
};

// The cast needs the drafts before 2020-12 to have the values 0 to 3, in column order. Anything
// from 2020-12 on shares column 4, which keeps the index inside shapes.
std::size_t column(Draft draft) {
  return draft >= Draft::Draft202012 ? 4 : static_cast<std::size_t>(draft);
}

// A keyword added to the table with a length outside these bounds would never be found unless the
// bounds change too.
const Row* find_row(std::string_view keyword) {
  // Every keyword of the table is 2 to 21 bytes long; the first byte and
  // the length settle nearly all misses before a full comparison.
  if (keyword.size() < 2 || keyword.size() > 21) return nullptr;
  for (const Row& row : kRows)
    if (row.keyword.size() == keyword.size() && row.keyword[0] == keyword[0] && row.keyword == keyword) return &row;
  return nullptr;
}

}  // namespace

// Takes the keyword's shape for the draft, then tests the value's type to choose the kind.
// ArrayElements is returned only for an array and the two member kinds only for an object, which
// Subresources relies on when it iterates without checking. The result points into value and
// copies nothing.
Subresources subresources_of_keyword(Draft draft, std::string_view keyword, const Json& value,
                                     bool walk_rules) noexcept {
  const Row* row = find_row(keyword);
  if (row == nullptr) return {};
  Shape shape = row->shapes[column(draft)];
  // The table has None here. With walk_rules, {"a": ["b"], "c": {}} yields the one subresource
  // under "c"; without, it yields nothing.
  if (walk_rules && draft == Draft::Draft201909 && keyword == "dependencies") shape = ObjectMembersIfObject;
  switch (shape) {
    case None: return {};
    case Single: return {SubresourceKind::Single, &value};
    case SingleIfObject:
      // In draft 4, "additionalProperties": false yields nothing, while from draft 6 on the
      // boolean is itself a subresource.
      return value.is_object() ? Subresources{SubresourceKind::Single, &value} : Subresources{};
    case ArrayOrSingle:
      // "items": [A, B] yields A and B; "items": A yields A itself, even when A is no object.
      return {value.is_array() ? SubresourceKind::ArrayElements : SubresourceKind::Single, &value};
    case ArrayIfArray:
      return value.is_array() ? Subresources{SubresourceKind::ArrayElements, &value} : Subresources{};
    case MembersIfObject:
      return value.is_object() ? Subresources{SubresourceKind::MemberValues, &value} : Subresources{};
    case ObjectMembersIfObject:
      return value.is_object() ? Subresources{SubresourceKind::ObjectMemberValues, &value} : Subresources{};
  }
  return {};
}

// Members that are not strings count as absent. The views in the result point into object, so it
// must outlive them. "$ref" has to be read before the identifier, because up to draft 7 it decides
// whether that identifier counts.
ResourceKeys scan_resource_keys(Draft draft, const Json& object) noexcept {
  ResourceKeys keys;
  auto string_of = [](const Json* value) -> std::optional<std::string_view> {
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->str();
  };
  keys.ref = string_of(object.find("$ref"));
  keys.schema = string_of(object.find("$schema"));
  if (draft <= Draft::Draft7) {
    auto candidate = string_of(object.find(draft == Draft::Draft4 ? "id" : "$id"));
    if (candidate) {
      bool fragment = candidate->starts_with('#');
      // An anchor counts even beside "$ref", as in anchors_of. In draft 7, "$id": "#a" sets only
      // has_anchor, "$id": "a.json" sets id, and "a.json" beside a string "$ref" sets neither.
      keys.has_anchor = fragment;
      if (!fragment && !keys.ref) keys.id = candidate;
    }
    return keys;
  }
  keys.id = string_of(object.find("$id"));
  // Tests the same keywords and drafts as anchors_of; a change to one needs the same change in the
  // other.
  keys.has_anchor = string_of(object.find("$anchor")).has_value() ||
                    (draft >= Draft::Draft202012 && string_of(object.find("$dynamicAnchor")).has_value());
  return keys;
}

}  // namespace varnitel

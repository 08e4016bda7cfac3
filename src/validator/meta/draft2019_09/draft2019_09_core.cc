// The draft 2019-09 core vocabulary check.
//
// A boolean holds; anything else but an object gets the "/type" error and
// nothing more; an object's members are checked in ascending byte order of
// their names, each of the nine core names by its row. No "format" is
// asserted (any string will do for "$schema", "$ref" and "$recursiveRef",
// and the names of "$vocabulary" are not looked at); "$id" must also match
// "^[^#]*#?$" and "$anchor" "^[A-Za-z][-A-Za-z0-9.:_]*$", tested by the
// process-wide pattern cells.

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2019_09/draft2019_09_scope.h"
#include "validator/meta/pattern_cells.h"

namespace varnitel::draft2019_09 {
namespace {

enum class Rule : std::uint8_t { None, Kind, Anchor, Id, Defs, Vocabulary };

struct Row {
  Rule rule;
  JsonType kind;               // the one type of the member's schema
  std::string_view type_path;  // the path of its "type"
};

constexpr NamedRule<Row> kRows[] = {
    {"$anchor", {Rule::Anchor, JsonType::String, "/properties/$anchor/type"}},
    {"$comment", {Rule::Kind, JsonType::String, "/properties/$comment/type"}},
    {"$defs", {Rule::Defs, JsonType::Object, "/properties/$defs/type"}},
    {"$id", {Rule::Id, JsonType::String, "/properties/$id/type"}},
    {"$recursiveAnchor", {Rule::Kind, JsonType::Boolean, "/properties/$recursiveAnchor/type"}},
    {"$recursiveRef", {Rule::Kind, JsonType::String, "/properties/$recursiveRef/type"}},
    {"$ref", {Rule::Kind, JsonType::String, "/properties/$ref/type"}},
    {"$schema", {Rule::Kind, JsonType::String, "/properties/$schema/type"}},
    {"$vocabulary", {Rule::Vocabulary, JsonType::Object, "/properties/$vocabulary/type"}},
};

constexpr MemberTable kMembers(kRows, Row{Rule::None, JsonType::Null, ""});

/// A string that `cell`'s pattern must match, else the pattern error at
/// `schema_path`.
template <class S>
bool matches(S& s, const SharedPattern& cell, std::string_view pattern, std::string_view schema_path,
             const Json& value, const PathOf<S>& path) {
  if (meta_pattern_matches(cell, value.str())) return true;
  return s.fail([&] { return meta_pattern_error(schema_path, path.to_location(), value, pattern); });
}

/// "$defs": an object of subschemas. The checks recurse through here once
/// per level of "$defs", so it keeps a frame of its own.
template <class S>
[[gnu::noinline]] bool check_defs(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  if (!value.is_object()) return fail_type(s, row.type_path, path, value, row.kind);
  for (const auto& member : value.members())
    if (!recursive_ref(s, member.value, path.push(member.name()))) return false;
  return true;
}

template <class S>
[[gnu::noinline]] bool check_member(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  if (!has_kind(value, row.kind)) return fail_type(s, row.type_path, path, value, row.kind);
  switch (row.rule) {
    case Rule::Anchor:
      return matches(s, anchor_regex_cell_draft2019_09(), kAnchorPatternDraft2019_09, "/properties/$anchor/pattern",
                     value, path);
    case Rule::Id:
      return matches(s, id_regex_cell_draft2019_09(), kIdFragmentPattern, "/properties/$id/pattern", value, path);
    case Rule::Vocabulary:
      for (const auto& member : value.members())
        if (!member.value.is_bool() && !fail_type(s, "/properties/$vocabulary/additionalProperties/type",
                                                  path.push(member.name()), member.value, JsonType::Boolean))
          return false;
      return true;
    case Rule::None:
    case Rule::Kind:
    case Rule::Defs:
      break;
  }
  return true;
}

template <class S>
bool core_checks(S& s, const Json& value, const PathOf<S>& path) {
  return check_schema_members(s, value, path, kMembers, [&](const Row& row, const Json& member, const PathOf<S>& child) {
    return row.rule == Rule::Defs ? check_defs(s, row, member, child) : check_member(s, row, member, child);
  });
}

}  // namespace

template <class S>
bool Core::check(S& s, const Json& value, const PathOf<S>& path) {
  return resource<Core>(s, [&] { return core_checks(s, value, path); });
}

VARNITEL_META_LOCATION_MODES(Core);

}  // namespace varnitel::draft2019_09

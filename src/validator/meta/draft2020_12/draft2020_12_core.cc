// The draft 2020-12 core vocabulary check and its definitions anchorString,
// uriString and uriReferenceString.
//
// A boolean holds; anything else but an object gets the "/type" error and
// nothing more; an object's members are checked in ascending byte order of
// their names, each of the nine core names by its row. The "uri" and
// "uri-reference" formats are not asserted (any string will do for
// "$schema", "$ref" and "$dynamicRef", and the names of "$vocabulary" are
// not looked at); "$id" must also match "^[^#]*#?$" and the anchors
// "^[A-Za-z_][-A-Za-z0-9._]*$", tested by the process-wide pattern cells.

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2020_12/draft2020_12_scope.h"
#include "validator/meta/pattern_cells.h"

namespace varnitel::draft2020_12 {
namespace {

enum class Rule : std::uint8_t { None, Anchor, Comment, Defs, Id, UriReference, Uri, Vocabulary };

constexpr NamedRule<Rule> kRows[] = {
    {"$anchor", Rule::Anchor},          {"$comment", Rule::Comment},        {"$defs", Rule::Defs},
    {"$dynamicAnchor", Rule::Anchor},   {"$dynamicRef", Rule::UriReference}, {"$id", Rule::Id},
    {"$ref", Rule::UriReference},       {"$schema", Rule::Uri},             {"$vocabulary", Rule::Vocabulary},
};

constexpr MemberTable kMembers(kRows, Rule::None);

struct UriString {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path) {
    return value.is_string() || fail_type(s, "/$defs/uriString/type", path, value, JsonType::String);
  }
};

/// "$defs": an object of subschemas. The checks recurse through here once
/// per level of "$defs", so it keeps a frame of its own.
template <class S>
[[gnu::noinline]] bool check_defs(S& s, const Json& value, const PathOf<S>& path) {
  if (!value.is_object()) return fail_type(s, "/properties/$defs/type", path, value, JsonType::Object);
  for (const auto& member : value.members())
    if (!dynamic_meta(s, member.value, path.push(member.name()))) return false;
  return true;
}

template <class S, bool Top>
[[gnu::noinline]] bool check_member(S& s, Rule rule, const Json& value, const PathOf<S>& path) {
  switch (rule) {
    case Rule::None:
    case Rule::Defs:
      return true;
    case Rule::Anchor:
      return reference<Core, Top, AnchorString>(s, value, path);
    case Rule::Comment:
      return value.is_string() || fail_type(s, "/properties/$comment/type", path, value, JsonType::String);
    case Rule::Id:
      if (!reference<Core, Top, UriReferenceString>(s, value, path)) return false;
      if (!value.is_string() || meta_pattern_matches(id_regex_cell_draft2020_12(), value.str())) return true;
      return s.fail(
          [&] { return meta_pattern_error("/properties/$id/pattern", path.to_location(), value, kIdFragmentPattern); });
    case Rule::UriReference:
      return reference<Core, Top, UriReferenceString>(s, value, path);
    case Rule::Uri:
      return reference<Core, Top, UriString>(s, value, path);
    case Rule::Vocabulary:
      if (!value.is_object()) return fail_type(s, "/properties/$vocabulary/type", path, value, JsonType::Object);
      for (const auto& member : value.members())
        if (!member.value.is_bool() && !fail_type(s, "/properties/$vocabulary/additionalProperties/type",
                                                  path.push(member.name()), member.value, JsonType::Boolean))
          return false;
      return true;
  }
  return true;
}

}  // namespace

template <class S>
bool AnchorString::check(S& s, const Json& value, const PathOf<S>& path) {
  if (!value.is_string()) return fail_type(s, "/$defs/anchorString/type", path, value, JsonType::String);
  if (meta_pattern_matches(anchor_regex_cell_draft2020_12(), value.str())) return true;
  return s.fail([&] {
    return meta_pattern_error("/$defs/anchorString/pattern", path.to_location(), value, kAnchorPatternDraft2020_12);
  });
}

template <class S>
bool UriReferenceString::check(S& s, const Json& value, const PathOf<S>& path) {
  return value.is_string() || fail_type(s, "/$defs/uriReferenceString/type", path, value, JsonType::String);
}

template <class S, bool Top>
bool Core::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_schema_members(s, value, path, kMembers, [&](Rule rule, const Json& member, const PathOf<S>& child) {
    return rule == Rule::Defs ? check_defs(s, member, child) : check_member<S, Top>(s, rule, member, child);
  });
}

bool Core::evaluated_property(const Json&, std::string_view name) noexcept {
  return kMembers.find(name) != Rule::None;
}

bool vocabulary_evaluated_item(const Json&, std::uint64_t) noexcept { return false; }

VARNITEL_META_LOCATION_MODES(AnchorString);
VARNITEL_META_LOCATION_MODES(UriReferenceString);
VARNITEL_DRAFT2020_12_FORMS(Core);

}  // namespace varnitel::draft2020_12

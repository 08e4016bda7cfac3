#pragma once
// Which members of a schema object hold subschemas (subresources), and in
// which shape, per draft; and what a schema object says about itself (its
// identifier, "$ref", "$schema" and whether it declares an anchor).

#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "json/value.h"
#include "referencing/draft.h"

namespace varnitel {

enum class SubresourceKind : std::uint8_t {
  Single = 0,              // the member's value itself, of whatever type
  ArrayElements = 1,       // each element of an array value
  MemberValues = 2,        // each member value of an object value
  ObjectMemberValues = 3,  // each member value of an object value that is an object
  NoSubresource = 4,
};

struct Subresources {
  SubresourceKind kind = SubresourceKind::NoSubresource;
  const Json* value = nullptr;

  /// The next subresource from `cursor` on (which moves past it), or
  /// nullptr when there is none: `for (std::size_t at = 0; auto* s = r.next(at);)`.
  const Json* next(std::size_t& cursor) const noexcept {
    switch (kind) {
      case SubresourceKind::Single: return cursor++ == 0 ? value : nullptr;
      case SubresourceKind::ArrayElements: return value->at(cursor++);
      case SubresourceKind::MemberValues: {
        auto members = value->members();
        return cursor < members.size() ? &members[cursor++].value : nullptr;
      }
      case SubresourceKind::ObjectMemberValues: {
        auto members = value->members();
        while (cursor < members.size())
          if (const Json& member = members[cursor++].value; member.is_object()) return &member;
        return nullptr;
      }
      case SubresourceKind::NoSubresource: return nullptr;
    }
    return nullptr;
  }

  /// Calls `visit(const Json&)` for each subresource in order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    switch (kind) {
      case SubresourceKind::Single: visit(*value); break;
      case SubresourceKind::ArrayElements:
        for (const Json& item : value->items()) visit(item);
        break;
      case SubresourceKind::MemberValues:
        for (const auto& member : value->members()) visit(member.value);
        break;
      case SubresourceKind::ObjectMemberValues:
        for (const auto& member : value->members())
          if (member.value.is_object()) visit(member.value);
        break;
      case SubresourceKind::NoSubresource: break;
    }
  }
};

/// The subresources one member (`keyword`: `value`) of a schema object
/// holds under `draft`. The resource walks of a registry build treat
/// "dependencies" in 2019-09 as in earlier drafts (`walk_rules`); the
/// subtree search of local reference targets does not.
Subresources subresources_of_keyword(Draft draft, std::string_view keyword, const Json& value,
                                     bool walk_rules = false) noexcept;
Subresources subresources_of_keyword(Draft draft, std::string_view keyword, Json&& value,
                                     bool walk_rules = false) = delete;  // it points into the value

/// What one pass over a schema object's members finds.
struct ResourceKeys {
  std::optional<std::string_view> id;      // the identifier that may change the base URI
  std::optional<std::string_view> ref;     // "$ref" when it is a string
  std::optional<std::string_view> schema;  // "$schema" when it is a string
  bool has_anchor = false;                 // exactly when anchors_of finds one
};

/// Up to draft 7 "id"/"$id" is no identifier beside a string "$ref" or when
/// it starts with "#"; from 2019-09 "$id" is taken as it is.
ResourceKeys scan_resource_keys(Draft draft, const Json& object) noexcept;
ResourceKeys scan_resource_keys(Draft draft, Json&& object) = delete;  // the views would dangle

}  // namespace varnitel

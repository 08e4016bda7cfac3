#pragma once
// One walk over an object instance's members for a list of names sorted in
// byte order (the order in which objects hold their members): each name is
// matched in a single merge step instead of a search per name.

#include <cstddef>      // std::size_t
#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

/// Calls `visit(i, member)` for every name i of `names` in order, with the
/// member's value, or nullptr when the object has no member of that name.
/// `name_of(i)` gives name i; the names must be sorted and distinct. A
/// `visit` returning false stops the walk (the result is then false).
template <class NameOf, class Visit>
bool walk_sorted_names(const Json& object, std::size_t count, NameOf&& name_of, Visit&& visit) {
  auto members = object.members();
  std::size_t m = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view name = name_of(i);
    const Json* found = nullptr;
    while (m < members.size()) {
      int c = json_detail::compare_names(members[m].name(), name);
      if (c < 0) {
        ++m;
        continue;
      }
      if (c == 0) found = &members[m++].value;
      break;
    }
    if (!visit(i, found)) return false;
  }
  return true;
}

}  // namespace varnitel

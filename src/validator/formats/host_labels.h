#pragma once
// Walking the dot-separated labels of a host name; private to the format
// checkers.

#include <cstddef>      // std::size_t
#include <string_view>  // std::string_view

namespace varnitel {

/// Calls `f(label)` for each label of `name` (split at every "."; empty
/// labels included) until it answers false; true when every label passed.
template <class F>
bool every_label(std::string_view name, F&& f) {
  for (std::size_t start = 0;;) {
    std::size_t dot = name.find('.', start);
    if (!f(name.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace varnitel

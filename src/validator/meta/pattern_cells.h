#pragma once
// The fixed patterns of the meta-schemas that constrain identifiers and
// anchors (2019-09 and 2020-12; their "format"s are not asserted, so these
// patterns are the only constraint on such a string). Each pattern lives in
// a process-wide cell, compiled on its first use, once, under the
// function-local static guard (a concurrent first user waits), and shared by
// every later check on every thread. A failed compilation leaves the cell
// empty for good, and an empty cell matches nothing.
//
// The engine is the backtracking setting with its defaults (a step limit of
// 1,000,000), where "^" and "$" anchor at the very start and the very end of
// the whole value: "$" never matches before a final line break, and "[^#]"
// matches line breaks too.

#include <string_view>  // std::string_view

#include "validator/pattern/engine.h"

namespace varnitel {

/// The "$id" pattern of the core vocabularies: no fragment but an empty one.
inline constexpr std::string_view kIdFragmentPattern = "^[^#]*#?$";
/// The 2019-09 anchor pattern: a letter, then letters, digits, "-", ".",
/// ":" and "_".
inline constexpr std::string_view kAnchorPatternDraft2019_09 = "^[A-Za-z][-A-Za-z0-9.:_]*$";
/// The 2020-12 anchor pattern: a letter or "_", then letters, digits, "-",
/// "." and "_" (no ":", unlike 2019-09's).
inline constexpr std::string_view kAnchorPatternDraft2020_12 = "^[A-Za-z_][-A-Za-z0-9._]*$";

/// Compiles the "$id" pattern: the fill routine of the "$id" cell of each
/// draft that has one (each cell compiles its own copy).
SharedPattern id_fragment_regex();
/// Compiles the anchor pattern of 2019-09, of 2020-12.
SharedPattern anchor_regex_draft2019_09();
SharedPattern anchor_regex_draft2020_12();

/// The cells of the 2019-09 core vocabulary check.
const SharedPattern& id_regex_cell_draft2019_09();
const SharedPattern& anchor_regex_cell_draft2019_09();

/// The cells of the 2020-12 core vocabulary check.
const SharedPattern& id_regex_cell_draft2020_12();
const SharedPattern& anchor_regex_cell_draft2020_12();

/// Whether a cell's pattern matches `text`: an empty cell, a mismatch and an
/// engine error (such as the step limit) all answer false.
inline bool meta_pattern_matches(const SharedPattern& cell, std::string_view text) noexcept {
  return cell != nullptr && cell->is_match(text);
}

}  // namespace varnitel

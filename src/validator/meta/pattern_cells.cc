// The process-wide pattern cells of the meta-schema checks.

#include "validator/meta/pattern_cells.h"

namespace varnitel {

// Compiles the identifier and anchor patterns: the plain functions compile anew on each call,
// while the cell accessors call them once and then return a reference to the same static.
SharedPattern id_fragment_regex() { return compile_ecma_pattern(kIdFragmentPattern); }

SharedPattern anchor_regex_draft2019_09() { return compile_ecma_pattern(kAnchorPatternDraft2019_09); }

SharedPattern anchor_regex_draft2020_12() { return compile_ecma_pattern(kAnchorPatternDraft2020_12); }

const SharedPattern& id_regex_cell_draft2019_09() {
  static const SharedPattern cell = id_fragment_regex();
  return cell;
}

const SharedPattern& anchor_regex_cell_draft2019_09() {
  static const SharedPattern cell = anchor_regex_draft2019_09();
  return cell;
}

const SharedPattern& id_regex_cell_draft2020_12() {
  static const SharedPattern cell = id_fragment_regex();
  return cell;
}

// Not interchangeable with the 2019-09 cell: "_a" matches here and fails there, while "a:b" does
// the opposite.
const SharedPattern& anchor_regex_cell_draft2020_12() {
  static const SharedPattern cell = anchor_regex_draft2020_12();
  return cell;
}

}  // namespace varnitel

// The "regex" format: whether a text is an ECMA-262 pattern in Unicode mode
// (patterns that need the backtracking engine included, whatever their
// size). The format stays strict while the "pattern" keyword also reads the
// few Annex B forms that descriptions write: a "regex" string is judged as
// ECMA-262 defines it. The format validator keeps the answers of one
// evaluation run; this parses every time.
#include "regex_dialect/translate.h"
#include "validator/formats/checkers.h"

namespace varnitel {

bool check_regex(std::string_view text) { return is_ecma_regex(text); }

}  // namespace varnitel

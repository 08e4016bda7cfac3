// The "regex" format: whether a text is an ECMA-262 pattern the validator
// can use, which is whether the translation for the regular-expression
// engines accepts it (patterns that need the backtracking engine included).
// The format validator keeps the answers of one evaluation run; this asks
// the translation every time.
#include "regex_dialect/translate.h"
#include "validator/formats/checkers.h"

namespace varnitel {

bool check_regex(std::string_view text) { return translate_ecma_regex(text).is_valid(); }

}  // namespace varnitel

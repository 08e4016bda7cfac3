// The "regex" format: whether a text is an ECMA-262 pattern the validator
// can use.
//
// For now the answer is the pattern syntax parser's: the translation of
// patterns for the regular-expression engines (which passes on what the
// parser accepts, back-references and look-arounds included) is not in yet;
// once it is, this asks the translation instead.
#include "regex_dialect/parse.h"
#include "validator/formats/checkers.h"

namespace varnitel {

bool check_regex(std::string_view text) { return parse_ecma_regex(text).has_value(); }

}  // namespace varnitel

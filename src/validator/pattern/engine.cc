// The engine choice for one translated pattern, and the texts of the match
// errors.
//
// Under `Linear` only RE2 runs patterns. Under `Backtracking` (the default)
// RE2 still runs every pattern it can, since its matching time is linear
// whatever the pattern; PCRE2 takes the patterns that need backtracking
// (look-around, back-references) and those RE2 refuses for capacity; when
// PCRE2 refuses the engine text for size it gets the translation's compact
// form of the same language (classes and counted bodies written once). A
// pattern RE2 refuses for any other reason is refused outright: the
// translation writes nothing RE2 should reject, so such a refusal is a
// fault that PCRE2 must not paper over with its own reading.
//
// Tested by tests/cpp/validator/pattern/validator_pattern_engine_test.cc.

#include "validator/pattern/engine.h"

#include "regex_dialect/translate.h"

namespace varnitel {

std::string_view pattern_match_error_text(PatternMatchError error) noexcept {
  switch (error) {
    case PatternMatchError::BacktrackLimit:
      return "Max limit for backtracking count exceeded";
    case PatternMatchError::StackLimit:
      return "Max stack size exceeded for backtracking";
    case PatternMatchError::Failure:
      break;
  }
  return "Regex engine failure";
}

SharedPattern compile_translated_pattern(std::string_view text, std::string_view backtracking_text,
                                         bool needs_backtracking, const PatternEngine& engine) {
  if (const auto* linear = std::get_if<PatternEngine::Linear>(&engine.choice)) {
    if (needs_backtracking) return nullptr;
    LinearEngineLimits limits;
    if (linear->size_limit) limits.size_limit = *linear->size_limit;
    if (linear->dfa_size_limit) limits.dfa_size_limit = *linear->dfa_size_limit;
    auto compiled = compile_on_linear_engine(text, limits);
    return compiled ? *compiled : nullptr;
  }
  const auto& backtracking = std::get<PatternEngine::Backtracking>(engine.choice);
  if (!needs_backtracking) {
    LinearEngineLimits limits;
    if (backtracking.size_limit) limits.size_limit = *backtracking.size_limit;
    if (backtracking.dfa_size_limit) limits.dfa_size_limit = *backtracking.dfa_size_limit;
    auto compiled = compile_on_linear_engine(text, limits);
    if (compiled) return *compiled;
    if (compiled.error() != EngineRefusal::Capacity) return nullptr;
  }
  BacktrackingEngineLimits limits;
  if (backtracking.backtrack_limit) limits.backtrack_limit = *backtracking.backtrack_limit;
  limits.size_limit = backtracking.size_limit;
  auto compiled = compile_on_backtracking_engine(text, limits);
  if (!compiled && compiled.error() == EngineRefusal::Capacity && !backtracking_text.empty())
    compiled = compile_on_backtracking_engine(backtracking_text, limits);
  return compiled ? *compiled : nullptr;
}

SharedPattern compile_ecma_pattern(std::string_view pattern, const PatternEngine& engine) {
  auto translation = translate_ecma_regex(pattern, RegexSyntax::Lenient);
  if (!translation.is_valid()) return nullptr;
  return compile_translated_pattern(translation.engine_text(pattern), translation.backtracking_text,
                                    translation.needs_backtracking, engine);
}

}  // namespace varnitel

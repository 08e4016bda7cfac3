// The per-compilation pattern cache.
//
// One map from the untranslated text to its translation and one compiled
// pattern per engine setting. A setting of the other variant contributes
// nothing: the linear slot is compiled with the `Linear` limits or the
// defaults, the backtracking slot with the `Backtracking` limits or the
// defaults, so a slot's content never depends on which keyword filled it.
//
// Tested by tests/cpp/validator/pattern/validator_pattern_cache_test.cc.

#include "validator/pattern/cache.h"

#include "regex_dialect/translate.h"

namespace varnitel {

std::shared_ptr<const PatternTranslation> translate_pattern_cached(PatternCache& cache, std::string_view pattern) {
  if (auto found = cache.entries_.find(pattern); found != cache.entries_.end()) return found->second.translation;
  auto translation = translate_ecma_regex(pattern, RegexSyntax::Lenient);
  if (translation.kind == EcmaTranslation::Kind::TooLarge || translation.kind == EcmaTranslation::Kind::Unsupported) {
    // Remembered as refused: such a pattern is not translated again.
    cache.entries_.emplace(std::string(pattern), PatternCache::Entry{nullptr, nullptr, nullptr});
    return nullptr;
  }
  if (!translation.is_valid()) return nullptr;
  auto shared = std::make_shared<const PatternTranslation>(
      PatternTranslation{std::string(translation.engine_text(pattern)), std::move(translation.backtracking_text),
                         translation.needs_backtracking, translation.automaton_may_thrash,
                         std::move(translation.automaton), translation.leading_look_ahead});
  cache.entries_.emplace(std::string(pattern), PatternCache::Entry{shared, nullptr, nullptr});
  return shared;
}

SharedPattern PatternCache::compile_slot(std::string_view pattern, const PatternEngine& engine) {
  auto translation = translate_pattern_cached(*this, pattern);
  if (!translation) return nullptr;
  auto& entry = entries_.find(pattern)->second;  // only valid translations are not null
  SharedPattern& slot = engine.is_linear() ? entry.linear : entry.backtracking;
  if (!slot)
    slot = compile_translated_pattern({translation->text, translation->backtracking_text,
                                       translation->needs_backtracking, translation->automaton_may_thrash,
                                       translation->automaton, translation->leading_look_ahead},
                                      engine);
  return slot;
}

SharedPattern compile_regex_pattern(PatternCache& cache, std::string_view pattern, const PatternEngine& engine) {
  if (engine.is_linear()) return cache.compile_slot(pattern, engine);
  return cache.compile_slot(pattern, PatternEngine{PatternEngine::Linear{}});
}

SharedPattern compile_backtracking_pattern(PatternCache& cache, std::string_view pattern,
                                           const PatternEngine& engine) {
  if (!engine.is_linear()) return cache.compile_slot(pattern, engine);
  return cache.compile_slot(pattern, PatternEngine{});
}

SharedPattern compile_pattern(PatternCache& cache, std::string_view pattern, const PatternEngine& engine) {
  return cache.compile_slot(pattern, engine);
}

}  // namespace varnitel

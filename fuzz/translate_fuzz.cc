// Any bytes as an ECMA-262 pattern (read leniently, as the keywords read
// patterns), translated and compiled on both engines: the translation never
// crashes; a pattern without look-around or back-references that RE2
// accepts, PCRE2 accepts too (in the engine text or its compact form)
// unless the translation said its program may be over PCRE2's capacity;
// RE2 refuses such a pattern only for capacity; and both engines, and
// PCRE2 on either form, give the same answer on a few subjects (PCRE2 may
// stop at its limits instead), as does the engine choice (PCRE2 first with
// RE2 behind it where the automaton may thrash, which always answers).
// Patterns that need backtracking only have to compile or be refused
// without a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "regex_dialect/translate.h"
#include "validator/pattern/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnitel;
  std::string_view pattern(reinterpret_cast<const char*>(data), size);
  auto translation = translate_ecma_regex(pattern, RegexSyntax::Lenient);
  if (translation.kind == EcmaTranslation::Kind::Invalid) {
    if (is_ecma_regex(pattern, RegexSyntax::Lenient)) std::abort();
    return 0;
  }
  if (!is_ecma_regex(pattern, RegexSyntax::Lenient)) std::abort();
  if (!translation.is_valid()) return 0;  // too large for any engine
  std::string_view text = translation.engine_text(pattern);
  if (translation.kind == EcmaTranslation::Kind::Unchanged && text != pattern) std::abort();
  if (text.size() > kEngineTextLimit || translation.backtracking_text.size() > kEngineTextLimit) std::abort();
  BacktrackingEngineLimits limits;
  limits.backtrack_limit = 100'000;
  auto backtracking = compile_on_backtracking_engine(text, limits);
  decltype(backtracking) compact = std::unexpected(EngineRefusal::Capacity);
  if (!translation.backtracking_text.empty())
    compact = compile_on_backtracking_engine(translation.backtracking_text, limits);
  if (translation.needs_backtracking) return 0;
  auto linear = compile_on_linear_engine(text, {});
  if (!linear) {
    if (linear.error() != EngineRefusal::Capacity) std::abort();
    return 0;
  }
  if (!backtracking && !compact && !translation.over_backtracking_capacity) std::abort();
  SharedPattern chosen = compile_translated_pattern(
      {text, translation.backtracking_text, false, translation.automaton_may_thrash}, PatternEngine{});
  if (!chosen) std::abort();
  const std::string subjects[] = {"", std::string(pattern), "a", "abc\n", "0_9 \u3000\u00e9\U0001F600", "\r\n\t"};
  for (const auto& subject : subjects) {
    auto expected = (*linear)->search(subject);
    if (!expected) std::abort();  // RE2 always answers
    for (const auto* other : {&backtracking, &compact}) {
      if (!*other) continue;
      auto found = (**other)->search(subject);
      if (found && *found != *expected) std::abort();
    }
    if (chosen->engine() != RegexEngineKind::Backtracking && chosen->search(subject) != expected) std::abort();
  }
  return 0;
}

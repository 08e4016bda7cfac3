// Any bytes as an ECMA-262 pattern (read leniently, as the keywords read
// patterns), translated and compiled on both engines: the translation never
// crashes; a pattern without look-around or back-references that RE2
// accepts, PCRE2 accepts too (in the engine text or its compact form)
// unless the translation said its program may be over PCRE2's capacity;
// RE2 refuses such a pattern only for capacity; and both engines, and
// PCRE2 on either form, give the same answer on a few subjects (PCRE2 may
// stop at its limits instead), as do the engine choice (PCRE2 first with
// RE2 behind it where the automaton may thrash, which always answers) and
// the automaton that counts its work (built for every such pattern, not
// only the marked ones). Patterns that need backtracking have to compile
// or be refused without a crash, and PCRE2 must answer them alike with and
// without its start-of-match optimisations. The coverage layer's proofs
// hold on every subject: a pattern it proves universal matches each, one
// it proves never matching matches none.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lumvex/analysis.h"
#include "regex_dialect/automaton.h"
#include "regex_dialect/translate.h"
#include "validator/pattern/engine.h"

namespace {

struct Unmetered final : varnitel::AutomatonMeter {
  bool pay(const varnitel::AutomatonWork&) noexcept override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnitel;
  std::string_view pattern(reinterpret_cast<const char*>(data), size);
  auto translation = translate_ecma_regex(pattern, RegexSyntax::Lenient);
  if (translation.kind == EcmaTranslation::Kind::Invalid) {
    if (is_ecma_regex(pattern, RegexSyntax::Lenient)) std::abort();
    return 0;
  }
  if (!is_ecma_regex(pattern, RegexSyntax::Lenient)) std::abort();
  if (!translation.is_valid()) return 0;  // too large for any engine, or read otherwise by them
  std::string_view text = translation.engine_text(pattern);
  if (translation.kind == EcmaTranslation::Kind::Unchanged && text != pattern) std::abort();
  if (text.size() > kEngineTextLimit || translation.backtracking_text.size() > kEngineTextLimit) std::abort();
  const std::string subjects[] = {"", std::string(pattern), "a", "abc\n", "0_9 \u3000\u00e9\U0001F600", "\r\n\t",
                                  "a\u00e9b"};
  BacktrackingEngineLimits limits;
  limits.backtrack_limit = 100'000;
  limits.start_optimize = !translation.leading_look_ahead;
  auto backtracking = compile_on_backtracking_engine(text, limits);
  decltype(backtracking) compact = std::unexpected(EngineRefusal::Capacity);
  if (!translation.backtracking_text.empty())
    compact = compile_on_backtracking_engine(translation.backtracking_text, limits);
  if (translation.needs_backtracking) {
    if (!backtracking) return 0;
    limits.start_optimize = false;
    auto plain = compile_on_backtracking_engine(text, limits);
    if (!plain) std::abort();
    for (const auto& subject : subjects) {
      auto found = (*backtracking)->search(subject), expected = (*plain)->search(subject);
      if (found && expected && *found != *expected) std::abort();
    }
    return 0;
  }
  auto linear = compile_on_linear_engine(text, {});
  if (!linear) {
    if (linear.error() != EngineRefusal::Capacity) std::abort();
    return 0;
  }
  if (!backtracking && !compact && !translation.over_backtracking_capacity) std::abort();
  SharedPattern chosen = compile_translated_pattern(
      {text, translation.backtracking_text, false, translation.automaton_may_thrash, translation.automaton}, PatternEngine{});
  if (!chosen) std::abort();
  RegexParseOptions options;
  options.syntax = RegexSyntax::Lenient;
  auto parsed = parse_ecma_regex(pattern, options);
  auto automaton = parsed ? CodePointAutomaton::build(parsed->root) : nullptr;
  const bool universal = is_universal_pattern(pattern), never = is_never_matching_pattern(pattern);
  for (const auto& subject : subjects) {
    auto expected = (*linear)->search(subject);
    if (!expected) std::abort();  // RE2 always answers
    if ((universal && !*expected) || (never && *expected)) std::abort();
    for (const auto* other : {&backtracking, &compact}) {
      if (!*other) continue;
      auto found = (**other)->search(subject);
      if (found && *found != *expected) std::abort();
    }
    if (chosen->engine() != RegexEngineKind::Backtracking && chosen->search(subject) != expected) std::abort();
    Unmetered meter;
    if (automaton && (automaton->search(subject, meter) == AutomatonAnswer::Match) != *expected) std::abort();
  }
  return 0;
}

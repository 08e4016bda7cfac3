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
// Linear, though, is not fast where RE2's automaton thrashes: a counted
// class after a point that many offsets reach (`a.{20}c`, an e-mail check
// ending in `\.\S{2,20}$`) has more states than any cache holds, and RE2
// then runs its NFA at some 200 ns a byte, where a backtracking matcher
// takes a few steps at each start. So, with backtracking available, such a
// pattern runs on PCRE2 first, under a limit that a few steps a byte stay
// within, and RE2 (its caches kept small) decides what PCRE2 gives up on,
// or, for a charged match, the translation's automaton that counts its
// work, so a budget can stop it: as fast as a backtracking matcher where
// one is fast, never slower than an NFA where it is not, and every answer
// RE2's.
//
// A recorded value's scans are paid from an allowance that grows with the
// schema and the value (`BacktrackBudget::pay_scan_slowly`, below).
//
// Tested by tests/cpp/validator/pattern/validator_pattern_engine_test.cc.

#include "validator/pattern/engine.h"

#include <vector>  // std::vector

#include "json/value.h"
#include "regex_dialect/translate.h"
#include "support/saturating.h"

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

namespace {

// What scanning every string and member name of `value` once costs.
std::uint64_t scan_size(const Json& value) {
  std::uint64_t steps = 0;
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json* at = pending.back();
    pending.pop_back();
    if (at->is_string()) {
      steps = saturating_add(steps, scan_steps(at->str().size()));
    } else if (at->is_array()) {
      for (const Json& item : at->items()) pending.push_back(&item);
    } else if (at->is_object()) {
      for (const JsonMember& member : at->members()) {
        steps = saturating_add(steps, scan_steps(member.name().size()));
        pending.push_back(&member.value);
      }
    }
  }
  return steps;
}

}  // namespace

bool BacktrackBudget::pay_scan_slowly(std::uint64_t steps) noexcept {
  if (stopped_) {
    stop();
    return false;
  }
  if (!raised_) {
    raised_ = true;
    if (value_ != nullptr) {
      try {
        scan_ = saturating_add(scan_, saturating_multiply(schema_size_, scan_size(*value_)));
      } catch (...) {
        // Out of memory while counting: nothing is raised by it.
      }
    }
    if (steps <= scan_) {
      scan_ -= steps;
      return true;
    }
  }
  // Past the allowance: the interaction's steps pay the rest.
  std::uint64_t rest = steps - scan_;
  scan_ = 0;
  return pay(rest);
}

namespace {

LinearEngineLimits linear_limits(const std::optional<std::uint64_t>& size_limit,
                                 const std::optional<std::uint64_t>& dfa_size_limit, const TranslatedPattern& pattern) {
  LinearEngineLimits limits;
  if (size_limit) limits.size_limit = *size_limit;
  if (dfa_size_limit) limits.dfa_size_limit = *dfa_size_limit;
  limits.automaton_may_thrash = pattern.automaton_may_thrash;
  if (pattern.automaton_may_thrash) limits.automaton = pattern.automaton;
  return limits;
}

}  // namespace

SharedPattern compile_translated_pattern(const TranslatedPattern& pattern, const PatternEngine& engine) {
  if (const auto* linear = std::get_if<PatternEngine::Linear>(&engine.choice)) {
    if (pattern.needs_backtracking) return nullptr;
    auto compiled =
        compile_on_linear_engine(pattern.text, linear_limits(linear->size_limit, linear->dfa_size_limit, pattern));
    return compiled ? *compiled : nullptr;
  }
  const auto& backtracking = std::get<PatternEngine::Backtracking>(engine.choice);
  BacktrackingEngineLimits limits;
  if (backtracking.backtrack_limit) limits.backtrack_limit = *backtracking.backtrack_limit;
  limits.size_limit = backtracking.size_limit;
  limits.start_optimize = !pattern.leading_look_ahead;
  SharedPattern behind;  // RE2 behind PCRE2, for a pattern whose automaton may thrash
  if (!pattern.needs_backtracking) {
    auto compiled = compile_on_linear_engine(
        pattern.text, linear_limits(backtracking.size_limit, backtracking.dfa_size_limit, pattern));
    if (compiled && !pattern.automaton_may_thrash) return *compiled;
    if (!compiled && compiled.error() != EngineRefusal::Capacity) return nullptr;
    if (compiled) behind = *compiled;
  }
  auto compiled = compile_on_backtracking_engine(pattern.text, limits, behind);
  if (!compiled && compiled.error() == EngineRefusal::Capacity && !pattern.backtracking_text.empty())
    compiled = compile_on_backtracking_engine(pattern.backtracking_text, limits, behind);
  return compiled ? *compiled : behind;  // RE2 alone where PCRE2 refuses
}

SharedPattern compile_ecma_pattern(std::string_view pattern, const PatternEngine& engine) {
  auto translation = translate_ecma_regex(pattern, RegexSyntax::Lenient);
  if (!translation.is_valid()) return nullptr;
  return compile_translated_pattern({translation.engine_text(pattern), translation.backtracking_text,
                                     translation.needs_backtracking, translation.automaton_may_thrash,
                                     translation.automaton, translation.leading_look_ahead},
                                    engine);
}

}  // namespace varnitel

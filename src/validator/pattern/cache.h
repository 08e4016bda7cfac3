#pragma once
// The pattern cache of one compilation: each distinct pattern text is
// translated once and compiled at most once per engine setting, and every
// validator that uses the text shares the result.
//
/// PatternCache cache;  // owned by the compilation's state
/// SharedPattern a = compile_pattern(cache, "^\\d+$", engine);
/// SharedPattern b = compile_pattern(cache, "^\\d+$", engine);  // a == b

#include <memory>         // std::shared_ptr
#include <string>         // std::string
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map

#include "validator/pattern/engine.h"

namespace varnitel {

/// A valid pattern's translation as the cache keeps it.
struct PatternTranslation {
  std::string text;  // the engine text (the pattern itself when unchanged)
  std::string backtracking_text;  // PCRE2's compact form, when there is one
  bool needs_backtracking = false;
  bool automaton_may_thrash = false;
  std::shared_ptr<const CodePointAutomaton> automaton;  // when one was built
  bool leading_look_ahead = false;
};

/// Keyed by the pattern text exactly as written in the schema. Only valid
/// patterns get an entry (one without a translation when the pattern is too
/// large to translate or no engine reads it as ECMA-262 does); an invalid
/// pattern is translated again each time it is asked for, and a refused
/// compilation leaves its slot empty. One compilation runs on one thread,
/// so the cache has no lock; the compiled patterns it hands out may be used
/// from any thread.
class PatternCache {
 public:
  PatternCache() = default;
  // Per compilation: copies would split the sharing it exists for.
  PatternCache(const PatternCache&) = delete;
  PatternCache& operator=(const PatternCache&) = delete;
  PatternCache(PatternCache&&) = default;
  PatternCache& operator=(PatternCache&&) = default;

  /// Entries: distinct valid pattern texts seen so far.
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const PatternTranslation> translation;
    SharedPattern backtracking;  // compiled under a `Backtracking` setting
    SharedPattern linear;        // compiled under a `Linear` setting
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  friend std::shared_ptr<const PatternTranslation> translate_pattern_cached(PatternCache&, std::string_view);
  friend SharedPattern compile_regex_pattern(PatternCache&, std::string_view, const PatternEngine&);
  friend SharedPattern compile_backtracking_pattern(PatternCache&, std::string_view, const PatternEngine&);
  friend SharedPattern compile_pattern(PatternCache&, std::string_view, const PatternEngine&);

  // Compiles into the slot that `engine`'s variant names, with its limits.
  SharedPattern compile_slot(std::string_view pattern, const PatternEngine& engine);

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

/// The cached translation of `pattern` (read in `RegexSyntax::Lenient`);
/// empty when it is not a valid ECMA-262 pattern, too large to translate,
/// or one the engines would read otherwise.
std::shared_ptr<const PatternTranslation> translate_pattern_cached(PatternCache& cache, std::string_view pattern);

/// `pattern` compiled for the linear engine alone (RE2), with the limits of
/// `engine` when it is `Linear` and the defaults otherwise. Empty when the
/// pattern is invalid or refused (look-around and back-references always
/// are).
SharedPattern compile_regex_pattern(PatternCache& cache, std::string_view pattern, const PatternEngine& engine);

/// `pattern` compiled with backtracking available (RE2 or PCRE2, see
/// `compile_translated_pattern`), with the limits of `engine` when it is
/// `Backtracking` and the defaults otherwise. Empty when invalid or refused.
SharedPattern compile_backtracking_pattern(PatternCache& cache, std::string_view pattern,
                                           const PatternEngine& engine);

/// The engine choice of every keyword that compiles patterns: `Linear`
/// means `compile_regex_pattern`, anything else
/// `compile_backtracking_pattern`. An empty result is the keyword's
/// Format "regex" compile error.
SharedPattern compile_pattern(PatternCache& cache, std::string_view pattern, const PatternEngine& engine);

}  // namespace varnitel

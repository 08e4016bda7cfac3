#pragma once
// ECMA-262 patterns into the one dialect that both regular-expression engines
// of the validator (RE2 and PCRE2) read the same way.
//
/// auto t = translate_ecma_regex("^\\d{3}$");
/// // t.kind == EcmaTranslation::Kind::Rewritten, t.text == "^[0-9]{3}$"
/// std::string_view engine_text = t.engine_text("^\\d{3}$");

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <memory>       // std::shared_ptr
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "regex_dialect/automaton.h"
#include "regex_dialect/parse.h"

namespace varnitel {

/// The engine text of a translation is refused past this many bytes: a
/// program that large would take the engines seconds and gigabytes to
/// build, and no real pattern comes near it.
inline constexpr std::size_t kEngineTextLimit = std::size_t{1} << 20;

/// The largest program PCRE2 compiles, in code units (its link size of 2).
inline constexpr std::size_t kBacktrackingProgramLimit = 65535;

/// The positions a pattern may track at offsets that are not fixed before
/// its automaton counts as one that may thrash: 2^10 subsets fit a lazy
/// automaton's cache (`a.{8}c` scans a MiB in some 5 ms, `a.{12}c` in 25).
inline constexpr std::size_t kTrackedPositionLimit = 10;

/// The answer of `translate_ecma_regex`.
struct EcmaTranslation {
  enum class Kind : std::uint8_t {
    Unchanged,  // the pattern text is already the engine text
    Rewritten,  // `text` replaces it
    Invalid,    // not an ECMA-262 pattern; no detail is kept
    TooLarge,   // a pattern, but no engine can hold its program
    /// A pattern the engines would read otherwise than ECMA-262 does: a
    /// back-reference that may read a capture ECMA-262 has cleared
    /// (`references_read_otherwise`) or that sits in a look-behind, which
    /// ECMA-262 matches right to left.
    Unsupported,
  };

  Kind kind = Kind::Invalid;
  /// The engine text when Rewritten; empty otherwise.
  std::string text;
  /// The backtracking engine's compact form of the same language, to compile
  /// when it refuses the engine text for size; empty when there is none.
  /// Each large class and each body of a counted repetition is written once
  /// as a group of a trailing (?(DEFINE)...) and called where it occurs.
  std::string backtracking_text;
  /// Only the backtracking engine can run the pattern: it uses look-around
  /// or back-references, counts a repetition beyond the linear engine's
  /// 1000 (which reads "{" of a count of nine digits or more as a literal),
  /// or only its compact form (which the linear engine cannot read) stays
  /// within `kEngineTextLimit`.
  bool needs_backtracking = false;
  /// A look-ahead can come before the first character: the backtracking
  /// engine is to run it without its start-of-match optimisations, which
  /// misread such a pattern (`(?=a)b?a` finds nothing in "a").
  bool leading_look_ahead = false;
  /// The backtracking engine may refuse both forms for size: the upper
  /// bound of its program is over `kBacktrackingProgramLimit`. The linear
  /// engine runs such a pattern if it needs no backtracking.
  bool over_backtracking_capacity = false;
  /// The linear engine's lazy automaton may need more states than a cache
  /// holds: more than `kTrackedPositionLimit` positions can be active at
  /// offsets that are not fixed (`a.{20}c`, `^\S+@\S+\.\S{2,20}$`), so its
  /// states may be any of their subsets. A conservative reading: every
  /// pattern whose states can multiply so is marked, and some that cannot.
  bool automaton_may_thrash = false;
  /// For a pattern whose automaton may thrash and that needs no
  /// backtracking, the automaton that counts its work (regex_dialect/
  /// automaton.h); empty otherwise, or when its program would be too large.
  std::shared_ptr<const CodePointAutomaton> automaton;

  /// Whether there is an engine text to compile.
  bool is_valid() const noexcept { return kind == Kind::Unchanged || kind == Kind::Rewritten; }
  /// The text to compile: `pattern` itself when Unchanged, else `text`.
  std::string_view engine_text(std::string_view pattern) const noexcept {
    return kind == Kind::Unchanged ? pattern : std::string_view(text);
  }
};

/// Parses `pattern` as ECMA-262 (Unicode mode, or `syntax`; nesting limit
/// 250) and writes its parsed form back out in the engine dialect: Unicode
/// semantics, "^" and "$" at the ends of the text only, every class as
/// explicit code point ranges (so \d \w \s and their negations, "." and
/// \p{..} mean exactly what ECMA-262 says on either engine), named groups as
/// numbered ones. Pure; time and memory linear in the pattern's length (and
/// in the automaton's program, when one is built).
EcmaTranslation translate_ecma_regex(std::string_view pattern, RegexSyntax syntax = RegexSyntax::Unicode);

/// Whether `pattern` is an ECMA-262 pattern (in `syntax`), whatever its
/// size: the parse alone (`check_ecma_regex`), without building the sets of
/// classes or writing an engine text.
bool is_ecma_regex(std::string_view pattern, RegexSyntax syntax = RegexSyntax::Unicode);

/// Whether a back-reference of `parsed` may read a capture that ECMA-262
/// has cleared: ECMA-262 clears the captures inside a repeated group at the
/// start of each repetition, where both engines keep the last one a group
/// made, so `^(?:(a)|b)+\1$` matches "ab" (the second repetition cleared
/// "a") and `^(a\1?){4}$` does not match ten "a" (\1 is cleared inside its
/// own group each time). False when every reference reads what ECMA-262
/// reads: no group that may repeat holds both it and its capture, or the
/// capture comes first in the sequence that holds both and is set on every
/// way through it; and any group that may repeat around the capture alone
/// sets it on every way through its body. Also true for a reference in a
/// look-behind.
bool references_read_otherwise(const ParsedRegex& parsed);

}  // namespace varnitel

#pragma once
// ECMA-262 patterns into the one dialect that both regular-expression engines
// of the validator (RE2 and PCRE2) read the same way.
//
/// auto t = translate_ecma_regex("^\\d{3}$");
/// // t.kind == EcmaTranslation::Kind::Rewritten, t.text == "^[0-9]{3}$"
/// std::string_view engine_text = t.engine_text("^\\d{3}$");

#include <cstdint>      // std::uint8_t
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// The answer of `translate_ecma_regex`.
struct EcmaTranslation {
  enum class Kind : std::uint8_t {
    Unchanged,  // the pattern text is already the engine text
    Rewritten,  // `text` replaces it
    Invalid,    // not an ECMA-262 pattern (Unicode mode); no detail is kept
  };

  Kind kind = Kind::Invalid;
  /// The engine text when Rewritten; empty otherwise.
  std::string text;
  /// Only the backtracking engine can run the pattern: it uses look-around
  /// or back-references, or counts a repetition beyond the linear engine's
  /// 1000 (which reads "{" of a count of nine digits or more as a literal).
  bool needs_backtracking = false;

  bool is_valid() const noexcept { return kind != Kind::Invalid; }
  /// The text to compile: `pattern` itself when Unchanged, else `text`.
  std::string_view engine_text(std::string_view pattern) const noexcept {
    return kind == Kind::Unchanged ? pattern : std::string_view(text);
  }
};

/// Parses `pattern` as ECMA-262 (Unicode mode, nesting limit 250) and writes
/// its parsed form back out in the engine dialect: Unicode semantics, "^"
/// and "$" at the ends of the text only, every class as explicit code point
/// ranges (so \d \w \s and their negations, "." and \p{..} mean exactly what
/// ECMA-262 says on either engine), named groups as numbered ones. Pure.
EcmaTranslation translate_ecma_regex(std::string_view pattern);

}  // namespace varnitel

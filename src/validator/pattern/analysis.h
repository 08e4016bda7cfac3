#pragma once
// Literal patterns: the shapes of schema patterns that need no
// regular-expression engine ('^x-', '^id$', '^(get|put)$', '^\S*$'),
// recognised on the text exactly as written and matched by byte comparison.
//
/// auto kind = analyse_pattern("^(get|put)$");
/// // kind->tag == PatternKind::Tag::LiteralSet, kind->matches("put") == true

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

namespace varnitel {

/// What `analyse_pattern` recognised. Texts are ASCII, the pattern's
/// literal characters with their escaping backslashes removed.
struct PatternKind {
  enum class Tag : std::uint8_t {
    Prefix,        // `text` begins the string (the empty text begins every string)
    Exact,         // the string is `text`
    LiteralSet,    // the string is one of `alternatives` (at least one; may repeat or be empty)
    NoWhitespace,  // the string holds no ECMA-262 white space or line terminator
  };

  Tag tag = Tag::NoWhitespace;
  std::string text;
  std::vector<std::string> alternatives;

  static PatternKind prefix(std::string text) { return {Tag::Prefix, std::move(text), {}}; }
  static PatternKind exact(std::string text) { return {Tag::Exact, std::move(text), {}}; }
  static PatternKind literal_set(std::vector<std::string> alternatives) {
    return {Tag::LiteralSet, {}, std::move(alternatives)};
  }
  static PatternKind no_whitespace() { return {}; }

  /// Whether the pattern matches `s`: byte comparisons, no case folding;
  /// allocates nothing.
  bool matches(std::string_view s) const noexcept;
  /// The bytes of `s` that `matches` compares or decodes at most: what the
  /// check is charged by.
  std::size_t bytes_read(std::string_view s) const noexcept;

  friend bool operator==(const PatternKind&, const PatternKind&) = default;
};

/// The literal kind of a pattern, or nothing when it needs an engine:
/// '^\S*$' is NoWhitespace; '^(' alternatives ')$' whose every alternative is
/// literal is a LiteralSet; otherwise '^' literal characters is a Prefix, and
/// with a final unescaped '$' an Exact. Literal characters are ASCII letters,
/// digits, '-', '/' and '_', and the escapes \$ \- \. \/ \_.
std::optional<PatternKind> analyse_pattern(std::string_view pattern);

/// Whether `text` (UTF-8) holds one of the 25 ECMA-262 white-space and
/// line-terminator code points: U+0009..U+000D, U+0020, U+00A0, U+1680,
/// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF. The same
/// set as \s in translated patterns.
bool contains_ecma_whitespace(std::string_view text) noexcept;

}  // namespace varnitel

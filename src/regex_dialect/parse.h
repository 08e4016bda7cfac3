#pragma once
// ECMA-262 pattern syntax (RegExp, Unicode mode: the dialect JSON Schema's
// "pattern", "patternProperties" and "regex" format use) into the parsed form
// of regex_dialect/ast.h.
//
/// auto parsed = parse_ecma_regex("^(?<id>\\d{2,4})-\\p{L}+$");
/// if (!parsed) std::puts(parsed.error().message().data());  // and .offset

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t, std::uint32_t, SIZE_MAX
#include <expected>     // std::expected
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "regex_dialect/ast.h"
#include "support/stack_guard.h"

namespace varnitel {

/// The default nesting limit: at most this many groups open at once, and at
/// most this many non-leaf nodes on any path of the parsed tree.
inline constexpr std::size_t kRegexNestingLimit = 250;

/// The stack the readers of a tree of that height may take: the translation
/// writes it back with about 150 bytes a level and the parser resolves
/// group names with about 90 (-O2; some 37 KiB and 21 KiB at the limit).
/// The entry points that walk a tree run on a stack of their own when the
/// caller's has less than this left (support/stack_guard.h).
inline constexpr std::size_t kRegexTreeStack = 64 * 1024 * kStackScale;

enum class RegexErrorCode : std::uint8_t {
  InvalidUtf8,
  TrailingBackslash,
  InvalidEscape,
  InvalidUnicodeEscape,
  InvalidPropertyName,
  InvalidClassRange,     // a class escape such as \d as the end of a range
  RangeOutOfOrder,
  UnterminatedClass,
  NothingToRepeat,
  IncompleteQuantifier,
  QuantifierOutOfOrder,
  LoneQuantifierBrackets,  // "{" or "}" that is not a quantifier
  LoneBracket,             // "]" outside a class
  UnterminatedGroup,
  UnmatchedParenthesis,
  InvalidGroup,
  InvalidGroupName,
  DuplicateGroupName,
  InvalidNamedReference,
  InvalidBackReference,  // \N beyond the number of groups
  NestingTooDeep,
  ClassesTooLarge,  // past RegexParseOptions::class_range_limit; the text is a pattern
};

struct RegexError {
  RegexErrorCode code;
  std::size_t offset;  // byte offset of the offending construct in the pattern

  /// The fixed text of the code: "nothing to repeat", ...
  std::string_view message() const noexcept;
  /// "nothing to repeat at offset 3"
  std::string to_string() const;
};

std::string_view regex_error_message(RegexErrorCode code) noexcept;

/// Which texts the parser accepts.
enum class RegexSyntax : std::uint8_t {
  /// ECMA-262 Unicode mode alone.
  Unicode,
  /// Unicode mode, and also the Annex B reading of the forms real API
  /// descriptions write although Unicode mode refuses them: an identity
  /// escape of a non-syntax punctuation character or a space (\- \_ \# \@
  /// \: \' \" \% \= \! \< \> \, \; \& \~ \` "\ ") and a lone "]", "{" or
  /// "}", each standing for the character itself, and a class range with a
  /// class escape at either end ([\w-.], [\d-\s]), standing for both ends and
  /// the hyphen. Every one of these is an error in Unicode mode, so a text
  /// Unicode mode accepts reads the same either way.
  Lenient,
};

struct RegexParseOptions {
  /// Readers of the tree recurse once per level, so a raised limit raises
  /// their stack use with it (values above 65534 count as 65534).
  std::size_t nesting_limit = kRegexNestingLimit;
  RegexSyntax syntax = RegexSyntax::Unicode;
  /// The most ranges that the sets built for classes may hold together. A
  /// class builds a set of its own when it merges escapes or characters or
  /// is negated, once per distinct text; a class of one escape shares that
  /// escape's set. Past the limit the rest of the text is only checked, and
  /// a pattern without errors gives ClassesTooLarge: memory stays bounded
  /// for a caller that has no use for larger sets.
  std::size_t class_range_limit = SIZE_MAX;
};

struct ParsedRegex {
  RegexNode root;
  std::uint32_t capture_count = 0;
  std::vector<std::string> group_names;  // [i] names group i + 1; empty when unnamed
  bool has_look_around = false;
  bool has_back_reference = false;
  /// The largest count written in braces ("a{2,5}" gives 5); counts beyond
  /// 32 bits read as 4294967295.
  std::uint32_t largest_count = 0;
};

/// Parses `pattern` (UTF-8). Syntax follows ECMA-262 Pattern[+UnicodeMode]:
/// no Annex B forms (a lone "{", "}" or "]", "\a", octal escapes and "\c"
/// without a letter are errors), \d \w \s and \b by their ASCII and
/// WhiteSpace/LineTerminator definitions, \p{..} by General_Category,
/// Script, Script_Extensions and the binary properties ECMA-262 lists,
/// "." not matching \n \r U+2028 U+2029. Assertions cannot be quantified.
/// A lone surrogate (\uD800) matches nothing in UTF-8 text and becomes an
/// empty class. Duplicate group names are an error.
std::expected<ParsedRegex, RegexError> parse_ecma_regex(std::string_view pattern,
                                                         const RegexParseOptions& options = {});

/// The verdict of `parse_ecma_regex` (the same error, never
/// ClassesTooLarge) without building the sets of classes, which only
/// property names and range order decide: for callers that need no more,
/// whatever the pattern's size.
std::expected<void, RegexError> check_ecma_regex(std::string_view pattern, const RegexParseOptions& options = {});

}  // namespace varnitel

// The texts of the pattern syntax errors, one per code.

#include <charconv>  // std::to_chars
#include <string>    // std::string

#include "regex_dialect/parse.h"

namespace varnitel {

// Turns a syntax error into text for people. The switch maps a code to a string literal, so the
// view returned stays valid after the RegexError is gone and costs no allocation.
// RegexError::message forwards to it, and to_string joins that text with the offset in a new
// string.
std::string_view regex_error_message(RegexErrorCode code) noexcept {
  // There is no default case, so a compiler that warns of unhandled enumerators can point out a
  // new code that has no text.
  switch (code) {
    case RegexErrorCode::InvalidUtf8:
      return "invalid UTF-8";
    case RegexErrorCode::TrailingBackslash:
      return "\\ at end of pattern";
    case RegexErrorCode::InvalidEscape:
      return "invalid escape";
    case RegexErrorCode::InvalidUnicodeEscape:
      return "invalid Unicode escape";
    case RegexErrorCode::InvalidPropertyName:
      return "invalid property name";
    case RegexErrorCode::InvalidClassRange:
      return "invalid character class range";
    case RegexErrorCode::RangeOutOfOrder:
      return "range out of order in character class";
    case RegexErrorCode::UnterminatedClass:
      return "unterminated character class";
    case RegexErrorCode::NothingToRepeat:
      return "nothing to repeat";
    case RegexErrorCode::IncompleteQuantifier:
      return "incomplete quantifier";
    case RegexErrorCode::QuantifierOutOfOrder:
      return "numbers out of order in {} quantifier";
    case RegexErrorCode::LoneQuantifierBrackets:
      return "lone quantifier brackets";
    case RegexErrorCode::LoneBracket:
      return "lone ']'";
    case RegexErrorCode::UnterminatedGroup:
      return "unterminated group";
    case RegexErrorCode::UnmatchedParenthesis:
      return "unmatched ')'";
    case RegexErrorCode::InvalidGroup:
      return "invalid group";
    case RegexErrorCode::InvalidGroupName:
      return "invalid capture group name";
    case RegexErrorCode::DuplicateGroupName:
      return "duplicate capture group name";
    case RegexErrorCode::InvalidNamedReference:
      return "invalid named reference";
    case RegexErrorCode::InvalidBackReference:
      return "back-reference to a group that does not exist";
    case RegexErrorCode::NestingTooDeep:
      return "pattern nested too deeply";
    case RegexErrorCode::ClassesTooLarge:
      return "character classes too large";
  }
  // Reached only by a value that no case names; without it such a value would run off the end of
  // the function.
  return "invalid pattern";
}

std::string_view RegexError::message() const noexcept { return regex_error_message(code); }

// For the pattern "a)" this gives "unmatched ')' at offset 1"; the parser counts offsets in bytes
// from 0, not in characters.
std::string RegexError::to_string() const {
  // Digits through to_chars: g++ 12 warns falsely on string + to_string.
  char digits[24];
  // A 64-bit offset has at most 20 digits, so the buffer suffices and the error code is not looked
  // at.
  auto end = std::to_chars(digits, digits + sizeof digits, offset).ptr;
  std::string out(message());
  // to_chars writes no terminating null, so the digits are appended as a pointer range.
  out.append(" at offset ").append(digits, end);
  return out;
}

}  // namespace varnitel

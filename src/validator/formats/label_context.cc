// The code point and contextual rules for one Unicode label of a host name,
// after the IDNA2008 exceptions and contextual rules (RFC 5892): letters,
// marks and decimal digits by general category, the listed exceptions, and
// the context each CONTEXTJ and CONTEXTO code point needs:
//
//   U+200C ZERO WIDTH NON-JOINER  after a virama, or between a left- or
//                                 dual-joining and a right- or dual-joining
//                                 character, transparent ones skipped
//   U+200D ZERO WIDTH JOINER      after a virama
//   U+00B7 MIDDLE DOT             between two "l"
//   U+0375 GREEK KERAIA           before a Greek character
//   U+05F3, U+05F4 GERESH, GERSHAYIM  after a Hebrew character
//   U+30FB KATAKANA MIDDLE DOT    in a label with Hiragana, Katakana or Han
//   U+0660..U+0669, U+06F0..U+06F9  the two Arabic-Indic digit sets unmixed
//
// A virama is canonical combining class 9; scripts and joining types are
// ICU's.
//
// Tested by formats_hostname_test.cc and the format suite.
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t
#include <vector>   // std::vector

#include "support/utf8.h"
#include "validator/formats/checkers.h"

namespace varnitel {

namespace {

constexpr std::uint8_t kViramaCombiningClass = 9;

bool is_mark(char32_t c) noexcept {
  auto category = u_charType(static_cast<UChar32>(c));
  return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK || category == U_ENCLOSING_MARK;
}

// Ll, Lu, Lt, Lm, Lo, Mn, Mc, Nd.
bool has_allowed_category(char32_t c) noexcept {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_LOWERCASE_LETTER: case U_UPPERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_NON_SPACING_MARK: case U_COMBINING_SPACING_MARK: case U_DECIMAL_DIGIT_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_disallowed_exception(char32_t c) noexcept {
  return c == 0x0640 || c == 0x07FA || c == 0x302E || c == 0x302F || (c >= 0x3031 && c <= 0x3035) || c == 0x303B;
}

bool is_pvalid_exception(char32_t c) noexcept {
  return c == 0x00DF || c == 0x03C2 || c == 0x06FD || c == 0x06FE || c == 0x0F0B || c == 0x3007;
}

UScriptCode script_of(char32_t c) noexcept {
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  return U_SUCCESS(status) ? script : USCRIPT_INVALID_CODE;
}

int joining_type(char32_t c) noexcept {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_JOINING_TYPE);
}

bool is_virama(char32_t c) noexcept {
  return u_getCombiningClass(static_cast<UChar32>(c)) == kViramaCombiningClass;
}

// The joining context of a ZERO WIDTH NON-JOINER at `at`: a left- or
// dual-joining character before it and a right- or dual-joining one after
// it, transparent characters between them skipped. Each scan stops at the
// first character that is not transparent, so the label is read a bounded
// number of times whatever the count of non-joiners.
bool joins_around(const std::vector<char32_t>& points, std::size_t at) noexcept {
  std::size_t before = at;
  while (before > 0 && joining_type(points[before - 1]) == U_JT_TRANSPARENT) --before;
  if (before == 0) return false;
  int left = joining_type(points[before - 1]);
  if (left != U_JT_LEFT_JOINING && left != U_JT_DUAL_JOINING) return false;
  std::size_t after = at + 1;
  while (after < points.size() && joining_type(points[after]) == U_JT_TRANSPARENT) ++after;
  if (after == points.size()) return false;
  int right = joining_type(points[after]);
  return right == U_JT_RIGHT_JOINING || right == U_JT_DUAL_JOINING;
}

}  // namespace

bool check_label_context(std::string_view label) {
  std::vector<char32_t> points;
  points.reserve(label.size());
  for (std::size_t at = 0; at < label.size();) {
    auto bytes = reinterpret_cast<const unsigned char*>(label.data()) + at;
    if (utf8_sequence_length(bytes, label.size() - at) == 0) return false;
    points.push_back(utf8_next(label, at));
  }
  if (points.empty()) return true;
  if (is_mark(points.front())) return false;

  bool arabic_indic = false, extended_arabic_indic = false, katakana_middle_dot = false, japanese = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    char32_t c = points[i];
    bool has_before = i > 0, has_after = i + 1 < points.size();
    switch (c) {
      case 0x200C:
        if (!(has_before && is_virama(points[i - 1])) && !joins_around(points, i)) return false;
        continue;
      case 0x200D:
        if (!has_before || !is_virama(points[i - 1])) return false;
        continue;
      case 0x00B7:
        if (!has_before || points[i - 1] != U'l' || !has_after || points[i + 1] != U'l') return false;
        continue;
      case 0x0375:
        if (!has_after || script_of(points[i + 1]) != USCRIPT_GREEK) return false;
        continue;
      case 0x05F3: case 0x05F4:
        if (!has_before || script_of(points[i - 1]) != USCRIPT_HEBREW) return false;
        continue;
      case 0x30FB:
        katakana_middle_dot = true;
        continue;
      default:
        break;
    }
    if (c < 0x80) continue;
    if (!japanese) {
      UScriptCode script = script_of(c);
      japanese = script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA || script == USCRIPT_HAN;
    }
    arabic_indic = arabic_indic || (c >= 0x0660 && c <= 0x0669);
    extended_arabic_indic = extended_arabic_indic || (c >= 0x06F0 && c <= 0x06F9);
    if (is_pvalid_exception(c)) continue;
    if (is_disallowed_exception(c) || !has_allowed_category(c)) return false;
  }
  if (arabic_indic && extended_arabic_indic) return false;
  return !katakana_middle_dot || japanese;
}

}  // namespace varnitel

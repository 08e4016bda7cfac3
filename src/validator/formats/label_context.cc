// The code point and contextual rules for one Unicode label of a host name,
// after the IDNA2008 exceptions and contextual rules (RFC 5892, RFC 5893 for
// the digits): letters, marks and decimal digits by general category, the
// listed exceptions, and the context each CONTEXTJ and CONTEXTO code point
// needs (a middle dot between two "l", a keraia before Greek, a geresh after
// Hebrew, a zero width joiner after a virama, a katakana middle dot with some
// Japanese, and no mix of the two Arabic-Indic digit sets).
//
// Tested by formats_hostname_test.cc and the format suite.
#include <unicode/uchar.h>

#include <algorithm>  // std::binary_search, std::is_sorted
#include <array>      // std::array
#include <cstddef>    // std::size_t
#include <optional>   // std::optional
#include <vector>     // std::vector

#include "support/utf8.h"
#include "validator/formats/checkers.h"

namespace varnitel {

namespace {

// Canonical_Combining_Class=Virama, sorted.
constexpr std::array<char32_t, 50> kViramas{
    0x094D,  0x09CD,  0x0A4D,  0x0ACD,  0x0B4D,  0x0BCD,  0x0C4D,  0x0CCD,  0x0D4D,  0x0DCA,
    0x0E3A,  0x0F84,  0x1039,  0x1714,  0x1734,  0x17D2,  0x1A60,  0x1B44,  0x1BAA,  0x1BF2,
    0x1BF3,  0x2D7F,  0xA806,  0xA8C4,  0xA953,  0xABED,  0x10A3F, 0x11046, 0x1107F, 0x110B9,
    0x11133, 0x111C0, 0x11235, 0x112EA, 0x1134D, 0x11442, 0x114C2, 0x115BF, 0x1163F, 0x116B6,
    0x1172B, 0x11839, 0x119E0, 0x11A34, 0x11A47, 0x11A99, 0x11C3F, 0x11D44, 0x11D45, 0x11D97,
};
static_assert(std::is_sorted(kViramas.begin(), kViramas.end()));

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
    std::optional<char32_t> before = i > 0 ? std::optional(points[i - 1]) : std::nullopt;
    std::optional<char32_t> after = i + 1 < points.size() ? std::optional(points[i + 1]) : std::nullopt;
    if (c == 0x00B7) {
      if (before != U'l' || after != U'l') return false;
    } else if (c == 0x0375) {
      if (!after || *after < 0x0370 || *after > 0x03FF) return false;
    } else if (c == 0x05F3 || c == 0x05F4) {
      if (!before || *before < 0x0590 || *before > 0x05FF) return false;
    } else if (c == 0x200D) {
      if (!before || !std::binary_search(kViramas.begin(), kViramas.end(), *before)) return false;
    } else if (c == 0x30FB) {
      katakana_middle_dot = true;
    } else if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)) {
      japanese = true;
    } else if (c >= 0x0660 && c <= 0x0669) {
      arabic_indic = true;
    } else if (c >= 0x06F0 && c <= 0x06F9) {
      extended_arabic_indic = true;
    } else if (c == 0x0640 || c == 0x07FA || c == 0x302E || c == 0x302F || (c >= 0x3031 && c <= 0x3035) ||
               c == 0x303B) {
      return false;
    } else if (c == 0x06FD || c == 0x06FE || c == 0x0F0B || c == 0x200C || c == 0x3007 || c < 0x80) {
      continue;
    } else if (!has_allowed_category(c)) {
      return false;
    }
  }
  if (arabic_indic && extended_arabic_indic) return false;
  return !katakana_middle_dot || japanese;
}

}  // namespace varnitel

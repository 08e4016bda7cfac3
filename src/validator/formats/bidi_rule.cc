// The Bidi rule of internationalised domain names (RFC 5893, section 2).
//
// A name is a Bidi domain name when any of its labels holds a character of
// Bidi class R, AL or AN; then every label, its ASCII labels included, must
// read the same way in either base direction:
//
//   1. the first character is L (a left-to-right label) or R or AL (a
//      right-to-left label);
//   2. a right-to-left label holds only R, AL, AN, EN, ES, CS, ET, ON, BN
//      and NSM;
//   3. it ends in R, AL, EN or AN, then any number of NSM;
//   4. it holds EN or AN, not both;
//   5. a left-to-right label holds only L, EN, ES, CS, ET, ON, BN and NSM;
//   6. it ends in L or EN, then any number of NSM.
//
// Any other name passes. The classes are ICU's.
//
// Tested by formats_hostname_test.cc and the format suite.
#include <unicode/uchar.h>

#include <cstddef>  // std::size_t

#include "support/utf8.h"
#include "validator/formats/checkers.h"
#include "validator/formats/host_labels.h"

namespace varnitel {

namespace {

UCharDirection direction_of(char32_t c) noexcept { return u_charDirection(static_cast<UChar32>(c)); }

// R, AL and AN: the classes that make a Bidi domain name, and those a
// right-to-left label holds besides the neutral ones.
bool is_right_to_left(UCharDirection d) noexcept {
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER;
}

// The classes both kinds of label may hold besides their own.
bool is_neutral(UCharDirection d) noexcept {
  return d == U_EUROPEAN_NUMBER || d == U_EUROPEAN_NUMBER_SEPARATOR || d == U_COMMON_NUMBER_SEPARATOR ||
         d == U_EUROPEAN_NUMBER_TERMINATOR || d == U_OTHER_NEUTRAL || d == U_BOUNDARY_NEUTRAL ||
         d == U_DIR_NON_SPACING_MARK;
}

bool label_passes(std::string_view label) noexcept {
  if (label.empty()) return true;
  std::size_t at = 0;
  UCharDirection first = direction_of(utf8_next(label, at));
  bool right_to_left = first == U_RIGHT_TO_LEFT || first == U_RIGHT_TO_LEFT_ARABIC;
  if (!right_to_left && first != U_LEFT_TO_RIGHT) return false;
  bool european_digits = false, arabic_digits = false;
  UCharDirection last = first;  // the last class that is not NSM
  while (at < label.size()) {
    UCharDirection d = direction_of(utf8_next(label, at));
    bool own = right_to_left ? is_right_to_left(d) : d == U_LEFT_TO_RIGHT;
    if (!own && !is_neutral(d)) return false;
    european_digits = european_digits || d == U_EUROPEAN_NUMBER;
    arabic_digits = arabic_digits || d == U_ARABIC_NUMBER;
    if (d != U_DIR_NON_SPACING_MARK) last = d;
  }
  if (!right_to_left) return last == U_LEFT_TO_RIGHT || last == U_EUROPEAN_NUMBER;
  return !(european_digits && arabic_digits) &&
         (last == U_RIGHT_TO_LEFT || last == U_RIGHT_TO_LEFT_ARABIC || last == U_EUROPEAN_NUMBER ||
          last == U_ARABIC_NUMBER);
}

bool is_bidi_domain_name(std::string_view name) noexcept {
  for (std::size_t at = 0; at < name.size();) {
    // ASCII holds no right-to-left class: skip it without asking ICU.
    if (static_cast<unsigned char>(name[at]) < 0x80) {
      ++at;
      continue;
    }
    if (is_right_to_left(direction_of(utf8_next(name, at)))) return true;
  }
  return false;
}

}  // namespace

bool check_bidi_rule(std::string_view name) {
  return !is_bidi_domain_name(name) || every_label(name, label_passes);
}

}  // namespace varnitel

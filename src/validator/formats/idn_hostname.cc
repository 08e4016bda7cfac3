// Internationalised host names: UTS #46 processing (ICU) to the ASCII form
// with the STD3 rules, the hyphen checks and the DNS length checks, then the
// ASCII form's host name rules, then the code point and context rules on
// every label of the Unicode form.
//
// Processing is non-transitional (ß and ς stay themselves); the Bidi rule
// and ICU's own CONTEXTJ test are not asked for: the context rules of
// label_context.cc stand in for the latter.
//
// Tested by formats_hostname_test.cc and the format suite.
#include <unicode/uidna.h>

#include <climits>  // INT32_MAX
#include <cstddef>  // std::size_t
#include <memory>   // std::unique_ptr
#include <string>   // std::string

#include "validator/formats/checkers.h"
#include "validator/formats/host_labels.h"

namespace varnitel {

namespace {

struct IdnaCloser {
  void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};

const UIDNA* uts46() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_USE_STD3_RULES | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return instance.get();
}

using IdnaConversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

// One ICU conversion of `name` into `out`; false when ICU fails outright or,
// with `strict`, reports any error for the name.
bool convert(IdnaConversion conversion, std::string_view name, std::string& out, bool strict) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || name.size() > INT32_MAX / 4) return false;
  out.resize(name.size() + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = conversion(idna, name.data(), static_cast<int32_t>(name.size()), out.data(),
                                static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (strict && info.errors != 0)) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}

bool is_lower_letters_and_dots(std::string_view text) noexcept {
  for (char c : text)
    if (c != '.' && (c < 'a' || c > 'z')) return false;
  return true;
}

}  // namespace

bool check_idn_hostname(std::string_view text) {
  std::string ascii;
  if (!convert(uidna_nameToASCII_UTF8, text, ascii, true)) return false;
  if (!check_hostname(ascii)) return false;

  std::string unicode;
  std::string_view labels = ascii;
  if (!is_lower_letters_and_dots(ascii)) {
    if (!convert(uidna_nameToUnicodeUTF8, ascii, unicode, false)) return false;
    labels = unicode;
  }
  return every_label(labels, [](std::string_view label) { return check_label_context(label); });
}

}  // namespace varnitel

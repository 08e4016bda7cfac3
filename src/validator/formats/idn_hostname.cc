// Internationalised host names: UTS #46 processing (ICU) to the ASCII form
// with the STD3 rules, the hyphen checks and the DNS length checks, then the
// ASCII form's host name rules, which decode every A-label and ask the code
// point and context rules of each (label_context.cc) and the Bidi rule of
// the whole name (bidi_rule.cc).
//
// Processing is non-transitional (ß and ς stay themselves); ICU's own
// CONTEXTJ and Bidi tests are not asked for: the own rules stand in for
// them, so "hostname" and "idn-hostname" judge an A-label alike.
//
// Tested by formats_hostname_test.cc and the format suite.
#include <unicode/uidna.h>

#include <climits>  // INT32_MAX
#include <cstddef>  // std::size_t
#include <memory>   // std::unique_ptr
#include <string>   // std::string

#include "validator/formats/checkers.h"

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

// UTS #46 to ASCII of `name` into `out`; false when ICU fails or reports any
// error for the name.
bool to_ascii(std::string_view name, std::string& out) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || name.size() > INT32_MAX / 4) return false;
  out.resize(name.size() + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length = uidna_nameToASCII_UTF8(idna, name.data(), static_cast<int32_t>(name.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || info.errors != 0) return false;
    out.resize(static_cast<std::size_t>(length));
    return true;
  }
  return false;
}

}  // namespace

bool check_idn_hostname(std::string_view text) {
  std::string ascii;
  return to_ascii(text, ascii) && check_hostname(ascii);
}

}  // namespace varnitel

// Host names in their two generations. The older rule (RFC 1123 labels) asks
// for letters, digits and hyphens in labels of 1 to 63 bytes; the newer one
// adds the IDNA rules for labels that look like A-labels: "--" at bytes 2
// and 3 is reserved for "xn--", whose Punycode must decode to a label that
// passes the code point and context rules (label_context.cc).
//
// Tested by formats_hostname_test.cc and the format suite.
#include <cstddef>  // std::size_t
#include <string>   // std::string

#include "validator/formats/checkers.h"
#include "validator/formats/host_labels.h"
#include "validator/formats/punycode.h"

namespace varnitel {

namespace {

bool is_ldh(char c) noexcept {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '-';
}

}  // namespace

bool check_hostname_draft4(std::string_view text) noexcept {
  if (text.empty() || text.size() > 253 || text.back() == '.') return false;
  for (char c : text)
    if (c != '.' && !is_ldh(c)) return false;
  return every_label(text, [](std::string_view label) {
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-';
  });
}

bool check_hostname(std::string_view text) {
  if (!check_hostname_draft4(text)) return false;
  return every_label(text, [](std::string_view label) {
    if (label.size() <= 3 || label[2] != '-' || label[3] != '-') return true;
    if (label[0] != 'x' || label[1] != 'n') return false;
    std::string decoded;
    return punycode_decode(label.substr(4), decoded) && check_label_context(decoded);
  });
}

}  // namespace varnitel

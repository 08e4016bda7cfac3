// Host names in their two generations. The older rule (RFC 1123 labels) asks
// for letters, digits and hyphens in labels of 1 to 63 bytes; the newer one
// adds the IDNA rules for labels that look like A-labels: "--" at bytes 2
// and 3 is reserved for "xn--", whose Punycode must decode to a label that
// passes the code point and context rules (label_context.cc), and the name
// with its A-labels decoded must pass the Bidi rule (bidi_rule.cc). Names
// without A-labels are read in place without allocating.
//
// Tested by formats_hostname_test.cc and the format suite.
#include <cstddef>  // std::size_t
#include <string>   // std::string

#include "validator/formats/checkers.h"
#include "validator/formats/host_labels.h"
#include "validator/formats/punycode.h"

namespace varnitel {

namespace {

// "--" at bytes 2 and 3: the form of an A-label, and reserved for it.
bool is_reserved(std::string_view label) noexcept { return label.size() > 3 && label[2] == '-' && label[3] == '-'; }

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
  bool any_a_label = false;
  bool reserved_ok = every_label(text, [&](std::string_view label) {
    if (!is_reserved(label)) return true;
    any_a_label = true;
    return label[0] == 'x' && label[1] == 'n';
  });
  if (!reserved_ok) return false;
  // An all-ASCII name holds no right-to-left character: nothing to decode.
  if (!any_a_label) return true;

  std::string unicode;  // the name with its A-labels decoded
  unicode.reserve(text.size() * 2);
  bool first = true;
  bool labels_ok = every_label(text, [&](std::string_view label) {
    if (!first) unicode += '.';
    first = false;
    if (!is_reserved(label)) {
      unicode += label;
      return true;
    }
    std::size_t start = unicode.size();
    return punycode_decode(label.substr(4), unicode) && check_label_context(std::string_view(unicode).substr(start));
  });
  return labels_ok && check_bidi_rule(unicode);
}

}  // namespace varnitel

// The "email" and "idn-email" formats: an address the parser accepts
// (email_address.cc) whose domain is a host name or a literal IP address.
//
// The parser reads ASCII only. For "idn-email", an address it refuses is
// read again with every non-ASCII character replaced by "a", so that the
// grammar applies to the shape of the text; the domain, taken from the
// original text at the places the parser found it, must then be an
// internationalised host name.
//
// Tested by formats_email_test.cc and the format suite.
#include <cstddef>  // std::size_t
#include <string>   // std::string
#include <vector>   // std::vector

#include "support/utf8.h"
#include "validator/formats/checkers.h"
#include "validator/formats/email_address.h"

namespace varnitel {

namespace {

// "[10.0.0.1]" or "[IPv6:2001:db8::1]"; none for a domain that is no literal.
std::optional<bool> check_domain_literal(std::string_view domain) noexcept {
  if (domain.size() < 2 || domain.front() != '[' || domain.back() != ']') return std::nullopt;
  std::string_view inner = domain.substr(1, domain.size() - 2);
  if (inner.starts_with("IPv6:")) return check_ipv6(inner.substr(5));
  return check_ipv4(inner);
}

bool is_ascii(std::string_view text) noexcept {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool check_email(std::string_view text, const EmailOptions& options) {
  auto parts = parse_email_address(text, options);
  if (!parts) return false;
  if (auto literal = check_domain_literal(parts->domain)) return *literal;
  return check_hostname(parts->domain);
}

bool check_idn_email(std::string_view text, const EmailOptions& options) {
  std::string_view domain;
  if (auto parts = parse_email_address(text, options)) {
    domain = parts->domain;
  } else {
    if (is_ascii(text)) return false;
    // The copy and, for each of its bytes, where its character starts in
    // the text (plus the end).
    std::string copy;
    std::vector<std::size_t> origin;
    copy.reserve(text.size());
    origin.reserve(text.size() + 1);
    for (std::size_t at = 0; at < text.size();) {
      origin.push_back(at);
      if (static_cast<unsigned char>(text[at]) < 0x80) {
        copy += text[at++];
      } else {
        utf8_next(text, at);
        copy += 'a';
      }
    }
    origin.push_back(text.size());
    auto copied = parse_email_address(copy, options);
    if (!copied) return false;
    auto begin = static_cast<std::size_t>(copied->domain.data() - copy.data());
    domain = text.substr(origin[begin], origin[begin + copied->domain.size()] - origin[begin]);
  }
  if (auto literal = check_domain_literal(domain)) return *literal;
  return check_idn_hostname(domain);
}

}  // namespace varnitel

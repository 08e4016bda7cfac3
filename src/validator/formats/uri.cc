// A recogniser for the URI grammar of RFC 3986 (URI and URI-reference) and
// its internationalised form in RFC 3987 (IRI and IRI-reference), which adds
// the non-ASCII characters of "ucschar" wherever unreserved characters may
// stand and those of "iprivate" in the query. It answers accept or reject
// in one pass and builds nothing; parsing into components, normalising and
// resolving are the referencing layer's business.
//
// One rule goes beyond the ABNF in its effect on reporting only: a leading
// run of scheme characters that ends at ":" is the scheme, so it must begin
// with a letter ("1abc:x" is refused in every mode, as the grammar would).
//
// Tested by formats_uri_test.cc and the format suite.
#include <cstddef>  // std::size_t

#include "http/ipv6.h"
#include "support/utf8.h"
#include "validator/formats/checkers.h"

namespace varnitel {

namespace {

bool is_alpha(char32_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) noexcept { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) noexcept { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

bool is_unreserved_ascii(char32_t c) noexcept {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool is_sub_delim(char32_t c) noexcept {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

// RFC 3987 ucschar.
bool is_ucschar(char32_t c) noexcept {
  if ((c >= 0xA0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFEF)) return true;
  // %x10000-1FFFD / %x20000-2FFFD / ... / %xD0000-DFFFD, then %xE1000-EFFFD.
  if (c < 0x10000 || c > 0xEFFFD) return false;
  if ((c & 0xFFFF) > 0xFFFD) return false;
  return c < 0xE0000 || c >= 0xE1000;
}

// RFC 3987 iprivate (query only).
bool is_iprivate(char32_t c) noexcept {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// Where a character may stand, beyond the unreserved ones and
// percent-encoded octets.
enum Extra : unsigned {
  kSubDelims = 1,
  kColon = 2,
  kAt = 4,
  kSlash = 8,
  kQuestion = 16,
  kPrivate = 32,  // iprivate, IRIs only
};
constexpr unsigned kPchar = kSubDelims | kColon | kAt;
constexpr unsigned kQuery = kPchar | kSlash | kQuestion | kPrivate;
constexpr unsigned kFragment = kPchar | kSlash | kQuestion;

class Recogniser {
 public:
  Recogniser(std::string_view text, bool ascii_only) noexcept : text_(text), ascii_only_(ascii_only) {}

  // The characters of `part` (a piece of the text) are each unreserved,
  // percent-encoded or in `extra`.
  bool all_of(std::string_view part, unsigned extra) const noexcept {
    for (std::size_t at = 0; at < part.size();) {
      auto b = static_cast<unsigned char>(part[at]);
      if (b < 0x80) {
        char32_t c = b;
        if (c == '%') {
          if (at + 2 >= part.size() || !is_hex(part[at + 1]) || !is_hex(part[at + 2])) return false;
          at += 3;
          continue;
        }
        bool ok = is_unreserved_ascii(c) || ((extra & kSubDelims) && is_sub_delim(c)) ||
                  ((extra & kColon) && c == ':') || ((extra & kAt) && c == '@') ||
                  ((extra & kSlash) && c == '/') || ((extra & kQuestion) && c == '?');
        if (!ok) return false;
        ++at;
        continue;
      }
      if (ascii_only_) return false;
      auto bytes = reinterpret_cast<const unsigned char*>(part.data()) + at;
      if (utf8_sequence_length(bytes, part.size() - at) == 0) return false;
      char32_t c = utf8_next(part, at);
      if (!is_ucschar(c) && !((extra & kPrivate) && is_iprivate(c))) return false;
    }
    return true;
  }

  // [ userinfo "@" ] host [ ":" port ]
  bool authority(std::string_view part) const noexcept {
    if (std::size_t at = part.find('@'); at != std::string_view::npos) {
      if (!all_of(part.substr(0, at), kSubDelims | kColon)) return false;
      part.remove_prefix(at + 1);
    }
    std::string_view port;
    if (!part.empty() && part.front() == '[') {
      std::size_t close = part.find(']');
      if (close == std::string_view::npos || !ip_literal(part.substr(1, close - 1))) return false;
      std::string_view rest = part.substr(close + 1);
      if (!rest.empty() && rest.front() != ':') return false;
      port = rest.empty() ? rest : rest.substr(1);
    } else {
      std::size_t colon = part.find(':');
      if (!all_of(part.substr(0, colon), kSubDelims)) return false;  // reg-name (IPv4 texts included)
      if (colon != std::string_view::npos) port = part.substr(colon + 1);
    }
    for (char c : port)
      if (!is_digit(c)) return false;
    return true;
  }

  // IPv6address / IPvFuture, between the brackets.
  static bool ip_literal(std::string_view inner) noexcept {
    if (!inner.empty() && (inner.front() == 'v' || inner.front() == 'V')) {
      std::size_t dot = inner.find('.');
      if (dot == std::string_view::npos || dot < 2 || dot + 1 == inner.size()) return false;
      for (std::size_t i = 1; i < dot; ++i)
        if (!is_hex(inner[i])) return false;
      for (char c : inner.substr(dot + 1))
        if (!is_unreserved_ascii(c) && !is_sub_delim(c) && c != ':') return false;
      return true;
    }
    return parse_ipv6_text(inner).has_value();
  }

  // Segments of pchars; with `no_colon_first`, the first segment holds no
  // ":" (path-noscheme).
  bool path(std::string_view part, bool no_colon_first) const noexcept {
    if (no_colon_first) {
      std::string_view first = part.substr(0, part.find('/'));
      if (first.find(':') != std::string_view::npos) return false;
    }
    return all_of(part, kPchar | kSlash);
  }

  bool recognise(bool absolute) const noexcept {
    std::string_view rest = text_;
    // The scheme: a run of scheme characters ending at ":".
    std::size_t run = 0;
    while (run < rest.size() && (is_alpha(rest[run]) || is_digit(rest[run]) || rest[run] == '+' ||
                                 rest[run] == '-' || rest[run] == '.'))
      ++run;
    bool has_scheme = run < rest.size() && rest[run] == ':';
    if (has_scheme) {
      if (run == 0 || !is_alpha(rest[0])) return false;
      rest.remove_prefix(run + 1);
    } else if (absolute) {
      return false;
    }

    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
      if (!all_of(rest.substr(hash + 1), kFragment)) return false;
      rest = rest.substr(0, hash);
    }
    std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
      if (!all_of(rest.substr(question + 1), kQuery)) return false;
      rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      std::size_t slash = rest.find('/');
      if (!authority(rest.substr(0, slash))) return false;
      return slash == std::string_view::npos || path(rest.substr(slash), false);
    }
    return path(rest, !has_scheme);
  }

 private:
  std::string_view text_;
  bool ascii_only_;
};

}  // namespace

bool check_uri(std::string_view text, bool ascii_only, bool absolute) {
  return Recogniser(text, ascii_only).recognise(absolute);
}

}  // namespace varnitel

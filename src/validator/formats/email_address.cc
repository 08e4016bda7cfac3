// An RFC 5322 address parser of our own, ASCII only (non-ASCII addresses are
// the "idn-email" checker's business, which maps them onto this grammar):
//
//   address        = addr-spec / [display-name] [WSP] "<" addr-spec ">"
//   addr-spec      = local-part "@" domain
//   local-part     = dot-atom-text / quoted-string
//   domain         = dot-atom-text / domain-literal
//   dot-atom-text  = 1*atext *("." 1*atext)
//   quoted-string  = DQUOTE *(qtext / quoted-pair / WSP) DQUOTE
//   domain-literal = "[" *dtext "]"
//   display-name   = word *(*WSP word), word = atom (dots allowed) / quoted-string
//
// Comments and line folding, which belong to message headers rather than to
// a single address, are not accepted. The local part is at most 64 bytes
// (RFC 5321).
//
// Tested by formats_email_test.cc and the format suite.
#include "validator/formats/email_address.h"

#include <cstddef>  // std::size_t

namespace varnitel {

namespace {

constexpr std::size_t kMaxLocalPart = 64;

bool is_atext(char c) noexcept {
  if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '/':
    case '=': case '?': case '^': case '_': case '`': case '{': case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}

bool is_wsp(char c) noexcept { return c == ' ' || c == '\t'; }
bool is_vchar(char c) noexcept { return c >= 0x21 && c <= 0x7E; }

class Reader {
 public:
  explicit Reader(std::string_view text) noexcept : text_(text) {}

  bool at_end() const noexcept { return at_ >= text_.size(); }
  char peek() const noexcept { return at_end() ? '\0' : text_[at_]; }
  std::size_t position() const noexcept { return at_; }
  std::string_view since(std::size_t start) const noexcept { return text_.substr(start, at_ - start); }
  bool take(char c) noexcept {
    if (peek() != c || at_end()) return false;
    ++at_;
    return true;
  }
  void skip_wsp() noexcept {
    while (!at_end() && is_wsp(text_[at_])) ++at_;
  }

  // 1*atext *("." 1*atext); with `loose_dots`, dots anywhere (obs-phrase).
  bool dot_atom(bool loose_dots = false) noexcept {
    std::size_t start = at_;
    bool after_dot = true;
    while (!at_end()) {
      char c = text_[at_];
      if (is_atext(c)) {
        after_dot = false;
      } else if (c == '.' && (loose_dots || !after_dot)) {
        after_dot = true;
      } else {
        break;
      }
      ++at_;
    }
    if (at_ == start) return false;
    return loose_dots || !after_dot;
  }

  bool quoted_string() noexcept {
    if (!take('"')) return false;
    while (!at_end()) {
      char c = text_[at_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (at_end() || !(is_vchar(text_[at_]) || is_wsp(text_[at_]))) return false;
        ++at_;
      } else if (!is_vchar(c) && !is_wsp(c)) {
        return false;
      }
    }
    return false;
  }

  bool domain_literal() noexcept {
    if (!take('[')) return false;
    while (!at_end()) {
      char c = text_[at_++];
      if (c == ']') return true;
      if (c == '[' || c == '\\' || !is_vchar(c)) return false;
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::size_t count_parts(std::string_view domain) noexcept {
  std::size_t parts = 1;
  for (char c : domain) parts += c == '.';
  return parts;
}

std::optional<EmailAddressParts> addr_spec(Reader& reader, const EmailOptions& options) noexcept {
  EmailAddressParts parts;
  std::size_t start = reader.position();
  if (!(reader.peek() == '"' ? reader.quoted_string() : reader.dot_atom())) return std::nullopt;
  parts.local_part = reader.since(start);
  if (parts.local_part.size() > kMaxLocalPart || !reader.take('@')) return std::nullopt;

  start = reader.position();
  if (reader.peek() == '[') {
    if (!options.domain_literals_allowed || !reader.domain_literal()) return std::nullopt;
    parts.domain = reader.since(start);
  } else {
    if (!reader.dot_atom()) return std::nullopt;
    parts.domain = reader.since(start);
    if (count_parts(parts.domain) < options.minimum_subdomain_count) return std::nullopt;
  }
  return parts;
}

// display-name [WSP] "<" addr-spec ">" and the end of the text.
std::optional<EmailAddressParts> name_addr(Reader& reader, const EmailOptions& options) noexcept {
  while (reader.peek() != '<') {
    if (reader.at_end()) return std::nullopt;
    if (!(reader.peek() == '"' ? reader.quoted_string() : reader.dot_atom(true))) return std::nullopt;
    reader.skip_wsp();
  }
  reader.take('<');
  auto parts = addr_spec(reader, options);
  if (!parts || !reader.take('>') || !reader.at_end()) return std::nullopt;
  return parts;
}

}  // namespace

std::optional<EmailAddressParts> parse_email_address(std::string_view text, const EmailOptions& options) noexcept {
  {
    Reader reader(text);
    auto parts = addr_spec(reader, options);
    if (parts && reader.at_end()) return parts;
  }
  if (!options.display_text_allowed) return std::nullopt;
  Reader reader(text);
  return name_addr(reader, options);
}

}  // namespace varnitel

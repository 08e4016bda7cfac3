// RFC 3986 section 3 and appendix A: a text split into scheme, authority
// (user information, host, port), path, query and fragment, or the index of
// the first byte that breaks the grammar. Only ASCII is allowed; anything
// else must be percent-encoded.
//
// Error indexes: an invalid percent-encoded octet reports its "%", an IP
// literal that is not a valid IPv6 (or IPvFuture) address reports its "[",
// and every other failure the offending byte itself; a text that must carry
// a scheme and has none fails at the byte where the scheme ended.

#include <algorithm>  // std::min

#include "referencing/uri/uri_syntax.h"

namespace varnitel::uri_syntax {
namespace {

using Kind = UriParseError::Kind;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool is_sub_delim(char c) {
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': return true;
    default: return false;
  }
}
bool is_pchar(char c) { return is_unreserved(c) || is_sub_delim(c) || c == ':' || c == '@'; }
bool is_scheme_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

// dec-octet: 0 to 255 without leading zeros.
bool valid_ipv4(std::string_view text) {
  int parts = 0;
  std::size_t at = 0;
  while (true) {
    std::size_t end = at;
    while (end < text.size() && is_digit(text[end])) ++end;
    std::size_t length = end - at;
    if (length == 0 || length > 3 || (length > 1 && text[at] == '0')) return false;
    int value = 0;
    for (std::size_t i = at; i < end; ++i) value = value * 10 + (text[i] - '0');
    if (value > 255) return false;
    ++parts;
    if (end == text.size()) return parts == 4;
    if (text[end] != '.' || parts == 4) return false;
    at = end + 1;
  }
}

// Colon-separated h16 groups; an IPv4 address may close the last part and
// counts as two groups. Adds to `groups`; false on any malformed group.
bool count_groups(std::string_view part, bool ipv4_allowed, int& groups) {
  if (part.empty()) return true;
  std::size_t at = 0;
  while (true) {
    std::size_t colon = part.find(':', at);
    std::string_view group = part.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
    if (colon == std::string_view::npos && ipv4_allowed && group.find('.') != std::string_view::npos) {
      if (!valid_ipv4(group)) return false;
      groups += 2;
      return true;
    }
    if (group.empty() || group.size() > 4) return false;
    for (char c : group)
      if (!is_hex(c)) return false;
    ++groups;
    if (colon == std::string_view::npos) return true;
    at = colon + 1;
  }
}

bool valid_ipv6(std::string_view text) {
  std::size_t gap = text.find("::");
  int groups = 0;
  if (gap == std::string_view::npos) return count_groups(text, true, groups) && groups == 8;
  if (text.find("::", gap + 1) != std::string_view::npos) return false;
  std::string_view right = text.substr(gap + 2);
  return count_groups(text.substr(0, gap), false, groups) && count_groups(right, true, groups) && groups <= 7;
}

// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
bool valid_ip_future(std::string_view text) {
  if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
  std::size_t dot = 1;
  while (dot < text.size() && is_hex(text[dot])) ++dot;
  if (dot == 1 || dot >= text.size() - 1 || text[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < text.size(); ++i)
    if (!is_unreserved(text[i]) && !is_sub_delim(text[i]) && text[i] != ':') return false;
  return true;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<UriLayout, UriParseError> run(bool require_scheme) {
    UriLayout layout;
    std::size_t scheme_stop = 0;
    if (!text_.empty() && is_alpha(text_[0])) {
      std::size_t end = 1;
      while (end < text_.size() && is_scheme_char(text_[end])) ++end;
      if (end < text_.size() && text_[end] == ':') {
        layout.scheme_end = end;
        at_ = end + 1;
      }
      scheme_stop = end;
    }
    if (require_scheme && layout.scheme_end == UriLayout::kNone) return fail(Kind::UnexpectedCharacter, scheme_stop);
    if (text_.substr(at_).starts_with("//")) {
      at_ += 2;
      if (auto failed = authority(layout)) return std::unexpected(*failed);
    }
    bool colon_forbidden = layout.scheme_end == UriLayout::kNone && layout.authority_start == UriLayout::kNone;
    layout.path_start = at_;
    if (auto failed = component("?#", colon_forbidden)) return std::unexpected(*failed);
    layout.path_end = at_;
    if (at_ < text_.size() && text_[at_] == '?') {
      layout.query_start = at_++;
      if (auto failed = component("#", false)) return std::unexpected(*failed);
    }
    if (at_ < text_.size() && text_[at_] == '#') {
      layout.fragment_start = at_++;
      if (auto failed = component("", false)) return std::unexpected(*failed);
    }
    return layout;
  }

 private:
  static std::unexpected<UriParseError> fail(Kind kind, std::size_t index) {
    return std::unexpected(UriParseError{kind, index});
  }

  // A "%" at `index` must be followed by two hexadecimal digits.
  std::optional<UriParseError> percent(std::size_t index) const {
    if (index + 2 < text_.size() && is_hex(text_[index + 1]) && is_hex(text_[index + 2])) return std::nullopt;
    return UriParseError{Kind::InvalidPercentEncoding, index};
  }

  // Path, query or fragment characters up to one of `stops`: pchar, "/" and
  // "?" (which ends a path, so only a query or fragment holds one). In a
  // relative path the first segment may not hold ":" (it would read as a
  // scheme).
  std::optional<UriParseError> component(std::string_view stops, bool colon_forbidden) {
    bool first_segment = true;
    while (at_ < text_.size() && stops.find(text_[at_]) == std::string_view::npos) {
      char c = text_[at_];
      if (c == '%') {
        if (auto failed = percent(at_)) return failed;
        at_ += 3;
        continue;
      }
      if (c == '/') {
        first_segment = false;
      } else if (c != '?' && (!is_pchar(c) || (c == ':' && colon_forbidden && first_segment))) {
        return UriParseError{Kind::UnexpectedCharacter, at_};
      }
      ++at_;
    }
    return std::nullopt;
  }

  std::optional<UriParseError> authority(UriLayout& layout) {
    std::size_t start = at_;
    std::size_t end = std::min(text_.find_first_of("/?#", start), text_.size());
    layout.authority_start = start;
    layout.authority_end = end;
    std::size_t host = start;
    std::size_t at_sign = text_.substr(start, end - start).find('@');
    if (at_sign != std::string_view::npos) {
      std::size_t stop = start + at_sign;
      for (std::size_t i = start; i < stop; ++i) {
        char c = text_[i];
        if (c == '%') {
          if (auto failed = percent(i)) return failed;
          i += 2;
        } else if (!is_unreserved(c) && !is_sub_delim(c) && c != ':') {
          return UriParseError{Kind::UnexpectedCharacter, i};
        }
      }
      host = stop + 1;
    }
    layout.host_start = host;
    std::size_t i = host;
    if (i < end && text_[i] == '[') {
      std::size_t close = text_.substr(i, end - i).find(']');
      if (close == std::string_view::npos) return UriParseError{Kind::InvalidIpv6, i};
      std::string_view literal = text_.substr(i + 1, close - 1);
      if (!valid_ipv6(literal) && !valid_ip_future(literal)) return UriParseError{Kind::InvalidIpv6, i};
      i += close + 1;
      if (i < end && text_[i] != ':') return UriParseError{Kind::UnexpectedCharacter, i};
    } else {
      while (i < end && text_[i] != ':') {
        char c = text_[i];
        if (c == '%') {
          if (auto failed = percent(i)) return failed;
          i += 3;
          continue;
        }
        if (!is_unreserved(c) && !is_sub_delim(c)) return UriParseError{Kind::UnexpectedCharacter, i};
        ++i;
      }
    }
    layout.host_end = i;
    if (i < end) {
      for (std::size_t p = i + 1; p < end; ++p)
        if (!is_digit(text_[p])) return UriParseError{Kind::UnexpectedCharacter, p};
    }
    at_ = end;
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::expected<ParsedUri, UriParseError> parse(std::string_view text, bool require_scheme) {
  auto layout = Parser(text).run(require_scheme);
  if (!layout) return std::unexpected(layout.error());
  return ParsedUri(std::string(text), *layout);
}

}  // namespace varnitel::uri_syntax

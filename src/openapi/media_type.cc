/*
 * Parses media type text into a lower-cased essence with its parameters, and sorts the result into
 * JSON, XML or neither. A small scanner walks the text once from left to right, and the parser
 * gives up at the first character that does not fit. The classifying functions compare exact
 * lower-case text, so they rely on parts from a parsed MediaType or on callers that lowered them.
 */
#include "openapi/media_type.h"

namespace varnitel {
namespace {

bool is_tchar(char c) noexcept {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// ASCII only, so the result does not depend on the locale and bytes above 0x7f pass unchanged.
char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ows(char c) noexcept { return c == ' ' || c == '\t'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool done() const noexcept { return at_ == text_.size(); }
  // Must not be called once done() is true: there is no bounds check here.
  char peek() const noexcept { return text_[at_]; }
  void skip_ows() noexcept {
    while (!done() && is_ows(peek())) ++at_;
  }
  bool eat(char c) noexcept {
    if (done() || peek() != c) return false;
    ++at_;
    return true;
  }
  // May be empty, which the parser treats as an error. The view points into the scanned text and
  // owns nothing.
  std::string_view token() noexcept {
    std::size_t start = at_;
    while (!done() && is_tchar(peek())) ++at_;
    return text_.substr(start, at_ - start);
  }
  // RFC 9110 quoted-string, the opening quote already consumed.
  std::optional<std::string> quoted() {
    std::string out;
    while (!done()) {
      char c = text_[at_++];
      if (c == '"') return out;
      if (c == '\\') {
        if (done()) return std::nullopt;
        // The character after a backslash loses its special meaning, so an escaped quote joins the
        // value and does not end the string.
        c = text_[at_++];
      }
      // Checked after unescaping, so a backslash does not let a control character through. The
      // cast keeps bytes from 0x80 up from counting as negative where char is signed.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return std::nullopt;
      out.push_back(c);
    }
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string_view MediaType::suffix() const noexcept {
  std::string_view sub = subtype();
  std::size_t plus = sub.rfind('+');
  return plus == std::string_view::npos ? std::string_view() : sub.substr(plus + 1);
}

const std::string* MediaType::parameter(std::string_view name) const noexcept {
  for (const auto& [key, value] : parameters) {
    if (key.size() != name.size()) continue;
    bool equal = true;
    // Only the asked name is lowered, since the parser stores the keys in lower case.
    for (std::size_t i = 0; i < key.size() && equal; ++i) equal = key[i] == lower(name[i]);
    if (equal) return &value;
  }
  return nullptr;
}

std::optional<MediaType> parse_media_type(std::string_view text) {
  Scanner in(text);
  std::string_view type = in.token();
  if (type.empty() || !in.eat('/')) return std::nullopt;
  std::string_view subtype = in.token();
  if (subtype.empty()) return std::nullopt;
  MediaType result;
  result.essence.reserve(type.size() + 1 + subtype.size());
  for (char c : type) result.essence.push_back(lower(c));
  result.slash = result.essence.size();
  result.essence.push_back('/');
  for (char c : subtype) result.essence.push_back(lower(c));
  for (;;) {
    in.skip_ows();
    if (in.done()) return result;
    if (!in.eat(';')) return std::nullopt;
    in.skip_ows();
    // Empty parameters are allowed: "a/b;;c=d" yields just c=d. After a trailing semicolon the top
    // of the loop returns the result.
    if (in.done() || in.peek() == ';') continue;
    std::string_view name = in.token();
    if (name.empty() || !in.eat('=')) return std::nullopt;
    std::string value;
    if (in.eat('"')) {
      auto quoted = in.quoted();
      if (!quoted) return std::nullopt;
      value = std::move(*quoted);
    } else {
      std::string_view token = in.token();
      if (token.empty()) return std::nullopt;
      value = std::string(token);
    }
    std::string lowered;
    for (char c : name) lowered.push_back(lower(c));
    result.parameters.emplace_back(std::move(lowered), std::move(value));
  }
}

std::pair<std::string_view, std::string_view> media_type_parts(const MediaType& media_type) noexcept {
  return {media_type.type(), media_type.subtype()};
}

bool is_json_media_type(std::string_view type, std::string_view subtype) noexcept {
  if (type == "text") return subtype == "json";
  if (type != "application") return false;
  if (subtype == "json" || subtype == "jwt" || subtype == "x-json" || subtype == "jose+jwe") return true;
  return subtype.size() > 4 && subtype.ends_with("+json");
}

bool is_xml_media_type(std::string_view type, std::string_view subtype) noexcept {
  return subtype == "xml" && (type == "application" || type == "text");
}

bool is_traceable_media_type(std::string_view type, std::string_view subtype) noexcept {
  return is_json_media_type(type, subtype) || is_xml_media_type(type, subtype);
}

int media_type_specificity(const MediaType& media_type) noexcept {
  return (media_type.type() != "*" ? 1 : 0) + (media_type.subtype() != "*" ? 1 : 0);
}

}  // namespace varnitel

// Syntax-based normalisation (RFC 3986 section 6.2.2): case, then percent-
// encoding, then dot segments. Ports and IP literals stay as written apart
// from their case, so "http://a:80/" and "http://a/" remain two URIs.

#include "referencing/uri/uri_syntax.h"

namespace varnitel::uri_syntax {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Percent-encoded octets with upper-case digits, unreserved ones decoded;
// with `lower`, every other letter in lower case (for the host). The text is
// a parsed component, so every "%" starts a complete triplet.
std::string normalise_component(std::string_view text, bool lower) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      char decoded = static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      if (is_unreserved(decoded)) {
        out += lower ? to_lower(decoded) : decoded;
      } else {
        out += '%';
        out += to_upper(text[i + 1]);
        out += to_upper(text[i + 2]);
      }
      i += 2;
    } else {
      out += lower ? to_lower(c) : c;
    }
  }
  return out;
}

}  // namespace

std::string remove_dot_segments(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  auto drop_last_segment = [&out] {
    std::size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos ? 0 : slash);
  };
  std::string_view in = path;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../")) {
      in.remove_prefix(3);
      drop_last_segment();
    } else if (in == "/..") {
      in = "/";
      drop_last_segment();
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      std::size_t next = in.find('/', 1);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

ParsedUri normalise(const ParsedUri& uri) {
  UriPieces pieces = pieces_of(uri);
  std::string scheme(uri.scheme());
  for (char& c : scheme) c = to_lower(c);
  std::string userinfo = normalise_component(uri.userinfo().value_or(""), false);
  std::string host = normalise_component(uri.host(), true);
  std::string path = normalise_component(uri.path(), false);
  if (uri.has_scheme() && path.starts_with('/')) path = remove_dot_segments(path);
  std::string query = normalise_component(uri.query().value_or(""), false);
  std::string fragment = normalise_component(uri.fragment().value_or(""), false);
  if (pieces.scheme) pieces.scheme = scheme;
  if (pieces.userinfo) pieces.userinfo = userinfo;
  pieces.host = host;
  pieces.path = path;
  if (pieces.query) pieces.query = query;
  if (pieces.fragment) pieces.fragment = fragment;
  return write(pieces);
}

}  // namespace varnitel::uri_syntax

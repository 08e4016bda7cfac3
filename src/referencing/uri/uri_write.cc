// Components back into one URI text, recording where each one lies.

#include "referencing/uri/uri_syntax.h"

namespace varnitel {

// The fragment is the last component, so cutting it off shifts no other offset: the layout is
// copied and only fragment_start is cleared.
ParsedUri ParsedUri::without_fragment() const {
  if (!has_fragment()) return *this;
  UriLayout layout = layout_;
  layout.fragment_start = UriLayout::kNone;
  return ParsedUri(std::string(text_without_fragment()), layout);
}

namespace uri_syntax {

UriPieces pieces_of(const ParsedUri& uri) {
  UriPieces pieces;
  // The scheme stays unset unless there is one, because write() adds a ":" for every engaged
  // optional, even one holding an empty view.
  if (uri.has_scheme()) pieces.scheme = uri.scheme();
  pieces.has_authority = uri.has_authority();
  pieces.userinfo = uri.userinfo();
  pieces.host = uri.host();
  pieces.port = uri.port();
  pieces.path = uri.path();
  pieces.query = uri.query();
  pieces.fragment = uri.fragment();
  return pieces;
}

ParsedUri write(const UriPieces& pieces) {
  std::string text;
  text.reserve((pieces.scheme ? pieces.scheme->size() + 1 : 0) + pieces.host.size() + pieces.path.size() + 8 +
               (pieces.userinfo ? pieces.userinfo->size() : 0) + (pieces.query ? pieces.query->size() : 0) +
               (pieces.fragment ? pieces.fragment->size() : 0));
  UriLayout layout;
  if (pieces.scheme) {
    text += *pieces.scheme;
    layout.scheme_end = text.size();
    text += ':';
  }
  if (pieces.has_authority) {
    text += "//";
    layout.authority_start = text.size();
    if (pieces.userinfo) {
      text += *pieces.userinfo;
      text += '@';
    }
    layout.host_start = text.size();
    text += pieces.host;
    layout.host_end = text.size();
    if (pieces.port) {
      text += ':';
      text += *pieces.port;
    }
    layout.authority_end = text.size();
  }
  layout.path_start = text.size();
  // path_start is already taken, so the "/." counts as path: scheme "x" with path "//a" becomes
  // "x:/.//a", with path_start 2.
  if (!pieces.has_authority && pieces.path.starts_with("//")) text += "/.";
  text += pieces.path;
  layout.path_end = text.size();
  if (pieces.query) {
    layout.query_start = text.size();
    text += '?';
    text += *pieces.query;
  }
  if (pieces.fragment) {
    layout.fragment_start = text.size();
    text += '#';
    text += *pieces.fragment;
  }
  return ParsedUri(std::move(text), layout);
}

}  // namespace uri_syntax
}  // namespace varnitel

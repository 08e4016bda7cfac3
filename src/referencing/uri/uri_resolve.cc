// RFC 3986 section 5.2.2: the target URI of a reference read against a base.
// The base must be absolute; a base with a fragment, and a base whose path
// is rootless without an authority (a URN) under a relative reference, are
// refused rather than guessed at.

#include "referencing/uri/uri_syntax.h"

namespace varnitel::uri_syntax {
namespace {

// Section 5.2.3.
std::string merge_paths(const ParsedUri& base, std::string_view reference_path) {
  if (base.has_authority() && base.path().empty()) return "/" + std::string(reference_path);
  std::string_view base_path = base.path();
  std::size_t slash = base_path.rfind('/');
  std::string merged(slash == std::string_view::npos ? std::string_view() : base_path.substr(0, slash + 1));
  merged += reference_path;
  return merged;
}

// Dot segments are removed from paths that start with "/" only; a rootless
// path keeps them (removing them would make it absolute).
std::string without_dots(std::string_view path) {
  return path.starts_with('/') ? remove_dot_segments(path) : std::string(path);
}

}  // namespace

std::expected<ParsedUri, UriResolveError> resolve(const ParsedUri& base, const ParsedUri& reference) {
  if (base.has_fragment()) return std::unexpected(UriResolveError::BaseWithFragment);
  std::string_view text = reference.text();
  if (!base.has_authority() && !base.path().starts_with('/') && !reference.has_scheme() && !text.empty() &&
      !text.starts_with('#'))
    return std::unexpected(UriResolveError::RootlessBase);

  UriPieces target = pieces_of(reference);
  std::string path;
  if (reference.has_scheme()) {
    path = without_dots(reference.path());
  } else {
    if (reference.has_authority()) {
      path = without_dots(reference.path());
    } else {
      if (reference.path().empty()) {
        path = base.path();
        if (!reference.query()) target.query = base.query();
      } else if (reference.path().starts_with('/')) {
        path = without_dots(reference.path());
      } else {
        path = without_dots(merge_paths(base, reference.path()));
      }
      target.has_authority = base.has_authority();
      target.userinfo = base.userinfo();
      target.host = base.host();
      target.port = base.port();
    }
    target.scheme = base.has_scheme() ? std::optional(base.scheme()) : std::nullopt;
  }
  target.path = path;
  return write(target);
}

}  // namespace varnitel::uri_syntax

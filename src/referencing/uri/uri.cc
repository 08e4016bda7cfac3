// The URI operations the registry and the resolver use, with their errors.

#include "referencing/uri/uri.h"

#include "referencing/uri/uri_syntax.h"
#include "support/panic.h"

namespace varnitel {

// Turns identifier and reference texts into absolute, normalised URIs by chaining the parse,
// normalise and resolve steps of uri_syntax. A failure in any step comes back as a ReferenceError
// holding the text concerned; only an unparsable default base panics.
const ParsedUri& default_base_uri() {
  static const ParsedUri base = [] {
    auto parsed = uri_syntax::parse(kDefaultBaseUri, true);
    if (!parsed) panic("Invalid URI");
    return *std::move(parsed);
  }();
  return base;
}

std::expected<ParsedUri, ReferenceError> parse_uri(std::string_view text) {
  auto reference = uri_syntax::parse(text, false);
  if (!reference) return std::unexpected(ReferenceError::InvalidUri{std::string(text), reference.error(), true});
  ParsedUri normalised = uri_syntax::normalise(*reference);
  if (normalised.has_scheme()) {
    auto absolute = uri_syntax::parse(normalised.text(), true);
    if (!absolute)
      return std::unexpected(ReferenceError::InvalidUri{std::string(normalised.text()), absolute.error(), false});
    return *std::move(absolute);
  }
  // Dot segments of a relative path survive normalise and go here, after the merge: "a/../b.json"
  // becomes "/a/../b.json", then "/b.json".
  auto resolved = uri_syntax::resolve(default_base_uri(), normalised);
  if (!resolved)
    return std::unexpected(ReferenceError::Unresolvable{std::string(text), default_base_uri(), resolved.error()});
  return *std::move(resolved);
}

std::expected<ParsedUri, ReferenceError> resolve_uri(const ParsedUri& base, std::string_view reference) {
  if (!reference.empty() && reference.front() == '#' && base.text().ends_with(reference)) return base;
  auto parsed = uri_syntax::parse(reference, false);
  if (!parsed) return std::unexpected(ReferenceError::InvalidUri{std::string(reference), parsed.error(), true});
  auto resolved = uri_syntax::resolve(base, *parsed);
  if (!resolved) return std::unexpected(ReferenceError::Unresolvable{std::string(reference), base, resolved.error()});
  return uri_syntax::normalise(*resolved);
}

}  // namespace varnitel

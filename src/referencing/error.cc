// The messages of reference errors and of the URI errors inside them.

#include "referencing/error.h"

namespace varnitel {
namespace {

// Fills the "{}" placeholders of `pattern` in order; texts go in unchanged.
template <class... Texts>
std::string format_message(std::string_view pattern, const Texts&... texts) {
  std::string out;
  // These views point into the arguments, including temporaries such as a converted URI error,
  // which live until the caller's full expression ends. The result is an owned string, so nothing
  // dangles.
  std::string_view pieces[] = {std::string_view(texts)...};
  std::size_t next = 0;
  std::size_t start = 0;
  // Only the pattern is searched, so a "{}" inside an inserted text stays as it is. In "Pointer
  // '{}' does not exist" the match is at 9 and copying resumes at 11.
  for (std::size_t at = pattern.find("{}"); at != std::string_view::npos; at = pattern.find("{}", start)) {
    out.append(pattern.substr(start, at - start));
    // `next` is not checked against the number of texts, so a pattern must not hold more
    // placeholders than the call passes.
    out.append(pieces[next++]);
    start = at + 2;
  }
  out.append(pattern.substr(start));
  return out;
}

}  // namespace

std::string UriParseError::to_string() const {
  std::string_view phrase;
  // Each phrase ends in a space because the index is appended directly after it.
  switch (kind) {
    case Kind::InvalidPercentEncoding: phrase = "invalid percent-encoded octet at index "; break;
    case Kind::UnexpectedCharacter: phrase = "unexpected character at index "; break;
    case Kind::InvalidIpv6: phrase = "invalid IPv6 address at index "; break;
  }
  std::string out(phrase);
  out += std::to_string(index);
  return out;
}

std::string_view to_string(UriResolveError error) noexcept {
  switch (error) {
    case UriResolveError::BaseWithFragment: return "base should not have fragment";
    case UriResolveError::RootlessBase:
      return "when base has a rootless path and no authority, reference should either have scheme, be empty or "
             "start with '#'";
  }
  // Reached only by a value that is no enumerator. The views returned above refer to string
  // literals and so stay valid for the whole program.
  return {};
}

std::string ReferenceError::message() const {
  // One overload per alternative of `Data`; std::visit does not compile if a new alternative has
  // none that accepts it. Some details stay out of the text, such as `valid_up_to` or the array
  // index error's `source`, and are read through `get` instead.
  struct Visitor {
    std::string operator()(const Unretrievable& e) const {
      // Shows only the outermost retrieval message; `debug_name` and the `cause` chain are left
      // out.
      return format_message("Resource '{}' is not present in a registry and retrieving it failed: {}", e.uri,
                            e.source.message);
    }
    std::string operator()(const PointerToNowhere& e) const {
      return format_message("Pointer '{}' does not exist", e.pointer);
    }
    std::string operator()(const InvalidPercentEncoding& e) const {
      return format_message(
          "Invalid percent encoding in pointer '{}': the decoded bytes do not represent valid UTF-8", e.pointer);
    }
    std::string operator()(const InvalidArrayIndex& e) const {
      return format_message("Failed to parse array index '{}' in pointer '{}'", e.index, e.pointer);
    }
    std::string operator()(const NoSuchAnchor& e) const {
      return format_message("Anchor '{}' does not exist", e.anchor);
    }
    std::string operator()(const InvalidAnchor& e) const { return format_message("Anchor '{}' is invalid", e.anchor); }
    std::string operator()(const InvalidUri& e) const {
      // Both patterns take the same two texts in the same order; the flag changes only the
      // wording.
      return format_message(e.is_reference ? "Invalid URI reference '{}': {}" : "Invalid URI '{}': {}", e.uri,
                            e.error.to_string());
    }
    std::string operator()(const Unresolvable& e) const {
      return format_message("Failed to resolve '{}' against '{}': {}", e.reference, e.base.text(),
                            to_string(e.error));
    }
    std::string operator()(const UnknownSpecification& e) const {
      return format_message(
          "Unknown meta-schema: '{}'. Custom meta-schemas must be registered in the registry before use",
          e.specification);
    }
  };
  return std::visit(Visitor{}, data_);
}

}  // namespace varnitel

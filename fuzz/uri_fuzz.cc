// Any bytes: the URI layer of reference resolution parses them (as an
// identifier) and resolves them against bases of each kind. Whatever it
// accepts is absolute and normalised: parsing the result again gives the
// same text. Percent-encoded, the bytes are a valid fragment.
#include <cstdint>
#include <cstdlib>

#include "referencing/uri/uri.h"

namespace {

const varnitel::ParsedUri* base(const char* text) { return new varnitel::ParsedUri(*varnitel::parse_uri(text)); }

void check_normalised(std::string_view text) {
  auto again = varnitel::parse_uri(text);
  if (!again || again->text() != text || !again->has_scheme()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const varnitel::ParsedUri* const bases[] = {
      &varnitel::default_base_uri(),
      base("http://user@example.com:8080/a/b/c?q"),
      base("urn:example:a"),
      base("file:///c:/a/b.json"),
      base("http://example.com/a#frag"),
  };
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = varnitel::parse_uri(text)) check_normalised(parsed->text());
  for (const varnitel::ParsedUri* b : bases)
    if (auto resolved = varnitel::resolve_uri(*b, text)) check_normalised(resolved->text());
  std::string fragment = "#";
  varnitel::percent_encode_into(text, fragment);
  if (!varnitel::parse_uri(fragment)) std::abort();
  return 0;
}

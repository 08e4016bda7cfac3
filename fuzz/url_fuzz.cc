// Any bytes: the URL parser answers with a URL or an error, on its own and
// against bases of each kind, and whatever it accepts serialises to a text
// that parses back to the same serialisation. The form decoder and
// percent-decoding take the same bytes.
#include <cstdint>
#include <cstdlib>

#include "http/url.h"

namespace {

const varnitel::Url* base(const char* href) { return new varnitel::Url(*varnitel::parse_url(href)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const varnitel::Url* const bases[] = {
      nullptr,
      base("http://user:pw@example.com:8080/a/b/c?q#f"),
      base("file:///C:/a/b"),
      base("foo://h/a/b"),
      base("mailto:x?q"),
  };
  std::string_view text(reinterpret_cast<const char*>(data), size);
  varnitel::parse_form_urlencoded(text);
  varnitel::percent_decode(text);

  for (const varnitel::Url* b : bases) {
    auto url = varnitel::parse_url(text, b);
    if (!url) continue;
    std::string href = url->serialize();
    auto again = varnitel::parse_url(href);
    if (!again || again->serialize() != href) std::abort();
  }
  return 0;
}

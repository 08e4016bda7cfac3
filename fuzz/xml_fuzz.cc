// Any bytes as an XML body: the reader's events end in the end of input or
// an error, and the conversion to JSON (with and without hints) gives a
// value or fails, whatever the nesting.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/reader.h"
#include "openapi/parameters/xml_hints.h"
#include "openapi/recorders/recording.h"
#include "xml/reader.h"

namespace {

const varnitel::XmlHints& hints() {
  static const varnitel::XmlHints value = varnitel::build_xml_hints(*varnitel::parse_json(R"({
    "type": "object",
    "properties": {
      "id": {"type": "integer", "xml": {"attribute": true}},
      "tags": {"type": "array", "xml": {"wrapped": true}, "items": {"type": "string", "xml": {"name": "tag"}}},
      "n": {"type": ["number", "null"], "xml": {"name": "N"}},
      "list": {"type": "array", "items": {"type": "boolean"}},
      "child": {"type": "object", "properties": {"a": {"type": "string"}}}
    }
  })"));
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnitel;
  std::string_view body(reinterpret_cast<const char*>(data), size);
  XmlReader reader(body);
  for (std::size_t events = 0;; ++events) {
    auto event = reader.next();
    if (!event || event->kind == XmlEventKind::End) break;
    if (events > size + 1) std::abort();  // every event consumes input
    if (event->kind == XmlEventKind::Text) {
      std::string out;
      append_xml_unescaped(out, event->text);
    }
  }
  xml_to_json(body, {});
  xml_to_json(body, hints());
  return 0;
}

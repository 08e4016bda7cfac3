// Any bytes: the YAML reader answers with a value or an error, and whatever
// it accepts writes out as JSON and reads back to the same value.
#include <cstdint>
#include <cstdlib>

#include "json/reader.h"
#include "json/writer.h"
#include "json/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = varnitel::parse_yaml(text);
  if (!value) return 0;
  auto again = varnitel::parse_json(varnitel::to_json(*value));
  if (!again || !(*again == *value)) std::abort();
  return 0;
}

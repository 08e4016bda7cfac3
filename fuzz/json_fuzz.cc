// Any bytes: the JSON reader answers with a value or an error, and whatever
// it accepts writes out and reads back to the same value.
#include <cstdint>
#include <cstdlib>

#include "json/reader.h"
#include "json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = varnitel::parse_json(text);
  if (!value) return 0;
  auto again = varnitel::parse_json(varnitel::to_json(*value));
  if (!again || !(*again == *value)) std::abort();
  auto pretty = varnitel::parse_json(varnitel::to_json_pretty(*value));
  if (!pretty || !(*pretty == *value)) std::abort();
  return 0;
}

// Any bytes: the JSON reader answers with a value or an error, and whatever
// it accepts writes out and reads back to the same value. The check that
// builds no value answers alike, error and place included, at the bodies'
// depth bound too.
#include <cstdint>
#include <cstdlib>

#include "json/reader.h"
#include "json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = varnitel::parse_json(text);
  for (std::size_t depth : {varnitel::kMaxJsonDepth, varnitel::kMaxJsonDepth - 1}) {
    auto read = depth == varnitel::kMaxJsonDepth ? value : varnitel::parse_json(text, depth);
    auto checked = varnitel::check_json(text, depth);
    if (checked.has_value() != read.has_value()) std::abort();
    if (!read && checked.error().to_string() != read.error().to_string()) std::abort();
  }
  if (!value) return 0;
  auto again = varnitel::parse_json(varnitel::to_json(*value));
  if (!again || !(*again == *value)) std::abort();
  auto pretty = varnitel::parse_json(varnitel::to_json_pretty(*value));
  if (!pretty || !(*pretty == *value)) std::abort();
  return 0;
}

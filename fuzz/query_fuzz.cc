// Any bytes as a query string: parsing never fails, every decoded key and
// value is UTF-8, each key finds its own values, the index of dotted keys
// finds what a walk of every key finds, and the assembled values (dotted
// keys, property keys, coercion and style decoding) take any text.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "openapi/parameters/parameter.h"
#include "openapi/parameters/parse.h"
#include "openapi/parameters/query.h"
#include "support/utf8.h"

namespace {

// The text is parsed once, on the first call, and kept for the life of the process, so references
// taken from it by find() stay good across runs.
const varnitel::Json& schema() {
  static const varnitel::Json value = *varnitel::parse_json(R"({
    "type": "object",
    "properties": {
      "a": {"type": "integer"},
      "b": {"type": "object", "properties": {"c": {"type": "array", "items": {"type": "number"}}}},
      "d": {"type": "array", "items": {"type": "object", "properties": {"e": {"type": "boolean"}}}}
    }
  })");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace varnitel;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RequestValues maps = new_request_values();
  parse_query(maps, text, true);
  for (const QueryValues::Entry& entry : maps.values.entries()) {
    if (!is_valid_utf8(entry.key)) std::abort();
    // Compares addresses, not contents: find() must hand back this very entry's list. Two entries
    // with the same key would abort here, since one lookup can't answer with both.
    if (maps.values.find(entry.key) != &entry.values) std::abort();
    for (const std::string& value : entry.values)
      if (!is_valid_utf8(value)) std::abort();
  }
  // The steps below take front() of the entries, which needs at least one.
  if (maps.values.empty()) return 0;

  const QueryValues::Entry& first = maps.values.entries().front();
  // Without a dot, find() gives npos and substr keeps the whole key; "b.c" gives "b". The name is
  // a view into the first key, so maps must keep its entries until the last use.
  std::string_view name = std::string_view(first.key).substr(0, first.key.find('.'));
  auto pairs = collect_dotted_keys(maps.values, name);
  std::vector<DottedPair> walked;
  for (const QueryValues::Entry& entry : maps.values.entries()) {
    std::string_view key = entry.key;
    // The size test keeps the index in range and drops a key that ends at its dot: for name "a",
    // "a." (2 > 2 fails) is skipped, "a.b" gives "b", and "ab.c" fails on the dot.
    if (key.size() > name.size() + 1 && key.starts_with(name) && key[name.size()] == '.')
      walked.push_back({key.substr(name.size() + 1), entry.values.front()});
  }
  // No pairs at all is right only when the walk found nothing; otherwise both lists must agree,
  // order included.
  if (pairs ? *pairs != walked : !walked.empty()) std::abort();
  if (pairs) build_nested_value(*pairs, schema());
  object_from_properties(maps, *schema().find("properties"));

  const std::string& value = first.values.front();
  std::vector<Json> out;
  const ValueHints every{.numeric_hint = false, .explode = false, .style = ParameterStyle::Form, .json_types = kAnyType};
  const Json& list = *schema().find("properties")->find("d");
  coerce_candidates(value, every, CoercionProfile::query(false, ParameterStyle::Form), list, out);
  coerce_candidates(value, every, CoercionProfile::path(true, ParameterStyle::Matrix), list, out);
  coerce_candidates(value, every, CoercionProfile::path(false, ParameterStyle::Label), list, out);
  coerce_candidates(value, every, CoercionProfile::header(true), list, out);
  coerce_candidates(value, every, CoercionProfile::swagger(CollectionFormat::Pipes), list, out);
  // The five calls share one list, so this asks for a candidate after all of them, not from each.
  if (out.empty()) std::abort();
  return 0;
}

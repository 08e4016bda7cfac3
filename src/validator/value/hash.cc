// The keyed hash of JSON values. Numbers feed their normalised decimal form
// (sign, exponent, significant digits), so every spelling of one value
// feeds the same words and no two different values are made to collide,
// however large, small or long they are. Tested by tests/cpp/validator/validator_value_equal_test.cc.

#include "validator/value/hash.h"

#include <cstring>  // std::memcpy

#include "json/reader.h"
#include "validator/numeric/decimal.h"
#include "support/seed.h"

namespace varnitel {

namespace {

constexpr std::uint64_t kNullWord = 0x6e756c6c;  // "null"

void hash_at_depth(const Json& value, ValueHasher& state, std::size_t depth) {
  switch (value.kind()) {
    case JsonKind::Null:
      state.write_word(kNullWord);
      return;
    case JsonKind::Boolean:
      state.write_word(value.as_bool() ? 1 : 0);
      return;
    case JsonKind::Number:
      if (auto decimal = read_decimal(value.number_text())) hash_decimal(*decimal, state);
      return;
    case JsonKind::String:
      state.write_bytes(value.str());
      return;
    case JsonKind::Array:
    case JsonKind::Object:
      break;
  }
  // Equal values have equal shapes, so both stop at the same place.
  if (depth >= kMaxJsonDepth) return;
  if (value.is_array()) {
    for (const Json& item : value.items()) hash_at_depth(item, state, depth + 1);
    return;
  }
  std::uint64_t combined = 0;
  for (const JsonMember& member : value.members()) {
    ValueHasher member_state(process_hash_key());
    member_state.write_bytes(member.name());
    hash_at_depth(member.value, member_state, depth + 1);
    combined ^= member_state.finish();
  }
  state.write_word(combined);
}

}  // namespace

HashKey process_hash_key() noexcept {
  static const HashKey key{next_seed(), next_seed()};
  return key;
}

HashKey fresh_hash_key() noexcept { return {next_seed(), next_seed()}; }

void ValueHasher::write_bytes(std::string_view bytes) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    write_word(word);
  }
  if (i < bytes.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, bytes.size() - i);
    write_word(word);
  }
  write_word(bytes.size());
}

void hash_json_value(const Json& value, ValueHasher& state) { hash_at_depth(value, state, 0); }

}  // namespace varnitel

// Strict RFC 4648 decoding. Each alphabet is a 256-entry table from byte to
// digit value (0xFF for a byte outside it); a block is checked whole before
// its bytes are written, and the last block decides its padding.
// Tested by tests/cpp/validator/validator_content_test.cc.

#include "validator/content/content_codec.h"

#include <array>             // std::array
#include <cstdint>           // std::uint8_t, std::uint64_t
#include <initializer_list>  // std::initializer_list

namespace varnitel {

namespace {

using Table = std::array<std::uint8_t, 256>;
constexpr std::uint8_t kNone = 0xFF;

constexpr Table make_table(std::string_view alphabet) {
  Table table{};
  for (auto& entry : table) entry = kNone;
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr Table kBase64 = make_table("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
constexpr Table kBase64Url = make_table("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
constexpr Table kBase32 = make_table("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
constexpr Table kBase32Hex = make_table("0123456789ABCDEFGHIJKLMNOPQRSTUV");
constexpr Table kBase16 = make_table("0123456789ABCDEF");

// One block of `width` characters, each worth `bits` bits: `data` characters
// from the alphabet, then padding up to the width. Appends the whole bytes
// the data carries; false when a character is out of place or the bits
// beyond the last whole byte are not zero.
bool decode_block(std::string_view block, std::size_t data, unsigned bits, const Table& table, std::string* out) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    auto c = static_cast<unsigned char>(block[i]);
    if (i >= data) {
      if (c != '=') return false;
      continue;
    }
    if (table[c] == kNone) return false;
    value = (value << bits) | table[c];
  }
  std::size_t total = data * bits;
  std::size_t bytes = total / 8;
  std::size_t spare = total % 8;
  if (value & ((std::uint64_t{1} << spare) - 1)) return false;
  value >>= spare;
  if (out)
    for (std::size_t i = bytes; i-- > 0;) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return true;
}

// Characters before the padding of the last block, by the number of "="
// that ends it (-1: a count no encoding of the width allows).
int padding_of(std::string_view block) noexcept {
  std::size_t end = block.size();
  while (end > 0 && block[end - 1] == '=') --end;
  return static_cast<int>(block.size() - end);
}

bool decode_blocks(std::string_view text, std::size_t width, unsigned bits, std::initializer_list<int> paddings,
                   const Table& table, std::string* out) {
  if (text.size() % width != 0) return false;
  for (std::size_t at = 0; at < text.size(); at += width) {
    std::string_view block = text.substr(at, width);
    std::size_t data = width;
    if (at + width == text.size()) {
      int padding = padding_of(block);
      bool allowed = false;
      for (int p : paddings) allowed |= p == padding;
      if (!allowed) return false;
      data = width - static_cast<std::size_t>(padding);
    }
    if (!decode_block(block, data, bits, table, out)) return false;
  }
  return true;
}

}  // namespace

bool decode_base64(std::string_view text, Base64Alphabet alphabet, std::string* out) {
  if (out) out->reserve(out->size() + text.size() / 4 * 3);
  return decode_blocks(text, 4, 6, {0, 1, 2}, alphabet == Base64Alphabet::Url ? kBase64Url : kBase64, out);
}

bool decode_base32(std::string_view text, Base32Alphabet alphabet, std::string* out) {
  if (out) out->reserve(out->size() + text.size() / 8 * 5);
  return decode_blocks(text, 8, 5, {0, 1, 3, 4, 6}, alphabet == Base32Alphabet::Hex ? kBase32Hex : kBase32, out);
}

bool decode_base16(std::string_view text, std::string* out) {
  if (out) out->reserve(out->size() + text.size() / 2);
  return decode_blocks(text, 2, 4, {0}, kBase16, out);
}

}  // namespace varnitel

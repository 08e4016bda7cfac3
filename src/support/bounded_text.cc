/*
 * Shortens long texts for messages: steps over whole UTF-8 sequences to a cut, then replaces the
 * rest with its byte count and digest.
 */
#include "support/bounded_text.h"

#include <cstdint>  // std::uint64_t

#include "support/seeded_hash.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

// Fixed, unlike the tables' seeds: a digest names a text to a reader, and
// no table is keyed by it.
constexpr HashSeed kDigestSeed{0x7661726e6974656cULL, 0x626f756e64656421ULL};

}  // namespace

std::string bounded_text(std::string_view text, std::size_t characters) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  for (std::size_t counted = 0; counted < characters && at < text.size(); ++counted) {
    std::size_t length = utf8_sequence_length(bytes + at, text.size() - at);
    // Length 0 marks a byte that begins no sequence; stepping one byte keeps the loop advancing
    // through malformed input.
    at += length == 0 ? 1 : length;
  }
  if (at == text.size()) return std::string(text);
  std::string_view rest = text.substr(at);
  static constexpr char kHex[] = "0123456789abcdef";
  char digest[16];
  std::uint64_t hash = table_hash(kDigestSeed, rest);
  // Filled from the last digit back, so the lowest nibble ends up rightmost and leading zeros are
  // kept.
  for (int i = 15; i >= 0; --i, hash >>= 4) digest[i] = kHex[hash & 0xF];
  std::string out(text.substr(0, at));
  out += "...(";
  out += std::to_string(rest.size());
  out += " more bytes, digest ";
  out.append(digest, sizeof digest);
  out += ')';
  return out;
}

std::string bounded_message(std::string message) {
  // A text never has more characters than bytes, so this size check spares short messages the
  // walk.
  if (message.size() <= kMessageCharacters) return message;
  return bounded_text(message, kMessageCharacters);
}

}  // namespace varnitel

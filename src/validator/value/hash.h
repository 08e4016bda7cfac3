#pragma once
// A keyed hash of JSON values that agrees with `json_equal`: equal values
// feed the hasher the same words, so 1, 1.0 and 1e0 hash alike, and an
// object's hash does not depend on the order of its members.

#include <cstdint>      // std::uint64_t
#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

/// The two random words that key a hasher.
struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

/// A key drawn once per process from the system's random source (the key of
/// the per-member hashers of objects).
HashKey process_hash_key() noexcept;
/// A fresh key for one table or one call; never the same twice in a process.
HashKey fresh_hash_key() noexcept;

/// A keyed 64-bit hasher: every word is folded into the state with a
/// 128-bit multiply by the key, so the hash of hostile input cannot be
/// predicted without the key.
class ValueHasher {
 public:
  explicit ValueHasher(HashKey key) noexcept : state_(key.k0), key_(key.k1 | 1) {}

  void write_word(std::uint64_t word) noexcept { state_ = fold(state_ ^ word, key_); }
  /// Bytes and their length, as one write.
  void write_bytes(std::string_view bytes) noexcept;
  std::uint64_t finish() const noexcept { return fold(state_ ^ 0x9e3779b97f4a7c15ULL, key_ ^ 0xa0761d6478bd642fULL); }

 private:
  static std::uint64_t fold(std::uint64_t a, std::uint64_t b) noexcept {
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
  }

  std::uint64_t state_;
  std::uint64_t key_;
};

/// Feeds `value` into `state`: null one fixed word; a boolean 0 or 1; a
/// number its normalised decimal form (`hash_decimal`); a string its bytes; an array its items in
/// order; an object the XOR of its members' hashes, each member hashed by
/// a fresh hasher under `process_hash_key()` (key, then value).
/// Nesting below the readers' depth bound feeds nothing, which keeps equal
/// values hashing alike.
void hash_json_value(const Json& value, ValueHasher& state);

}  // namespace varnitel

#pragma once
// Hashing for tables whose keys come from outside (header names, query
// keys): SipHash keyed with fresh random seeds per table, so a sender who
// does not know the seeds cannot choose keys that collide and turn every
// lookup into a walk over the whole table.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint64_t
#include <string_view>  // std::string_view

namespace varnitel {

/// A 128-bit SipHash key.
struct HashSeed {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

/// A key of two fresh seeds (support/seed.h): no other call of the process
/// returns it.
HashSeed fresh_hash_seed() noexcept;

/// SipHash-c-d (Aumasson and Bernstein) fed one byte at a time, so a caller
/// can hash a text it produces on the fly (a case-folded name) without
/// building it.
///   SipHasher<2, 4> h(seed); for (char c : text) h.write(c); h.finish();
template <int C, int D>
class SipHasher {
 public:
  explicit SipHasher(HashSeed seed) noexcept
      : v0_(seed.k0 ^ 0x736f6d6570736575ULL),
        v1_(seed.k1 ^ 0x646f72616e646f6dULL),
        v2_(seed.k0 ^ 0x6c7967656e657261ULL),
        v3_(seed.k1 ^ 0x7465646279746573ULL) {}

  void write(unsigned char byte) noexcept {
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * (length_ & 7));
    if ((++length_ & 7) == 0) {
      compress(tail_);
      tail_ = 0;
    }
  }
  void write(char byte) noexcept { write(static_cast<unsigned char>(byte)); }
  void write(std::string_view bytes) noexcept {
    for (char c : bytes) write(c);
  }

  std::uint64_t finish() noexcept {
    compress(tail_ | (static_cast<std::uint64_t>(length_) << 56));
    v2_ ^= 0xff;
    for (int i = 0; i < D; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }
  void round() noexcept {
    v0_ += v1_;
    v1_ = rotl(v1_, 13) ^ v0_;
    v0_ = rotl(v0_, 32);
    v2_ += v3_;
    v3_ = rotl(v3_, 16) ^ v2_;
    v0_ += v3_;
    v3_ = rotl(v3_, 21) ^ v0_;
    v2_ += v1_;
    v1_ = rotl(v1_, 17) ^ v2_;
    v2_ = rotl(v2_, 32);
  }
  void compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    for (int i = 0; i < C; ++i) round();
    v0_ ^= m;
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

/// The variant the tables use (as CPython's and Rust's do): one round per
/// word, three to finish.
using TableHasher = SipHasher<1, 3>;

/// `bytes` hashed with TableHasher under `seed`.
std::uint64_t table_hash(HashSeed seed, std::string_view bytes) noexcept;

}  // namespace varnitel

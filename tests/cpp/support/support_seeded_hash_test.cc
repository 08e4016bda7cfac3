#include <gtest/gtest.h>

#include <string>

#include "support/seeded_hash.h"

namespace varnitel {
namespace {

// The reference vectors of SipHash-2-4: key 00 01 .. 0f, message 00 01 ..
// (n bytes). The table variant runs the same code with fewer rounds.
TEST(SeededHash, SipHashReferenceVectors) {
  HashSeed key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  auto siphash24 = [&](std::size_t n) {
    SipHasher<2, 4> hasher(key);
    for (std::size_t i = 0; i < n; ++i) hasher.write(static_cast<unsigned char>(i));
    return hasher.finish();
  };
  EXPECT_EQ(siphash24(0), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash24(15), 0xa129ca6149be45e5ULL);
}

TEST(SeededHash, FreshSeedsDiffer) {
  HashSeed a = fresh_hash_seed();
  HashSeed b = fresh_hash_seed();
  EXPECT_FALSE(a.k0 == b.k0 && a.k1 == b.k1);
  EXPECT_NE(table_hash(a, "content-type"), table_hash(b, "content-type"));
  EXPECT_EQ(table_hash(a, "content-type"), table_hash(a, "content-type"));
}

}  // namespace
}  // namespace varnitel

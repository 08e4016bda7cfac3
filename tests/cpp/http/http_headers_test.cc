#include <gtest/gtest.h>

#include "http/headers.h"

namespace varnitel {
namespace {

TEST(CaseInsensitiveHeaders, MatchesAfterFullCaseFolding) {
  CaseInsensitiveHeaders headers;
  EXPECT_EQ(get_header(headers, "anything"), std::nullopt);
  headers.insert("Content-Type", "application/json");
  headers.insert("X-Straße", "1");
  headers.insert("ΣΊΣΥΦΟΣ", "2");
  const std::pair<const char*, const char*> found[] = {
      {"CONTENT-TYPE", "application/json"},
      {"content-type", "application/json"},
      {"X-STRASSE", "1"},
      {"x-strasse", "1"},
      {"X-Straße", "1"},
      {"σίσυφος", "2"},
      {"ΣΊΣΥΦΟς", "2"},
  };
  for (auto [name, value] : found) {
    auto got = get_header(headers, name);
    ASSERT_TRUE(got.has_value()) << name;
    EXPECT_EQ(*got, value) << name;
  }
  for (const char* name : {"Content-Typ", "Content-Types", "X-Strase", "", "content_type"})
    EXPECT_EQ(get_header(headers, name), std::nullopt) << name;
  EXPECT_TRUE(equals_case_folded("ß", "SS"));
  EXPECT_FALSE(equals_case_folded("ß", "S"));
}

TEST(CaseInsensitiveHeaders, LaterValueKeepsFirstSpelling) {
  CaseInsensitiveHeaders headers;
  headers.insert("X-Trace", "a");
  headers.insert("accept", "b");
  headers.insert("x-TRACE", "c");
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers.entries()[0].name, "X-Trace");
  EXPECT_EQ(headers.entries()[0].value, "c");
  EXPECT_EQ(headers.entries()[1].name, "accept");
}

// A map of a few names compares them one by one, a larger one hashes their
// folded forms: both find the same names, across ASCII and the characters
// whose folding is ASCII or changes the length.
TEST(CaseInsensitiveHeaders, FewAndManyNamesMatchAlike) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Content-Length", "content-length"},
      {"\xE2\x84\xAA-Id", "k-ID"},           // KELVIN SIGN folds to "k"
      {"Po\xC5\xBFt", "POST"},                // LONG S folds to "s"
      {"X-Stra\xC3\x9F" "e", "x-strasse"},   // sharp s folds to "ss"
      {"ab\xC3\x9F", "ABSS"},
  };
  const std::pair<const char*, const char*> apart[] = {
      {"Content-Length", "Content-Lengt"}, {"X-A", "X_A"}, {"@", "`"}, {"ab\xC3\x9F", "ABS"},
      {"ss", "\xC3\x9F\xC3\x9F"},
  };
  for (int fillers : {0, 40}) {
    for (auto [stored, asked] : pairs) {
      CaseInsensitiveHeaders headers;
      for (int i = 0; i < fillers; ++i) headers.insert("F" + std::to_string(i), "");
      headers.insert(stored, "v");
      EXPECT_EQ(headers.get(asked), "v") << stored << " / " << asked << " after " << fillers;
      headers.insert(asked, "w");
      EXPECT_EQ(headers.size(), static_cast<std::size_t>(fillers) + 1) << stored;
      EXPECT_EQ(headers.entries().back().name, stored);
      EXPECT_EQ(headers.entries().back().value, "w");
    }
    for (auto [stored, asked] : apart) {
      CaseInsensitiveHeaders headers;
      for (int i = 0; i < fillers; ++i) headers.insert("F" + std::to_string(i), "");
      headers.insert(stored, "v");
      EXPECT_EQ(headers.get(asked), std::nullopt) << stored << " / " << asked << " after " << fillers;
    }
  }
}

TEST(CaseInsensitiveHeaders, ManyDistinctNames) {
  // Each insert and lookup finds its name by hash, not by comparing it with
  // every name before it: this many took minutes that way.
  constexpr int kNames = 200'000;
  CaseInsensitiveHeaders headers;
  for (int i = 0; i < kNames; ++i) headers.insert("X-Header-" + std::to_string(i), std::to_string(i));
  headers.insert("x-header-0", "again");
  headers.insert("X-Straße", "folded");
  ASSERT_EQ(headers.size(), static_cast<std::size_t>(kNames) + 1);
  for (int i = 1; i < kNames; i += 997)
    EXPECT_EQ(headers.get("x-HEADER-" + std::to_string(i)), std::to_string(i)) << i;
  EXPECT_EQ(headers.get("X-HEADER-0"), "again");
  EXPECT_EQ(headers.get("x-strasse"), "folded");
  EXPECT_EQ(headers.get("X-Header-" + std::to_string(kNames)), std::nullopt);
  // Insertion order, the first spelling kept.
  EXPECT_EQ(headers.entries().front().name, "X-Header-0");
  EXPECT_EQ(headers.entries()[kNames - 1].name, "X-Header-" + std::to_string(kNames - 1));
  EXPECT_EQ(headers.entries().back().name, "X-Straße");
  // A copy keeps its seeds with its table.
  CaseInsensitiveHeaders copy = headers;
  EXPECT_EQ(copy.get("X-HEADER-12345"), "12345");
}

}  // namespace
}  // namespace varnitel

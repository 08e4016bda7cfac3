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

}  // namespace
}  // namespace varnitel

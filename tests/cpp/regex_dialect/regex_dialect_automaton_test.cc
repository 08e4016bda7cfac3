// The automaton that counts its work: ECMA-262's answers (node's verdicts),
// work that follows the text alone, and a meter that stops a run.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regex_dialect/automaton.h"
#include "regex_dialect/parse.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

// Pays for everything up to `limit` visits, and adds it up.
struct Meter final : AutomatonMeter {
  std::uint64_t limit = UINT64_MAX;
  AutomatonWork total;
  int batches = 0;
  bool pay(const AutomatonWork& work) noexcept override {
    total.bytes += work.bytes;
    total.visits += work.visits;
    ++batches;
    return total.visits <= limit;
  }
};

std::shared_ptr<const CodePointAutomaton> automaton(const std::string& pattern) {
  auto parsed = parse_ecma_regex(pattern);
  EXPECT_TRUE(parsed.has_value()) << pattern;
  return parsed ? CodePointAutomaton::build(parsed->root) : nullptr;
}

AutomatonAnswer search(const CodePointAutomaton& a, std::string_view text) {
  Meter meter;
  return a.search(text, meter);
}

std::string random_ab(std::size_t size) {
  std::mt19937 rng(7);
  std::string text(size, 'a');
  for (char& c : text) c = "ab"[rng() % 2];
  return text;
}

TEST(RegexDialectAutomaton, EcmaAnswers) {
  struct Row {
    std::string pattern;
    std::vector<std::string> matching;
    std::vector<std::string> not_matching;
  };
  const Row rows[] = {
      {"^abc$", {"abc"}, {"abc\n", "xabc", "\nabc", ""}},
      {"a+", {"xxaayy"}, {"", "b"}},
      {"", {"", "x"}, {}},
      {"[]", {}, {"", "a"}},
      {"^\\S+@\\S+\\.\\S{2,20}$", {"jo@example.org", "a@b@c.de"}, {"jo@example", "jo@ex ample.org", "a@b.c"}},
      {"a.{20}c", {"xa" + std::string(20, 'b') + "c"}, {"a" + std::string(19, 'b') + "c", "a\n" + std::string(19, 'b') + "c"}},
      {"\\bfoo\\b", {"a foo b", "foo", "\u00E9foo\u00E9"}, {"afoo", "foo_"}},
      // \B between code points only: "x\u3000a" has no place where it
      // holds, "\u00E9" has its start (no word character on either side).
      {"\\B", {"\u00E9", "ab", ""}, {"x\u3000a", "a"}},
      {"^.$", {"\U0001F600", "\u0085"}, {"\n", "\u2028", "ab"}},
      {"^\\p{L}{2,3}$", {"\u03C0\u00E9", "abc"}, {"a", "abcd", "a1"}},
      {"^(?:a|bc)*d$", {"abcad", "d"}, {"abd", "bcb"}},
      {"^(?:(?:a*)*)*b$", {"aab"}, {"aa"}},
      {"^a{0}b$", {"b"}, {"ab"}},
      {"x^|$y", {}, {"x", "y", "xy"}},
      {"^$|a", {"", "ba"}, {"b"}},
      // Assertions in loops are decided once a position.
      {"(?:\\b)*a", {"a", " a"}, {"b"}},
      {"^(?:\\B|x)+$", {"", "xx", "x"}, {"a"}},
  };
  for (const auto& row : rows) {
    auto a = automaton(row.pattern);
    ASSERT_TRUE(a) << row.pattern;
    for (const auto& s : row.matching) EXPECT_EQ(search(*a, s), AutomatonAnswer::Match) << row.pattern << " on " << s;
    for (const auto& s : row.not_matching) EXPECT_EQ(search(*a, s), AutomatonAnswer::NoMatch) << row.pattern << " on " << s;
  }
  EXPECT_EQ(search(*automaton("a"), "\xff" "a"), AutomatonAnswer::NotUtf8);
}

TEST(RegexDialectAutomaton, NotBuilt) {
  // The last writes nothing, a copy at a time, a billion times over.
  for (const char* pattern : {"(?=a)b", "(a)\\1", "(?:a{1000}){100}", "a|(?:(?:(?:(?:){1000}){1000}){1000}){1000}"})
    EXPECT_FALSE(automaton(pattern)) << pattern;
  EXPECT_TRUE(automaton("(?:a{100}){100}"));
}

TEST(RegexDialectAutomaton, WorkFollowsTheText) {
  // The e-mail check on a million "a" or 300,000 "@" needs a few states:
  // every byte is read, and building takes a few dozen visits. On random
  // "a" and "b", `a.{20}c` needs a state a byte: its visits grow with the
  // text, past the cache, and still give the answer.
  auto email = automaton("^\\S+@\\S+\\.\\S{2,20}$");
  for (const std::string& text : {std::string(1'000'000, 'a'), std::string(300'000, '@')}) {
    Meter meter;
    EXPECT_EQ(email->search(text, meter), AutomatonAnswer::NoMatch);
    EXPECT_EQ(meter.total.bytes, text.size());
    EXPECT_LT(meter.total.visits, 100u);
  }
  auto counted = automaton("a.{20}c");
  std::string ab = random_ab(200'000);
  Meter first, again;
  EXPECT_EQ(counted->search(ab, first), AutomatonAnswer::NoMatch);
  EXPECT_EQ(counted->search(ab + "a" + std::string(20, 'b') + "c", again), AutomatonAnswer::Match);
  EXPECT_GT(first.total.visits, ab.size());
  // The same text takes the same work, whatever ran before.
  Meter third;
  EXPECT_EQ(counted->search(ab, third), AutomatonAnswer::NoMatch);
  EXPECT_EQ(third.total.visits, first.total.visits);
  EXPECT_EQ(third.batches, first.batches);
}

TEST(RegexDialectAutomaton, StatesPayForTheirTables) {
  // A class of 50,000 scattered code points makes some 100,000 classes, so
  // every state a run builds fills a table of as many transitions: the run
  // pays for them, not only for the instructions it visits.
  std::string pattern = "a.{20}c|[";
  for (char32_t c = 0x20000; c < 0x20000 + 100'000; c += 2) utf8_append(pattern, c);
  pattern += "]";
  auto many = automaton(pattern);
  ASSERT_TRUE(many);
  Meter meter;
  EXPECT_EQ(many->search(random_ab(200), meter), AutomatonAnswer::NoMatch);
  EXPECT_GT(meter.total.visits, 200u * 100'000 / 16);
}

TEST(RegexDialectAutomaton, MeterStopsTheRun) {
  auto counted = automaton("a.{20}c");
  Meter meter;
  meter.limit = 10'000;
  EXPECT_EQ(counted->search(random_ab(1 << 20), meter), AutomatonAnswer::Stopped);
  // Stopped at the first batch past the limit.
  EXPECT_LT(meter.total.visits, meter.limit + 2 * 4096);
  EXPECT_LT(meter.total.bytes, 64u * 1024);
}

}  // namespace
}  // namespace varnitel

// Both engines on the translated patterns: the same answers as ECMA-262 on
// RE2 and PCRE2 alike, the engine choice, the limits, and hostile patterns.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "json/reader.h"
#include "regex_dialect/translate.h"
#include "validator/pattern/analysis.h"
#include "validator/pattern/engine.h"
#include "validator/pattern/matcher.h"

namespace varnitel {
namespace {

struct Row {
  std::string pattern;
  std::vector<std::string> matching;
  std::vector<std::string> not_matching;
};

// The 25 ECMA-262 white-space and line-terminator characters.
const std::vector<std::string> kEcmaSpaces = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\u00A0",       "\u1680",       "\u2000",       "\u2001",       "\u2002",       "\u2003",
    "\u2004",       "\u2005",       "\u2006",       "\u2007",       "\u2008",       "\u2009",
    "\u200A",       "\u2028",       "\u2029",       "\u202F",       "\u205F",       "\u3000",
    "\uFEFF"};
const std::vector<std::string> kNotSpaces = {"a", "\u0001", "\u0085", "\u180E", "\u200B", "\u2013", "\u00A1"};

std::vector<Row> regular_rows() {
  std::vector<Row> rows = {
      {"^abc$", {"abc"}, {"abc\n", "xabc", "ABC", "\nabc"}},
      {"a+", {"xxaayy", "a"}, {"", "b"}},
      {"", {"", "x"}, {}},
      {"^$", {""}, {"\n", "a"}},
      {"^\\d$", {"0", "9"}, {"\u07C0", "\u0663", "a"}},
      {"^\\D$", {"\u07C0", "a"}, {"0"}},
      {"^\\w$", {"a", "Z", "_", "5"}, {"\u00E9", "-", "\u212A"}},
      {"^\\W$", {"\u00E9", "-"}, {"a", "_"}},
      {"^\\s$", kEcmaSpaces, kNotSpaces},
      {"^\\S$", kNotSpaces, kEcmaSpaces},
      {"^[\\s]$", kEcmaSpaces, kNotSpaces},
      {"^[^\\s]$", kNotSpaces, kEcmaSpaces},
      {"^[\\S]$", kNotSpaces, kEcmaSpaces},
      {"^[\\d]+$", {"42"}, {"\u09EA", "a"}},
      {"^[^\\d]$", {"a", "\u09EA"}, {"4"}},
      {"^[\\D\\d]$", {"a", "4", "\n"}, {""}},
      {"^[\\w-]+$", {"a-b_c"}, {"a b", "\u00E9"}},
      {"^.$", {"a", "\u00E9", "\U0001F600", "\u0085"}, {"\n", "\r", "\u2028", "\u2029", ""}},
      {"^..$", {"ab"}, {"\U0001F600"}},
      {"^[^]$", {"\n", "\U0001F600"}, {""}},
      {"[]", {}, {"", "a"}},
      {"\\bfoo\\b", {"a foo b", "foo", "\u00E9foo\u00E9"}, {"afoo", "foo_"}},
      {"\\Bfoo", {"afoo"}, {" foo", "foo"}},
      {"^\\cJ$", {"\n"}, {"J"}},
      {"^\\t$", {"\t"}, {"\\t"}},
      {"^\\x41\\u0042\\u{43}$", {"ABC"}, {}},
      {"^\\p{Letter}+$", {"Hello", "\u03C0"}, {"123"}},
      {"\\p{Letter}cole", {"l'\u00E9cole"}, {"L'\u00C9COLE"}},
      {"^\\p{digit}+$", {"42", "\u09EA\u09E8"}, {"-%#"}},
      {"^\\P{L}$", {"1"}, {"a"}},
      {"^[a-z]cole", {"ecole"}, {"\u00E9cole"}},
      {"^\U0001F432*$", {"", "\U0001F432\U0001F432"}, {"\U0001F409", "D"}},
      {"^\\uD83D\\uDC32$", {"\U0001F432"}, {"\U0001F409"}},
      {"^a{2,3}$", {"aa", "aaa"}, {"a", "aaaa"}},
      {"^a{0}b$", {"b"}, {"ab"}},
      {"^(?:ab|a)(?:c|bcd)$", {"abc", "abcd"}, {"ab"}},
      {"^x*?y??z$", {"xxz", "yz"}, {"yyz"}},
      {"^[\\-a]$", {"-", "a"}, {"b"}},
      {"^[\\u0000-\\u{10FFFF}]$", {"\U0001F600", std::string(1, '\0')}, {}},
      {"^\\$\\.$", {"$."}, {"$a"}},
      {"[\\u2028]", {"a\u2028"}, {"a"}},
      {"^(a|b)*c$", {"ababc", "c"}, {"abab"}},
      {"^(?:(?:a*)*)*b$", {"aab"}, {"aa"}},
      // The fixed patterns of the meta-schema checks ("$id", and "$anchor"
      // of 2019-09 and 2020-12).
      {"^[^#]*#?$", {"item.json", "item.json#", "", "#", "a\nb#"}, {"item.json#frag", "a#b#"}},
      {"^[A-Za-z][-A-Za-z0-9.:_]*$", {"a", "A-1.b:c_d"}, {"_a", "1a", "", "a b", "a\n"}},
      {"^[A-Za-z_][-A-Za-z0-9._]*$", {"_a", "a-1.b_c"}, {"a:b", "1a", "a\n"}},
  };
  return rows;
}

// Each subject with and without a budget (a budget that does not run out
// changes no answer).
void expect_answers(const CompiledPattern& compiled, const Row& row, const char* engine) {
  BacktrackBudget budget(1'000'000'000);
  for (const auto& s : row.matching) {
    EXPECT_EQ(compiled.search(s), PatternMatch(true)) << engine << " " << row.pattern << " on " << s;
    EXPECT_EQ(compiled.search(s, &budget), PatternMatch(true)) << engine << " charged " << row.pattern << " on " << s;
  }
  for (const auto& s : row.not_matching) {
    EXPECT_EQ(compiled.search(s), PatternMatch(false)) << engine << " " << row.pattern << " on " << s;
    EXPECT_EQ(compiled.search(s, &budget), PatternMatch(false)) << engine << " charged " << row.pattern << " on " << s;
  }
}

TEST(ValidatorPatternEngine, BothEnginesGiveEcmaAnswers) {
  for (const auto& row : regular_rows()) {
    auto t = translate_ecma_regex(row.pattern);
    ASSERT_TRUE(t.is_valid()) << row.pattern;
    auto text = t.engine_text(row.pattern);
    auto linear = compile_on_linear_engine(text, {});
    auto backtracking = compile_on_backtracking_engine(text, {});
    ASSERT_TRUE(linear.has_value()) << row.pattern << " as " << text;
    ASSERT_TRUE(backtracking.has_value()) << row.pattern << " as " << text;
    expect_answers(**linear, row, "RE2");
    expect_answers(**backtracking, row, "PCRE2");
  }
}

TEST(ValidatorPatternEngine, LookAroundAndBackReferences) {
  const Row rows[] = {
      {"^(?=.*\\d)\\w+$", {"abc1"}, {"abc"}},
      {"^(?!foo)\\w+$", {"bar"}, {"foobar"}},
      {"(?<=\\$)\\d+", {"$12"}, {"12"}},
      {"(?<!\\$)\\b\\d+", {"12"}, {"$12"}},
      {"(?<=a|bc)x", {"bcx", "ax"}, {"cx"}},
      {"(?=\\s)", {"\u3000", "\u2028"}, {"a"}},
      {"(?=[\\d])", {"7"}, {"\u0663"}},
      {"^(a)\\1$", {"aa"}, {"ab"}},
      {"^(?<q>['\"]).*\\k<q>$", {"'x'"}, {"'x\""}},
      // A reference to a group that did not take part matches the empty
      // string, before the group or in another alternative.
      {"^(?:(a)|b)\\1c$", {"bc", "aac"}, {"ac"}},
      {"^\\1(a)$", {"a"}, {"aa"}},
      // References into a repeated group that every repetition sets before
      // they read it (node's verdicts).
      {"^(a)+\\1$", {"aaa", "aa"}, {"a", "aaab"}},
      {"^(?:(a)b)*\\1$", {"ababa", "aba", ""}, {"abab"}},
      {"^(?:x|(a)\\1)+$", {"aax", "xaa"}, {"xa", "ax"}},
      {"^(?:(a)+|b)\\1$", {"aaa", "b"}, {"ab", "bb"}},
      // RE2 would find \B inside "\u3000"; PCRE2 10.42's start-of-match
      // optimisations would find no "a" after the look-ahead's.
      {"\\B", {"\u00E9", "ab"}, {"x\u3000a", "a"}},
      {"(?=a)b?a", {"a", "ba"}, {"b", ""}},
      {"(?=ab)b?a", {"ab"}, {"ba"}},
  };
  for (const auto& row : rows) {
    auto compiled = compile_ecma_pattern(row.pattern);
    ASSERT_TRUE(compiled) << row.pattern;
    EXPECT_EQ(compiled->engine(), RegexEngineKind::Backtracking) << row.pattern;
    expect_answers(*compiled, row, "PCRE2");
    auto t = translate_ecma_regex(row.pattern);
    if (row.pattern != "\\B")  // which RE2 reads, otherwise
      EXPECT_FALSE(compile_on_linear_engine(t.engine_text(row.pattern), {}).has_value()) << row.pattern;
  }
  // Where a reference may read a capture that a repetition cleared, no
  // engine gives ECMA-262's answer (node: "ab" matches the first, ten "a"
  // do not match the second): refused, as other patterns no engine runs.
  for (const char* pattern : {"^(?:(a)|b)+\\1$", "^(a\\1?){4}$", "^(?:(\\d)|x)*\\1$", "^(a*)+b+\\1$"}) {
    EXPECT_FALSE(compile_ecma_pattern(pattern)) << pattern;
    EXPECT_FALSE(compile_ecma_pattern(pattern, PatternEngine{PatternEngine::Linear{}})) << pattern;
  }
}

TEST(ValidatorPatternEngine, EngineChoice) {
  const PatternEngine linear{PatternEngine::Linear{}};
  struct Case {
    const char* pattern;
    std::optional<RegexEngineKind> by_default;  // none: refused
    std::optional<RegexEngineKind> under_linear;
  };
  using K = RegexEngineKind;
  const Case cases[] = {
      {"^[a-z]+$", K::Linear, K::Linear},
      {"(?=x)a", K::Backtracking, std::nullopt},
      {"(a)\\1", K::Backtracking, std::nullopt},
      // Over RE2's repeat limit, alone or as a product of nested repeats.
      {"^a{1001}$", K::Backtracking, std::nullopt},
      {"^(?:a{10}){200}$", K::Backtracking, std::nullopt},
      {"^a{1000}$", K::Linear, K::Linear},
      // Over both engines' limits; and not a pattern at all.
      {"a{70000}", std::nullopt, std::nullopt},
      // RE2 would read these braces as literal text.
      {"^a{100000000}$", std::nullopt, std::nullopt},
      {"^x{1,4294967296}$", std::nullopt, std::nullopt},
      {"(", std::nullopt, std::nullopt},
      // A look-behind of variable length: PCRE2 refuses it, cleanly.
      {"(?<=a+)b", std::nullopt, std::nullopt},
      // Automata that may thrash: PCRE2 first, RE2 behind it; RE2 alone
      // under Linear. Short counts keep their automaton.
      {"a.{20}c", K::BacktrackingFirst, K::Linear},
      {"^\\S+@\\S+\\.\\S{2,20}$", K::BacktrackingFirst, K::Linear},
      {"a.{8}c", K::Linear, K::Linear},
      {"(?=a)a.{20}c", K::Backtracking, std::nullopt},
      // PCRE2 in its compact form.
      {"a\\p{L}{20}c", K::BacktrackingFirst, K::Linear},
  };
  for (const auto& c : cases) {
    auto by_default = compile_ecma_pattern(c.pattern);
    auto under_linear = compile_ecma_pattern(c.pattern, linear);
    EXPECT_EQ(by_default ? std::optional(by_default->engine()) : std::nullopt, c.by_default) << c.pattern;
    EXPECT_EQ(under_linear ? std::optional(under_linear->engine()) : std::nullopt, c.under_linear) << c.pattern;
  }
  auto repeated = compile_ecma_pattern("^a{1001}$");
  EXPECT_TRUE(repeated->is_match(std::string(1001, 'a')));
  EXPECT_FALSE(repeated->is_match(std::string(1000, 'a')));
  // 26 distinct large classes, past PCRE2's capacity in either form: RE2
  // alone, though its automaton may thrash.
  std::string distinct;
  for (char c = 'a'; c <= 'z'; ++c) distinct += std::string("[\\p{L}\\u{1F60") + char(c % 10 + '0') + "}" + c + "]";
  ASSERT_TRUE(translate_ecma_regex(distinct).automaton_may_thrash);
  EXPECT_EQ(compile_ecma_pattern(distinct)->engine(), K::Linear);
}

std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// A literal's bytes, NUL bytes included.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

const std::string kIdStartPattern = bytes(
    "[\\p{ID_Start}]c-\\p{XID_Start}-[\\p{XID_Start}][\\p{XID_Start}][\\p{ID_Start}]\\p{ID_Start}\\p{ID_Start}"
    "J-\\p{XID_Start}\\p{XID_Start}[-[\\p{XID_Start}]J[\\p{ID_Start}^]\\p{ID_Start}cJ[\\p{XID_Start}\0^]"
    "\\p{XID_Start}");

// Patterns whose plain program is over PCRE2's capacity (large classes
// written many times, counted repetitions of groups): PCRE2 runs their
// compact form and answers as RE2 does on the plain one, also behind a
// look-ahead, where PCRE2 alone runs them.
TEST(ValidatorPatternEngine, CompactFormGivesTheSameAnswers) {
  const std::string abcd = repeated("abcd", 1000);
  const Row rows[] = {
      {"^(?:\\p{L}\\d){0,20}x$", {"a1\u00e92x", "x"}, {"a1bx", "11x", "a1b2"}},
      {"^(ab..){1000}$", {abcd, repeated("ab\u00e9c", 1000)}, {repeated("abcd", 999), abcd + "abcd", repeated("ab\nc", 1000)}},
      {"(?<=\\p{Lu}\\p{Ll})\\d" + repeated("\\p{L}", 15),
       {"Ab1" + repeated("a", 15), "xA\u00e91" + repeated("\u00e9", 15)}, {"ab1" + repeated("a", 15), "Ab1" + repeated("a", 14)}},
      {"^(?:[\\p{L}_]|\\p{N}|-)(?:[\\p{L}_]|\\p{N}|-){0,40}\\p{L}{2}$", {"a-b_1cd", "\u0663ab"}, {"ab-", "a b"}},
      // Found by fuzzing, where the engines once parted (the inputs are in
      // fuzz/seeds/translate/engines): a counted group around NUL bytes and
      // a control character, and many uses of two property sets that differ
      // only on a few code points (U+309B is ID_Start, not XID_Start).
      {bytes("((@\0\0.\x13" "1)){927}"),
       {repeated(bytes("@\0\0x\x13" "1"), 927), "y" + repeated(bytes("@\0\0\u00e9\x13" "1"), 928)},
       {repeated(bytes("@\0\0x\x13" "1"), 926), repeated(bytes("@\0\0\n\x13" "1"), 927)}},
      {kIdStartPattern, {"ac-a-aaaaaJ-aa[J^acJ^a", bytes("ac-a-aaaa\u309bJ-aa-J\u309bacJ\0a")},
       {"ac-\u309b-aaaaaJ-aa[J^acJ^a", "ac-a-aaaaaJ-aa[J^acJ^\u309b", "ac-a-aaaaaJ-aa[J^acJ\u309ba"}},
  };
  for (const auto& row : rows) {
    auto t = translate_ecma_regex(row.pattern);
    ASSERT_TRUE(t.is_valid()) << row.pattern;
    ASSERT_FALSE(t.backtracking_text.empty()) << row.pattern;
    EXPECT_FALSE(t.over_backtracking_capacity) << row.pattern;
    auto text = t.engine_text(row.pattern);
    auto plain = compile_on_backtracking_engine(text, {});
    ASSERT_FALSE(plain.has_value()) << row.pattern;
    EXPECT_EQ(plain.error(), EngineRefusal::Capacity) << row.pattern;
    auto compact = compile_on_backtracking_engine(t.backtracking_text, {});
    ASSERT_TRUE(compact.has_value()) << row.pattern << " as " << t.backtracking_text.substr(0, 200);
    expect_answers(**compact, row, "PCRE2 (compact)");
    if (!t.needs_backtracking) {
      auto linear = compile_on_linear_engine(text, {});
      ASSERT_TRUE(linear.has_value()) << row.pattern;
      expect_answers(**linear, row, "RE2");
    }
    auto behind_look_ahead = compile_ecma_pattern("(?=)" + row.pattern);
    ASSERT_TRUE(behind_look_ahead) << row.pattern;
    EXPECT_EQ(behind_look_ahead->engine(), RegexEngineKind::Backtracking);
    expect_answers(*behind_look_ahead, row, "PCRE2 after (?=)");
  }
}

// A pattern too long to write out plainly runs on PCRE2 in its compact
// form, or is refused; its cost stays that of its length.
TEST(ValidatorPatternEngine, RepeatedLargeClasses) {
  auto many = compile_ecma_pattern("^" + repeated("\\p{L}", 10'000) + "$");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->engine(), RegexEngineKind::Backtracking);
  EXPECT_TRUE(many->is_match(repeated("\u00e9", 10'000)));
  EXPECT_FALSE(many->is_match(repeated("\u00e9", 9'999) + "1"));
  EXPECT_FALSE(compile_ecma_pattern(repeated("\\p{L}", 40'000)));
  EXPECT_FALSE(compile_ecma_pattern(repeated("\\p{L}", 10'000), PatternEngine{PatternEngine::Linear{}}));
}

// Patterns that browsers' RegExp without the u flag accept and API
// descriptions write.
TEST(ValidatorPatternEngine, LenientForms) {
  const Row rows[] = {
      {"^\\d{3}\\-\\d{4}$", {"555-1234"}, {"555_1234", "5551234"}},
      {"^[a-z\\_]+$", {"a_b", "abc"}, {"a-b", "A"}},
      {"^\\@[\\w\\.]+\\:\\d+$", {"@host.x:80"}, {"host:80"}},
      {"^a{,2}]}$", {"a{,2}]}"}, {"aa]}"}},
      {"^[\\w-\\.]+@([\\w-]+\\.)+[\\w-]{2,4}$", {"jo.e-x@mail.example.org", "a@b.cd"}, {"a b@x.org", "a@b.c", "a@b"}},
      {"^[\\d-\\s]+$", {"555-1234", "1 2\t3"}, {"555_1234", "12a"}},
  };
  for (const auto& row : rows) {
    auto compiled = compile_ecma_pattern(row.pattern);
    ASSERT_TRUE(compiled) << row.pattern;
    EXPECT_EQ(compiled->engine(), RegexEngineKind::Linear);
    expect_answers(*compiled, row, "RE2");
    auto behind_look_ahead = compile_ecma_pattern("(?=)" + row.pattern);
    ASSERT_TRUE(behind_look_ahead) << row.pattern;
    expect_answers(*behind_look_ahead, row, "PCRE2");
  }
}

TEST(ValidatorPatternEngine, SizeLimits) {
  EXPECT_TRUE(compile_ecma_pattern("^[a-z]+@[a-z]+$", PatternEngine{PatternEngine::Linear{}}));
  EXPECT_FALSE(compile_ecma_pattern("^[a-z]+@[a-z]+$", PatternEngine{PatternEngine::Linear{.size_limit = 100}}));
  // With backtracking available, a pattern over RE2's budget goes to PCRE2,
  // which has the same program limit.
  PatternEngine tiny{PatternEngine::Backtracking{.size_limit = 100}};
  EXPECT_FALSE(compile_ecma_pattern("^[a-z]+(?=@)@[a-z]+(?:\\.[a-z]+)*$", tiny));
  EXPECT_TRUE(compile_ecma_pattern("^[a-z]+(?=@)@[a-z]+(?:\\.[a-z]+)*$"));
}

// ^(a+)+$ against a long run of "a" that ends in a mismatch: exponential for
// a plain backtracker.
std::string hostile_subject() { return std::string(100'000, 'a') + "b"; }

TEST(ValidatorPatternEngine, HostilePatternOnLinearRoute) {
  auto compiled = compile_ecma_pattern("^(a+)+$");
  ASSERT_TRUE(compiled);
  ASSERT_EQ(compiled->engine(), RegexEngineKind::Linear);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(compiled->search(hostile_subject()), PatternMatch(false));
  EXPECT_EQ(compiled->search(std::string(100'000, 'a')), PatternMatch(true));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

TEST(ValidatorPatternEngine, HostilePatternOnBacktrackingRoute) {
  auto t = translate_ecma_regex("^(a+)+$");
  auto forced = compile_on_backtracking_engine(t.engine_text("^(a+)+$"), {});
  ASSERT_TRUE(forced.has_value());
  // A look-ahead puts the same shape on PCRE2 through the engine choice.
  auto chosen = compile_ecma_pattern("^(?=a)(a+)+$");
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->engine(), RegexEngineKind::Backtracking);
  for (const auto* compiled : {forced->get(), chosen.get()}) {
    auto start = std::chrono::steady_clock::now();
    auto found = compiled->search(hostile_subject());
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(found.has_value());
    EXPECT_TRUE(is_engine_error(found.error()));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_FALSE(compiled->is_match(hostile_subject()));
    // The thread's match data is usable again afterwards.
    EXPECT_EQ(compiled->search("aaa"), PatternMatch(true));
  }
}

TEST(ValidatorPatternEngine, BacktrackLimitIsTheSetting) {
  PatternEngine strict{PatternEngine::Backtracking{.backtrack_limit = 1000}};
  auto compiled = compile_ecma_pattern("^(?=a)(a+)+$", strict);
  ASSERT_TRUE(compiled);
  auto found = compiled->search(std::string(30, 'a') + "b");
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), PatternMatchError::BacktrackLimit);
  EXPECT_EQ(pattern_match_error_text(found.error()), "Max limit for backtracking count exceeded");
  EXPECT_EQ(pattern_match_error_text(PatternMatchError::StackLimit), "Max stack size exceeded for backtracking");
  EXPECT_FALSE(is_engine_error(PatternMatchError::Failure));
  // The default limit lets the same short subject finish.
  EXPECT_EQ(compile_ecma_pattern("^(?=a)(a+)+$")->search(std::string(12, 'a') + "b"), PatternMatch(false));
}

// Fibonacci backtracking: (a|aa)* tries every split of a run of "a" before
// the next alternative; 23 "a" take about 364,000 steps, 26 more than the
// default limit.
std::string run_of_a(int count, std::string_view tail) { return std::string(count, 'a') + std::string(tail); }

TEST(ValidatorPatternEngine, ChargedMatchesAnswerAsUncharged) {
  // Matches over the first limit go on position by position: they must
  // find the same first position, the same limit, the same failure.
  struct Case {
    const char* pattern;
    std::string subject;
    PatternMatch answer;
  };
  const PatternMatch limit = std::unexpected(PatternMatchError::BacktrackLimit);
  const Case cases[] = {
      {"^(?=a)(?:(a|aa)*c|a*b)$", run_of_a(23, "b"), true},
      {"^(?=a)(?:(a|aa)*c|a*b)$", run_of_a(23, "d"), false},
      {"^(?=a)(?:(a|aa)*c|a*b)$", run_of_a(26, "b"), limit},
      // Not anchored: costly positions that fail before the one that
      // matches, or none that matches.
      {"(?=.)(?:(a|aa)*c|-b)", run_of_a(18, "-b"), true},
      {"(?=.)(?:(a|aa)*c|-b)", "éé" + run_of_a(18, "-b"), true},
      {"(?=.)(?:(a|aa)*c|-b)", run_of_a(18, "-d"), false},
      {"(?<=-)(?:(a|aa)*c|a*b)", "x-" + run_of_a(20, "b"), true},
      {"(?<=-)(?:(a|aa)*c|a*b)", "x" + run_of_a(20, "b"), false},
      // Starts only at one first character, or at a set of them.
      {"-(?=a)(?:(a|aa)*c|a*b)", "b-" + run_of_a(18, "d-") + run_of_a(5, "b"), true},
      {"-(?=a)(?:(a|aa)*c|a*b)", "b-" + run_of_a(18, "d"), false},
      {"(?:(a|aa)*c|-b)(?<=b)", run_of_a(18, "-b"), true},
      // The limit at the first position, or only at a later one.
      {"(?=.)(?:(a|aa)*c|-b)", run_of_a(30, "-b"), limit},
      {"(?=.)(?:x(a|aa)*c|-b)", "ax" + run_of_a(30, "-b"), limit},
      {"(?=.)(?:x(a|aa)*c|-b)", "ax" + run_of_a(10, "-b"), true},
      // An engine text that starts only at the start or after a newline
      // (the translation writes "." as a class, which never does).
      {"", run_of_a(18, "\n-b"), true},
      {"", run_of_a(18, "\n-d"), false},
  };
  for (const auto& c : cases) {
    auto compiled = *c.pattern ? compile_ecma_pattern(c.pattern)
                               : compile_on_backtracking_engine(".*?(?:(a|aa)*c|-b)", {}).value_or(nullptr);
    ASSERT_TRUE(compiled) << c.pattern;
    ASSERT_EQ(compiled->engine(), RegexEngineKind::Backtracking) << c.pattern;
    BacktrackBudget budget(1'000'000'000);
    EXPECT_EQ(compiled->search(c.subject), c.answer) << c.pattern << " on " << c.subject;
    EXPECT_EQ(compiled->search(c.subject, &budget), c.answer) << "charged: " << c.pattern << " on " << c.subject;
    EXPECT_LT(budget.remaining(), 1'000'000'000u) << c.pattern;
  }
}

// The least per-value limit under which `compiled` answers on `subject`:
// the steps PCRE2 counts at the costliest start position.
std::uint64_t steps_taken(std::string_view pattern, const std::string& subject) {
  std::uint64_t low = 0, high = kDefaultBacktrackLimit;  // answers at high, not at low
  while (low + 1 < high) {
    std::uint64_t middle = low + (high - low) / 2;
    auto compiled = compile_ecma_pattern(pattern, PatternEngine{PatternEngine::Backtracking{.backtrack_limit = middle}});
    (compiled->search(subject).has_value() ? high : low) = middle;
  }
  return high;
}

TEST(ValidatorPatternEngine, BudgetIsChargedAtLeastTheStepsTaken) {
  // Anchored: one start position, so the steps PCRE2 counts are the
  // match's; the charge bounds them from above, within 4 times.
  const char* pattern = "^(?=a)(?:(a|aa)*c|a*b)$";
  for (int count : {3, 12, 23}) {
    std::string subject = run_of_a(count, "b");
    std::uint64_t steps = steps_taken(pattern, subject);
    BacktrackBudget budget(1'000'000'000);
    EXPECT_EQ(compile_ecma_pattern(pattern)->search(subject, &budget), PatternMatch(true));
    std::uint64_t charged = 1'000'000'000 - budget.remaining();
    EXPECT_GE(charged, steps) << count;
    EXPECT_LE(charged, 4 * steps + 16 + 2 * subject.size()) << count;
  }
}

TEST(ValidatorPatternEngine, ChargeCountsOnlyWhereASearchCanStart) {
  // PCRE2 starts "(?<!\d)\d{3}" only at digits (and tries the end): on
  // letters each match is charged one position's first limit (32), not
  // one per letter.
  auto digits = compile_ecma_pattern("(?<!\\d)\\d{3}");
  ASSERT_EQ(digits->engine(), RegexEngineKind::Backtracking);
  const std::string letters(1000, 'x');
  BacktrackBudget budget(100'000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(digits->search(letters, &budget), PatternMatch(false)) << i;
  EXPECT_GE(budget.remaining(), 100'000u - 1000 * 32);
  ASSERT_EQ(digits->search(letters + "123", &budget), PatternMatch(true));
}

// Patterns whose automaton may thrash, on PCRE2 first: the answers are
// RE2's, also where PCRE2 gives up (a quadratic backtrack on "a@a@...", a
// per-value limit of 10 steps) and RE2 decides.
TEST(ValidatorPatternEngine, BacktrackingFirstAnswersAsTheAutomaton) {
  const std::string pairs = repeated("a@", 5000);
  const Row rows[] = {
      {"^\\S+@\\S+\\.\\S{2,20}$",
       {"jo@example.org", pairs + "x.yz", repeated("a.@", 1000) + "b.cd"},
       {"jo@example", "jo@example.c", pairs, pairs + "x.y", "jo@ex ample.org"}},
      {"a.{20}c", {repeated("ab", 500) + "a" + std::string(20, 'b') + "c"}, {repeated("ab", 500) + "c", "a\n" + std::string(19, 'b') + "c"}},
  };
  for (const auto& row : rows) {
    auto t = translate_ecma_regex(row.pattern);
    ASSERT_TRUE(t.automaton_may_thrash) << row.pattern;
    for (std::uint64_t limit : {kDefaultBacktrackLimit, std::uint64_t{10}}) {
      auto first = compile_ecma_pattern(row.pattern, PatternEngine{PatternEngine::Backtracking{.backtrack_limit = limit}});
      ASSERT_EQ(first->engine(), RegexEngineKind::BacktrackingFirst) << row.pattern;
      expect_answers(*first, row, "PCRE2 first");
    }
    auto linear = compile_ecma_pattern(row.pattern, PatternEngine{PatternEngine::Linear{}});
    expect_answers(*linear, row, "RE2, small cache");
  }
}

// What a check is charged. Scans (a literal pattern, the automaton of a
// pattern that keeps few states, and, for one whose automaton may thrash,
// the automaton that counts its work where it reads through states it has)
// come out of the value's allowance, the bytes they may read; backtracking
// and the states that automaton builds come out of the interaction's steps.
// A check neither pays for is stopped.
TEST(ValidatorPatternEngine, EveryCheckIsCharged) {
  struct Charged {
    std::uint64_t scan, steps;
    bool operator==(const Charged&) const = default;
  };
  constexpr std::uint64_t kPlenty = 1'000'000'000;
  auto charged = [](const auto& pattern, const std::string& subject) {
    BacktrackBudget budget(kPlenty, kPlenty);
    EXPECT_TRUE(pattern.search(subject, &budget).has_value());
    return Charged{kPlenty - budget.scan_remaining(), kPlenty - budget.remaining()};
  };
  const std::string text(1000, 'a');
  auto dfa = compile_ecma_pattern("^a+b$");
  EXPECT_EQ(charged(*dfa, text), (Charged{scan_steps(1000), 0}));
  EXPECT_EQ(charged(PatternMatcher(*analyse_pattern("^x-")), text), (Charged{scan_steps(2), 0}));
  EXPECT_EQ(charged(PatternMatcher(*analyse_pattern("^\\S*$")), text), (Charged{scan_steps(1000), 0}));
  EXPECT_EQ(charged(PatternMatcher(*analyse_pattern("^(ab|cd|xyz)$")), "ef"), (Charged{scan_steps(4), 0}));
  // The counting automaton builds a few states on a run of "a", a state a
  // byte on random "a" and "b".
  auto counted = compile_ecma_pattern("a.{20}c", PatternEngine{PatternEngine::Linear{}});
  Charged few = charged(*counted, text);
  EXPECT_EQ(few.scan, scan_steps(1000));
  EXPECT_LT(few.steps, 2000u);
  std::string ab = text;
  std::mt19937 rng(7);
  for (char& c : ab) c = "ab"[rng() % 2];
  EXPECT_GT(charged(*counted, ab).steps, 10 * few.steps);
  // PCRE2 first: its first limit of an anchored match (16 + 2 a byte); where
  // that is reached (a quadratic backtrack on "a@a@..."), the automaton
  // decides at a scan's cost.
  auto first = compile_ecma_pattern("^\\S+@\\S+\\.\\S{2,20}$");
  EXPECT_EQ(charged(*first, "jo@example.org"), (Charged{0, 16 + 2 * 14}));
  Charged pairs = charged(*first, repeated("a@", 5000));
  EXPECT_EQ(pairs.scan, scan_steps(10'000));
  EXPECT_GE(pairs.steps, 20'016u);
  EXPECT_LT(pairs.steps, 20'016u + 1000);

  for (const auto& pattern : {dfa, counted, first}) {
    BacktrackBudget small(100, 10);
    EXPECT_EQ(pattern->search(text + "@b.c", &small),
              PatternMatch(std::unexpected(PatternMatchError::BacktrackLimit)));
    EXPECT_TRUE(small.spent());
    EXPECT_EQ(small.stops(), 1u);
  }
}

TEST(ValidatorPatternEngine, ScansArePaidByTheValuesAllowance) {
  // Once its first steps are spent, a value's allowance is raised once by
  // the schema's size times the scan steps of its strings and member names
  // (here 2 + 4 + 1 + 1), so every place of the schema may scan every string;
  // past that the interaction's steps pay, and then the check is stopped,
  // as is every later check of the value. The next value has an allowance
  // of its own; the interaction's steps stay spent.
  Json value = *parse_json(R"({"abcd": ["0123456789ab", "x"], "n": 1})");
  BacktrackBudget budget(10, 5);
  budget.begin_value(&value, 3);
  EXPECT_TRUE(budget.pay_scan(5));
  EXPECT_TRUE(budget.pay_scan(3 * (2 + 4 + 1 + 1)));
  EXPECT_EQ(budget.remaining(), 10u);
  EXPECT_TRUE(budget.pay_scan(4));
  EXPECT_EQ(budget.remaining(), 6u);
  EXPECT_FALSE(budget.pay_scan(7));
  EXPECT_FALSE(budget.pay_scan(1));
  EXPECT_EQ(budget.stops(), 2u);
  budget.begin_value(&value, 3);
  EXPECT_TRUE(budget.pay_scan(5 + 3 * 8));
  EXPECT_FALSE(budget.pay(1));
}

// The e-mail check on a million "a" and on 300,000 "@": PCRE2 gives up
// (a million steps, a quadratic backtrack), and the automaton that counts
// its work reads either at a scan's cost, within one interaction's budget.
TEST(ValidatorPatternEngine, LinearWorkGetsItsAnswer) {
  auto email = compile_ecma_pattern("^\\S+@\\S+\\.\\S{2,20}$");
  for (const std::string& text : {std::string(1'000'000, 'a'), std::string(300'000, '@')}) {
    Json value = Json::string(text);
    BacktrackBudget budget;
    budget.begin_value(&value, 2);
    EXPECT_EQ(email->search(text, &budget), PatternMatch(false)) << text.size();
    EXPECT_EQ(budget.stops(), 0u);
  }
}

TEST(ValidatorPatternEngine, SpentBudgetLeavesEveryMatchUndecided) {
  const PatternMatch stopped = std::unexpected(PatternMatchError::BacktrackLimit);
  auto costly = compile_ecma_pattern("^(?=a)(?:(a|aa)*c|a*b)$");
  auto cheap = compile_ecma_pattern("^(?=a)\\w+$");
  auto linear = compile_ecma_pattern("^a+b$");
  auto first = compile_ecma_pattern("a.{20}c");
  ASSERT_EQ(linear->engine(), RegexEngineKind::Linear);
  ASSERT_EQ(first->engine(), RegexEngineKind::BacktrackingFirst);
  BacktrackBudget budget(2'000'000);
  // About 364,000 steps each, charged under 4 times that: the budget pays
  // for at least one match and runs out within six, on the match it
  // stops.
  int answered = 0;
  for (int i = 0; i < 6 && !budget.spent(); ++i) answered += costly->search(run_of_a(23, "b"), &budget).has_value();
  EXPECT_TRUE(budget.spent());
  EXPECT_GE(answered, 1);
  EXPECT_LT(answered, 6);
  const std::uint64_t stops = budget.stops();  // 1 unless the last match took exactly what was left
  EXPECT_LE(stops, 1u);
  // From then on every check of the budget is stopped, whichever engine
  // runs it, a literal pattern too; each counts. Without the budget they
  // answer.
  PatternMatcher literal(*analyse_pattern("^x-"));
  EXPECT_EQ(cheap->search("abc", &budget), stopped);
  EXPECT_EQ(linear->search("ab", &budget), stopped);
  EXPECT_EQ(first->search("ab", &budget), stopped);
  EXPECT_EQ(literal.search("x-y", &budget), stopped);
  EXPECT_EQ(budget.stops(), stops + 4);
  EXPECT_EQ(cheap->search("abc"), PatternMatch(true));
  EXPECT_EQ(linear->search("ab"), PatternMatch(true));
  EXPECT_EQ(literal.search("x-y"), PatternMatch(true));
  // The per-value limit still holds under a budget that could pay for more,
  // and that is no stop.
  PatternEngine strict{PatternEngine::Backtracking{.backtrack_limit = 1000}};
  BacktrackBudget large(1'000'000'000);
  EXPECT_EQ(compile_ecma_pattern("^(?=a)(?:(a|aa)*c|a*b)$", strict)->search(run_of_a(23, "b"), &large), stopped);
  EXPECT_GT(large.remaining(), 1'000'000'000u - 4000);
  EXPECT_EQ(large.stops(), 0u);
}

TEST(ValidatorPatternEngine, SubjectThatIsNotUtf8) {
  // JSON texts are UTF-8; a subject that is not still gets an answer or a
  // failure, never undefined behaviour.
  auto compiled = compile_ecma_pattern("(?=a)a");
  auto found = compiled->search("a\xff");
  EXPECT_TRUE(!found.has_value() ? found.error() == PatternMatchError::Failure : true);
  BacktrackBudget budget;
  EXPECT_EQ(compiled->search("a\xff", &budget), found);
}

TEST(ValidatorPatternEngine, SharedAcrossThreads) {
  auto backtracking = compile_ecma_pattern("^(\\w)\\w*\\1$");
  auto linear = compile_ecma_pattern("^\\w+$");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (!backtracking->is_match("abca") || backtracking->is_match("abcd")) ++wrong;
        if (!linear->is_match("abc") || linear->is_match("a c")) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace varnitel

/*
 * Checks the JSON reader against literal tables, generated nesting and files on disk. Text goes
 * through `parse_json`, and the resulting value through `to_json` or `to_json_pretty`, whose
 * output is compared or read again; failing input is compared by its error text. The tables and
 * the nesting test also pass their inputs to a helper that holds `check_json` to the reader's
 * answer, so a change to one of the two functions shows up as a disagreement. The last test needs
 * the shared data directory, and counts number tokens with a small scanner of its own, independent
 * of the reader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/reader.h"
#include "json/writer.h"

namespace varnitel {
namespace {

// `check_json` answers as `parse_json` does, error and place alike, whether
// its quick check or the reader decides.
void expect_check_agrees(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  auto parsed = parse_json(text, max_depth);
  auto checked = check_json(text, max_depth);
  // Stops the helper on a mismatch, so the `error()` calls below run only when both results hold
  // an error.
  ASSERT_EQ(checked.has_value(), parsed.has_value()) << text;
  if (!parsed) {
    EXPECT_EQ(checked.error().to_string(), parsed.error().to_string()) << text;
  }
}

struct RoundTrip {
  const char* input;
  const char* compact;
};

TEST(JsonReader, ReadsAndWritesCompactly) {
  // Number texts come back as written, while string escapes are decoded and only the needed ones
  // written again: `\/` becomes a plain slash. Members come out in byte order of their names, so
  // "é", whose first byte is 0xC3, follows "z" (0x7A). Of two equal names the later value stays.
  const RoundTrip cases[] = {
      {"null", "null"},
      {" true ", "true"},
      {"\n\tfalse\r\n", "false"},
      {"0", "0"},
      {"-0", "-0"},
      {"1.50", "1.50"},
      {"1E+2", "1E+2"},
      {"-12.5e-3", "-12.5e-3"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"\"\"", "\"\""},
      {"\"a\\\"b\\\\c\\/d\"", "\"a\\\"b\\\\c/d\""},
      {"\"\\b\\f\\n\\r\\t\\u0001\\u001f\"", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\""},
      {"\"\\u00e9\\u4e2d\\ud83d\\ude00\"", "\"é中😀\""},
      {"\"é\x7f\"", "\"é\x7f\""},
      {"[]", "[]"},
      {"[ 1 , [ 2 , [] ] ]", "[1,[2,[]]]"},
      {"{}", "{}"},
      {"{\"b\": 1, \"a\": 2, \"\": 0}", "{\"\":0,\"a\":2,\"b\":1}"},
      {"{\"a\": 1, \"a\": 2}", "{\"a\":2}"},
      {"{\"B\":1,\"a\":2,\"é\":3,\"z\":4}", "{\"B\":1,\"a\":2,\"z\":4,\"é\":3}"},
      {"{\"a very long member name indeed\": \"and a very long string value too\"}",
       "{\"a very long member name indeed\":\"and a very long string value too\"}"},
  };
  for (const auto& c : cases) {
    auto value = parse_json(c.input);
    // The streamed `error()` is evaluated only when the assertion fails, that is, when there is an
    // error to read.
    ASSERT_TRUE(value.has_value()) << c.input << ": " << value.error().to_string();
    EXPECT_EQ(to_json(*value), c.compact) << c.input;
    expect_check_agrees(c.input);
  }
}

struct Failure {
  const char* input;
  const char* message;
};

TEST(JsonReader, ReportsErrorsWithPlace) {
  const Failure cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\xff\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xc0\xaf\"", "invalid UTF-8 in string at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
      {"[\n1,\n  x]", "expected value at line 3 column 3"},
      {"NaN", "expected value at line 1 column 1"},
      {"[1]]", "trailing characters at line 1 column 4"},
      {"{\"a\":1]", "expected `,` or `}` at line 1 column 7"},
      {"[\"a\":1]", "expected `,` or `]` at line 1 column 5"},
      {"{\"a\":}", "expected value at line 1 column 6"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"[,1]", "expected value at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"[-]", "invalid number at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"\"\\u00", "EOF while parsing a string at line 1 column 5"},
      {"\"\\u\x01" "abc\"", "invalid escape at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto value = parse_json(c.input);
    ASSERT_FALSE(value.has_value()) << c.input;
    EXPECT_EQ(value.error().to_string(), c.message) << c.input;
    expect_check_agrees(c.input);
  }
  // What the quick check leaves to the reader, read alike.
  for (std::string_view text : {"\"\\ud7ff\"", "\"\\ud83d\\ude00\"", "\"\\uDBFF\\uDFFF\"", "[\"\\ud800\"]"})
    expect_check_agrees(text);
}

TEST(JsonReader, BoundsNesting) {
  // The bound is inclusive: exactly `kMaxJsonDepth` open containers pass, and one more fails. Both
  // texts are balanced, so depth is the only thing that can fail.
  std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parse_json(ok).has_value());
  std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  auto too_deep = parse_json(deep);
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
  // A hostile document far beyond the limit must fail just as cleanly.
  std::string hostile(1'000'000, '[');
  EXPECT_FALSE(parse_json(hostile).has_value());
  std::string objects;
  // These objects are never closed, so the expected message also shows that the limit is reported
  // before the end of input is reached.
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_json(objects).error().message, "recursion limit exceeded");
  for (const std::string& text : {ok, deep, hostile, objects}) {
    expect_check_agrees(text);
    // One level less makes `ok` fail too, which shows whether both functions honour the caller's
    // bound rather than the default.
    expect_check_agrees(text, kMaxJsonDepth - 1);
  }
  // Objects and arrays mixed over the levels a word of the check's marks
  // holds, up to the bound and past it.
  for (std::size_t depth : {63u, 64u, 65u, 127u, 128u, 129u}) {
    std::string mixed;
    for (std::size_t i = 0; i < depth; ++i) mixed += i % 3 == 0 ? "{\"k\": " : "[";
    mixed += "0";
    // Closers run from the innermost level out, with the same `i % 3` test as the openers, so each
    // matches its own. Depth 4 gives `{"k": [[{"k": 0}]]}`. The condition compares before it
    // decrements, so the unsigned index ends after 0 without another pass.
    for (std::size_t i = depth; i-- > 0;) mixed += i % 3 == 0 ? "}" : "]";
    expect_check_agrees(mixed);
    expect_check_agrees(mixed, kMaxJsonDepth - 1);
    // Level 0 is an object, so this cuts off the outermost `}` and leaves one container open at
    // the end.
    expect_check_agrees(mixed.substr(0, mixed.size() - 1));
  }
}

TEST(JsonReader, PrettyForm) {
  // Empty containers stay on one line, members are sorted here as well, and no newline ends the
  // text.
  auto value = parse_json(R"({"b":[1,{"c":null},[]],"a":{}})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(to_json_pretty(*value),
            "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {\n      \"c\": null\n    },\n    []\n  ]\n}");
}

// Every JSON file of the shared test data reads, writes and reads back to the
// same value, with every number text unchanged.
void collect_numbers(const Json& value, std::vector<std::string>& out) {
  if (value.is_number()) out.emplace_back(value.number_text());
  // Called whatever the kind of the value, so this walk relies on `items()` and `members()` being
  // empty for kinds that have none.
  for (const Json& item : value.items()) collect_numbers(item, out);
  for (const JsonMember& m : value.members()) collect_numbers(m.value, out);
}

std::vector<std::string> numbers_in_source(std::string_view text) {
  // Number tokens of the source, in document order outside strings.
  std::vector<std::string> out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Steps over the escaped character, so `\"` does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // Takes the longest run of number characters without checking its grammar, so the text must
      // already be valid JSON. In `[-1.5e3,2]` the token starts at 1 and `j` stops at 7; `i`
      // becomes 6 and the loop's increment lands on the comma. The `e` of `true` starts no token,
      // since only a minus or a digit does.
      std::size_t j = i;
      while (j < text.size() && std::string_view("+-.eE0123456789").find(text[j]) != std::string_view::npos) ++j;
      out.emplace_back(text.substr(i, j - i));
      i = j - 1;
    }
  }
  return out;
}

TEST(JsonReader, RoundTripsSharedTestData) {
  std::filesystem::path root = VARNITEL_TESTDATA;
  // Iterating over a missing directory would throw; this reports the path instead.
  ASSERT_TRUE(std::filesystem::exists(root)) << root;
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".json") continue;
    // Binary mode keeps line endings as they are in the file.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    auto value = parse_json(text);
    ASSERT_TRUE(value.has_value()) << entry.path() << ": " << value.error().to_string();
    EXPECT_TRUE(check_json(text).has_value()) << entry.path();
    std::string written = to_json(*value);
    auto again = parse_json(written);
    ASSERT_TRUE(again.has_value()) << entry.path();
    EXPECT_TRUE(*again == *value) << entry.path();
    EXPECT_EQ(to_json(*again), written) << entry.path();
    auto pretty = parse_json(to_json_pretty(*value));
    ASSERT_TRUE(pretty.has_value());
    EXPECT_TRUE(*pretty == *value) << entry.path();
    // Same multiset of number texts as the source.
    std::vector<std::string> read, source = numbers_in_source(text);
    collect_numbers(*value, read);
    // Sorted because the reader orders members by name while the scanner follows the source.
    // Repeated names in a data file would break the comparison: `{"a":1,"a":2}` has two numbers in
    // the source but one in the value.
    std::sort(read.begin(), read.end());
    std::sort(source.begin(), source.end());
    EXPECT_EQ(read, source) << entry.path();
    ++files;
  }
  // Keeps the test from passing on an empty or badly reduced directory; at least 101 JSON files
  // must have been read.
  EXPECT_GT(files, 100u);
}

}  // namespace
}  // namespace varnitel

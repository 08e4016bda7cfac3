#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/reader.h"
#include "json/writer.h"
#include "json/yaml.h"

namespace varnitel {
namespace {

struct Case {
  const char* input;
  const char* compact;
};

void expect_reads(const Case& c) {
  auto value = parse_yaml(c.input);
  ASSERT_TRUE(value.has_value()) << c.input << ": " << value.error().to_string();
  EXPECT_EQ(to_json(*value), c.compact) << c.input;
}

TEST(YamlReader, TypesScalars) {
  const Case cases[] = {
      // Null spellings only when plain; an empty plain value is null too.
      {"[~, null, Null, NULL, nULL, '', 'null', \"~\"]", R"([null,null,null,null,"nULL","","null","~"])"},
      {"a:\nb: ''", R"({"a":null,"b":""})"},
      // Booleans: the core schema's six spellings, not YAML 1.1's yes/on.
      {"[true, True, TRUE, false, False, FALSE, tRUE, yes, no, on, off, 'true']",
       R"([true,true,true,false,false,false,"tRUE","yes","no","on","off","true"])"},
      // Integers keep decimal text; radix forms become decimal; a leading
      // zero makes a string, never an octal or a float.
      {"[0, -0, +5, 42, -17, 0x1F, 0xff, 0o17, 0b101, 0123, -0123, +00, '42', 0x, 0o8, 0b2, 0X1F, 1_000]",
       R"([0,-0,5,42,-17,31,255,15,5,"0123","-0123","+00","42","0x","0o8","0b2","0X1F","1_000"])"},
      {"[18446744073709551616, -98765432109876543210987654321, 0xFFFFFFFFFFFFFFFFFFFF, 0x0000000000000000000001, "
       "0o777777777777777777777777777]",
       "[18446744073709551616,-98765432109876543210987654321,1208925819614629174706175,1,"
       "2417851639229258349412351]"},
      // Floats keep their text, respelled only where YAML's grammar is wider
      // than JSON's; their values are never rounded. JSON has no
      // infinities or NaN: those become null.
      {"[1.50, 1e3, 1E+3, -.5, +5., 5.e2, 1.5e-7, 01.5, 0.0, -0.0, 1e-999, 123456789012345678901.0, 00.5e-0400]",
       "[1.50,1e3,1E+3,-0.5,5.0,5.0e2,1.5e-7,1.5,0.0,-0.0,1e-999,123456789012345678901.0,0.5e-0400]"},
      {"[.inf, -.Inf, +.INF, .nan, .NaN, .NAN, 1e999, -1e999, .Nan, inf, nan, +.nan, ., 1e, e3, 1.2.3]",
       R"([null,null,null,null,null,null,1e999,-1e999,".Nan","inf","nan","+.nan",".","1e","e3","1.2.3"])"},
      // Quoted and block scalars are strings whatever they look like.
      {"- \"12\"\n- '1.5'\n- \"a\\tb\\u00e9\\/\"\n- 'it''s'\n- |\n  x\n   y\n- >\n  x\n  y\n\n  z\n- |-\n  12\n",
       R"(["12","1.5","a\tbé/","it's","x\n y\n","x y\nz\n","12"])"},
      {"a long plain scalar\n  folded over lines", R"("a long plain scalar folded over lines")"},
  };
  for (const auto& c : cases) expect_reads(c);
}

TEST(YamlReader, BoundsRadixIntegers) {
  // The widest radix integer taken: 2^16384 - 1, with leading zeros free.
  auto widest = parse_yaml("0x" + std::string(5000, '0') + std::string(4096, 'f'));
  ASSERT_TRUE(widest.has_value()) << widest.error().to_string();
  std::string_view digits = widest->number_text();
  EXPECT_EQ(digits.size(), 4933u);
  EXPECT_TRUE(digits.starts_with("118973149535")) << digits.substr(0, 12);
  EXPECT_TRUE(digits.ends_with("669964066815")) << digits.substr(digits.size() - 12);
  for (const std::string& input : {"0x1" + std::string(4096, '0'), "[!!int 0b1" + std::string(16384, '0') + "]"}) {
    auto value = parse_yaml(input);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message, "integer too long: more than 16384 bits");
  }
  // Decimal integers of any length keep their digits; quoted radix text is a string.
  EXPECT_EQ(parse_yaml(std::string(100'000, '7'))->number_text().size(), 100'000u);
  EXPECT_TRUE(parse_yaml("'0x1" + std::string(5000, '0') + "'")->is_string());
}

TEST(YamlReader, HonoursCoreTags) {
  const Case cases[] = {
      {"[!!str 123, !!str true, !!str ~, !!int '42', !!int 0x10, !!float 1, !!float '1.50', !!float .inf, "
       "!!bool 'true', !!null '', !!null ~, !!float 1e400]",
       R"(["123","true","~",42,16,1.0,1.50,null,true,null,null,1e400])"},
      // The non-specific tag makes a string; unknown tags are ignored.
      {"[! 12, !custom 12, !custom '12', !!binary aGk=, !<tag:yaml.org,2002:int> '7']",
       R"(["12",12,"12","aGk=",7])"},
      {"!!map {a: !!seq [1]}", R"({"a":[1]})"},
  };
  for (const auto& c : cases) expect_reads(c);

  const char* mismatches[] = {"!!int abc", "!!int 1.5", "!!int 0123", "!!float abc", "!!bool yes",
                              "!!null 0", "[!!int '']"};
  for (const char* input : mismatches) {
    auto value = parse_yaml(input);
    ASSERT_FALSE(value.has_value()) << input;
    EXPECT_TRUE(value.error().message.starts_with("value does not match its tag !!")) << input;
    EXPECT_EQ(value.error().line, 1u) << input;
  }
}

TEST(YamlReader, BuildsCollections) {
  const Case cases[] = {
      // Keys become names with their text as written, whatever they type as.
      {"200: ok\ntrue: 1\n~: 2\n'': 3\n1.50: 4\n0x10: 5\n!!int 7: 6\n", R"({"":3,"0x10":5,"1.50":4,"200":"ok","7":6,"true":1,"~":2})"},
      {"paths:\n  /pets:\n    get:\n      tags: [a, b]\n      responses:\n        - {code: 200}\n        -\n"
       "          - nested\n",
       R"({"paths":{"/pets":{"get":{"responses":[{"code":200},["nested"]],"tags":["a","b"]}}}})"},
      {"{a: [1, {b: c}], d: {}, e: [], f, g: }", R"({"a":[1,{"b":"c"}],"d":{},"e":[],"f":null,"g":null})"},
      {"? complex\n: explicit\nplain: value", R"({"complex":"explicit","plain":"value"})"},
      // The later of two equal keys wins; "<<" is an ordinary name.
      {"a: 1\nb: 2\na: 3", R"({"a":3,"b":2})"},
      {"base: &b {x: 1}\nderived:\n  <<: *b\n  y: 2", R"({"base":{"x":1},"derived":{"<<":{"x":1},"y":2}})"},
      // A document marker, directives and comments leave the value alone.
      {"%YAML 1.2\n--- # comment\n[1]\n...\n", "[1]"},
      {"---\n", "null"},
      {"\xef\xbb\xbf" "a: 1", R"({"a":1})"},
  };
  for (const auto& c : cases) expect_reads(c);
}

TEST(YamlReader, AliasesShareAnchoredValues) {
  const Case cases[] = {
      {"a: &x {b: [1, 2]}\nc: *x", R"({"a":{"b":[1,2]},"c":{"b":[1,2]}})"},
      {"- &n 200\n- *n\n- &s '200'\n- *s", R"([200,200,"200","200"])"},
      // An alias used as a key gives the anchored scalar's text.
      {"a: &k 0x10\n*k : v", R"({"0x10":"v","a":16})"},
      // Aliases refer to the latest anchor of that name.
      {"[&a 1, *a, &a [2], *a]", "[1,1,[2],[2]]"},
      {"&a [&a 1, *a]", "[1,1]"},
  };
  for (const auto& c : cases) expect_reads(c);

  auto value = parse_yaml("a: &x {b: [1, 2]}\nc: *x");
  ASSERT_TRUE(value.has_value());
  EXPECT_NE(value->find("a")->identity(), nullptr);
  EXPECT_EQ(value->find("a")->identity(), value->find("c")->identity());
}

// libyaml refuses the surrogate-pair escapes JSON writers use beyond the
// BMP; JSON text is still read, its numbers as written (as YAML keeps them).
TEST(YamlReader, ReadsJsonWithSurrogatePairEscapes) {
  expect_reads({R"({"a": "\ud83d\ude00", "n": [1.50, 10, 1e400, -0, 123456789012345678901234, 1e-400]})",
                R"({"a":"😀","n":[1.50,10,1e400,-0,123456789012345678901234,1e-400]})"});
  for (const char* input : {R"(a: "\ud83d\ude00")", R"(["\ud800"])", R"(["\ud83d\ude00",])"}) {
    auto value = parse_yaml(input);
    ASSERT_FALSE(value.has_value()) << input;
    EXPECT_TRUE(value.error().message.starts_with("found invalid Unicode character escape code")) << input;
  }
}

struct Failure {
  std::string input;
  const char* message;  // a prefix of the message
  std::size_t line;
  std::size_t column;
};

TEST(YamlReader, ReportsErrorsWithPlace) {
  const Failure cases[] = {
      {"", "EOF while parsing a value", 1, 1},
      {"# only a comment\n\n   \n", "EOF while parsing a value", 4, 1},
      {"a: 1\n---\nb: 2\n", "more than one document is not supported", 2, 1},
      {"--- a\n--- b\n", "more than one document is not supported", 2, 1},
      {"a:\n  b: 1\n c: 2\n", "did not find expected key", 3, 2},
      {"a: [1, 2\nb: 3\n", "did not find expected ',' or ']'", 2, 2},
      {"a: 'open\n", "found unexpected end of stream while scanning a quoted scalar", 2, 1},
      {"a: b: c\n", "mapping values are not allowed in this context", 1, 5},
      {"a: @b\n", "found character that cannot start any token", 1, 4},
      {"[a]: 1\n", "mapping key is not a scalar", 1, 1},
      {"? {a: 1}\n: 2\n", "mapping key is not a scalar", 1, 3},
      {"a: &s [1]\n*s : 2\n", "mapping key is not a scalar", 2, 1},
      {"a: 1\nb: *nope\n", "unknown anchor `nope` in alias", 2, 4},
      {"a: &r\n  b: *r\n", "recursive alias `r`", 2, 6},
      {"a: 1\nb: \xff\n", "invalid leading UTF-8 octet", 2, 4},
      {"a: \xc3", "incomplete UTF-8 octet sequence", 1, 4},
      {"\xc3\xa9: \xc3\x28", "invalid trailing UTF-8 octet", 1, 5},
      {"a: \xed\xa0\x80", "invalid Unicode character", 1, 4},
      {"a: \xc0\xaf", "invalid length of a UTF-8 sequence", 1, 4},
      {"\xff\xfe" "a\0:\0 \0" "1\0", "invalid leading UTF-8 octet", 1, 1},
      {std::string("a: b\0c", 6), "control characters are not allowed", 1, 5},
  };
  for (const auto& c : cases) {
    auto value = parse_yaml(c.input);
    ASSERT_FALSE(value.has_value()) << c.input << " gave " << to_json(*value);
    const YamlError& e = value.error();
    EXPECT_TRUE(e.message.starts_with(c.message)) << c.input << ": " << e.to_string();
    EXPECT_EQ(e.line, c.line) << c.input << ": " << e.to_string();
    EXPECT_EQ(e.column, c.column) << c.input << ": " << e.to_string();
  }
  EXPECT_EQ(parse_yaml("a:\n  b: 1\n c: 2\n").error().to_string(),
            "did not find expected key at line 3 column 2");
  EXPECT_EQ((YamlError{"out of memory", 0, 0}).to_string(), "out of memory");
}

// `levels` nested flow sequences around a scalar, in flow or block style.
std::string nested_flow(std::size_t levels) {
  return std::string(levels, '[') + "1" + std::string(levels, ']');
}
std::string nested_block(std::size_t levels) {
  std::string out;
  for (std::size_t i = 0; i < levels; ++i) out += std::string(2 * i, ' ') + "k:\n";
  return out + std::string(2 * levels, ' ') + "1\n";
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(YamlReader, BoundsNesting) {
  EXPECT_TRUE(parse_yaml(nested_flow(kMaxJsonDepth)).has_value());
  EXPECT_TRUE(parse_yaml(nested_block(kMaxJsonDepth)).has_value());
  for (const std::string& input : {nested_flow(kMaxJsonDepth + 1), nested_block(kMaxJsonDepth + 1),
                                   std::string(1'000'000, '['), repeat("- ", 200'000) + "x"}) {
    auto value = parse_yaml(input);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message, "recursion limit exceeded");
  }
  // An alias counts the depth of its value where it lands: a value 100 deep
  // fits under 28 open containers, not under 29.
  auto aliased_at = [](std::size_t outer) {
    return "- &deep " + nested_flow(100) + "\n- " + std::string(outer - 1, '[') + "*deep" +
           std::string(outer - 1, ']') + "\n";
  };
  EXPECT_TRUE(parse_yaml(aliased_at(28)).has_value());
  auto too_deep = parse_yaml(aliased_at(29));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
}

TEST(YamlReader, BoundsAliasExpansion) {
  // Ten levels of ten aliases each: 10^10 logical nodes from a few hundred bytes.
  std::string laughs = "a0: &a0 [lol]\n";
  for (int level = 1; level <= 10; ++level) {
    std::string name = std::to_string(level), previous = std::to_string(level - 1);
    laughs.append("a").append(name).append(": &a").append(name).append(" [");
    for (int i = 0; i < 10; ++i) laughs.append(i ? ", *a" : "*a").append(previous);
    laughs += "]\n";
  }
  auto start = std::chrono::steady_clock::now();
  auto value = parse_yaml(laughs);
  auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().message, "repetition limit exceeded");
  EXPECT_LT(elapsed, std::chrono::seconds(1));

  // Reuse that stays within reason loads: a schema of 1000 nodes used 500 times.
  std::string reuse = "schema: &s [";
  for (int i = 0; i < 999; ++i) reuse += (i ? ", " : "") + std::to_string(i);
  reuse += "]\nuses:\n";
  for (int i = 0; i < 500; ++i) reuse += "  - *s\n";
  auto reused = parse_yaml(reuse);
  ASSERT_TRUE(reused.has_value()) << reused.error().to_string();
  EXPECT_EQ(reused->find("uses")->size(), 500u);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Equal as data, numbers by their text: YAML keeps every JSON number text.
bool same_data(const Json& a, const Json& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonKind::Number:
      return a.number_text() == b.number_text();
    case JsonKind::Array:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_data(a.items()[i], b.items()[i])) return false;
      return true;
    case JsonKind::Object:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (a.members()[i].name() != b.members()[i].name() ||
            !same_data(a.members()[i].value, b.members()[i].value))
          return false;
      return true;
    default:
      return a == b;
  }
}

TEST(YamlReader, ReadsSharedTestData) {
  std::filesystem::path root = std::filesystem::path(VARNITEL_TESTDATA) / "openapi";
  ASSERT_TRUE(std::filesystem::exists(root)) << root;
  std::size_t yaml_files = 0, json_files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    auto ext = entry.path().extension();
    if (ext != ".yaml" && ext != ".yml" && ext != ".json") continue;
    std::string text = read_file(entry.path());
    auto value = parse_yaml(text);
    ASSERT_TRUE(value.has_value()) << entry.path() << ": " << value.error().to_string();
    ASSERT_TRUE(value->is_object()) << entry.path();
    if (ext == ".json") {
      // JSON is YAML: the same data as the JSON reader gives.
      auto json = parse_json(text);
      ASSERT_TRUE(json.has_value()) << entry.path();
      EXPECT_TRUE(same_data(*value, *json)) << entry.path();
      ++json_files;
    } else {
      EXPECT_TRUE(value->contains("openapi") || value->contains("swagger") || value->contains("$schema"))
          << entry.path();
      ++yaml_files;
    }
  }
  EXPECT_GT(yaml_files, 0u);
  EXPECT_GT(json_files, 0u);
}

}  // namespace
}  // namespace varnitel

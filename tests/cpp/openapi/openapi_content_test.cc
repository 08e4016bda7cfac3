/*
 * Checks how media type texts are parsed and classified, and how a "content" member becomes a list
 * of entries. The content tests go through `build_content`, which parses its texts, runs
 * build_content_map and turns each error into a line. The two halves meet in the classification:
 * an entry's media type decides whether its keywords are marked unsupported and whether XML hints
 * are taken.
 */
#include <gtest/gtest.h>

#include "openapi/content.h"
#include "openapi/media_type.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::json;

// Type, subtype and suffix come back in lower case, and the suffix is what follows the last plus:
// "application/vnd.a+b+xml" gives "xml". A trailing semicolon is allowed, but a parameter without
// a value is not, nor is a quote left open.
TEST(MediaType, Parse) {
  struct Case {
    const char* text;
    const char* essence;  // nullptr: rejected
    // The defaults let a short row mean "accepted, with no suffix and no charset".
    const char* suffix = "";
    const char* charset = nullptr;
  };
  const Case cases[] = {
      {"application/json", "application/json"},
      {"Application/Problem+JSON; charset=utf-8", "application/problem+json", "json", "utf-8"},
      {"text/plain;CHARSET=\"utf-8\"", "text/plain", "", "utf-8"},
      {"text/plain ; charset=utf-8 ", "text/plain", "", "utf-8"},
      {"application/vnd.a+b+xml", "application/vnd.a+b+xml", "xml"},
      {"*/*", "*/*"},
      {"application/json;", "application/json"},
      {"application", nullptr},
      {"/json", nullptr},
      {"application/", nullptr},
      {"a b/c", nullptr},
      {"application/json x", nullptr},
      {"application/json; charset", nullptr},
      {"application/json; charset=", nullptr},
      {"application/json; charset=\"open", nullptr},
      {"application/json, text/plain", nullptr},
  };
  for (const Case& c : cases) {
    auto parsed = parse_media_type(c.text);
    if (c.essence == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
      // A rejected text has no value to look into, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->essence, c.essence) << c.text;
    EXPECT_EQ(parsed->suffix(), c.suffix) << c.text;
    // Asked for in mixed case on purpose: the rows write "charset" and "CHARSET", and the lookup
    // must find both.
    const std::string* charset = parsed->parameter("Charset");
    if (c.charset == nullptr) {
      EXPECT_EQ(charset, nullptr) << c.text;
    } else {
      ASSERT_NE(charset, nullptr) << c.text;
      EXPECT_EQ(*charset, c.charset) << c.text;
    }
  }
  auto boundary = parse_media_type("multipart/form-data; boundary=\"a \\\"b\\\"\"");
  ASSERT_TRUE(boundary.has_value());
  // The outer quotes are dropped and each backslash pair inside becomes the plain character.
  EXPECT_EQ(*boundary->parameter("boundary"), "a \"b\"");
}

TEST(MediaType, JsonAndTraceable) {
  struct Case {
    const char* essence;
    bool json;
    bool traced;
  };
  // A "+json" suffix counts under "application" only, so "text/vnd.api+json" is not JSON. In these
  // rows whatever is JSON is also traced; XML is traced for the two exact names only, not for
  // "application/atom+xml".
  const Case cases[] = {
      {"application/json", true, true},          {"text/json", true, true},
      {"application/vnd.api+json", true, true},  {"application/problem+json", true, true},
      {"application/x-json", true, true},        {"application/jwt", true, true},
      {"application/jose+jwe", true, true},      {"application/+json", true, true},
      {"text/vnd.api+json", false, false},       {"application/json-seq", false, false},
      {"application/xml", false, true},          {"text/xml", false, true},
      {"application/atom+xml", false, false},    {"image/xml", false, false},
      {"text/plain", false, false},              {"multipart/form-data", false, false},
      {"application/x-www-form-urlencoded", false, false}, {"*/*", false, false},
      {"application/*", false, false},
  };
  for (const Case& c : cases) {
    auto parsed = parse_media_type(c.essence);
    ASSERT_TRUE(parsed.has_value()) << c.essence;
    auto [type, subtype] = media_type_parts(*parsed);
    EXPECT_EQ(is_json_media_type(type, subtype), c.json) << c.essence;
    EXPECT_EQ(is_traceable_media_type(type, subtype), c.traced) << c.essence;
  }
}

struct Built {
  std::vector<ContentEntry> entries;
  std::vector<std::string> errors;
  // Each essence is followed by a space, which is why the expected texts end in one.
  std::string essences() const {
    std::string out;
    for (const ContentEntry& e : entries) out += e.media_type.essence + " ";
    return out;
  }
};

// References in the holder are resolved against root. With the default "{}" a pointer such as
// "#/nope" finds nothing, which is how the failing case is made.
Built build_content(const char* holder, const char* root = "{}") {
  Built built;
  std::vector<PlacedError> errors;
  built.entries = build_content_map(json(holder), json(root), Draft::Draft4, errors);
  // Only the error itself is turned into text; where it was placed is not compared.
  for (const PlacedError& e : errors) built.errors.push_back(dump(e.error));
  return built;
}

TEST(ContentMap, EntriesAndErrors) {
  struct Case {
    const char* holder;
    const char* essences;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {R"({"content":{"application/json":{"schema":{}},"application/json; charset=utf-8":{"schema":{}}}})",
       "application/json ", {"DuplicateMediaType application/json"}},
      {R"({"content":{"Application/JSON":{"schema":{}},"application/json":{"schema":{}}}})",
       "application/json ", {"DuplicateMediaType application/json"}},
      // A failed first member leaves the place to the second.
      {R"({"content":{"application/json":{"schema":{"$ref":"#/nope"}},"application/json; v=1":{"schema":{}}}})",
       "application/json ", {"Hydration 1 #/nope"}},
      // A media type object that is no object, or "content" that is none,
      // is said; one with no schema, or null, counts nothing and says nothing.
      {R"({"content":{"application/json":{"example":1},"text/plain":{},"text/csv":5,"text/html":null}})", "",
       {"WrongType  64"}},
      {R"({"content":{"not a media type":{"schema":{}},"text/plain":{"schema":{}}}})", "text/plain ",
       {"NotMediaType not a media type"}},
      {R"({"content":{"*/*":{"schema":{}},"application/*":{"schema":{}},"text/plain":{"schema":{}},"application/xml":{"schema":{}}}})",
       "application/xml text/plain application/* */* ", {}},
      {R"({"content":{}})", "", {}},
      {R"({"content":[]})", "", {"WrongType content 64"}},
      {R"({"content":null})", "", {}},
      {R"({"description":"no content"})", "", {}},
      {R"("not an object")", "", {}},
  };
  for (const Case& c : cases) {
    Built built = build_content(c.holder);
    EXPECT_EQ(built.essences(), c.essences) << c.holder;
    EXPECT_EQ(built.errors, c.errors) << c.holder;
  }
}

TEST(ContentMap, UntraceableEntriesAreUnsupported) {
  Built built = build_content(R"({"content":{
      "application/xml":{"schema":{"type":"object","properties":{"a":{"type":"string"}}}},
      "text/plain":{"schema":{"type":"string","minLength":2}}}})");
  // Stops the test before entries 0 and 1 are read, should one be missing.
  ASSERT_EQ(built.entries.size(), 2u);
  // Counts the entries with this one reason. The kind is tested first, so reason() is called on
  // unsupported entries only.
  auto unsupported = [](const ContentEntry& entry) {
    std::size_t n = 0;
    for (const auto& [path, e] : entry.keywords)
      n += e.kind == EntryKind::Unsupported && e.reason() == UnsupportedReason::UntraceableMediaType;
    return n;
  };
  const ContentEntry& xml = built.entries[0];
  const ContentEntry& text = built.entries[1];
  EXPECT_FALSE(xml.keywords.empty());
  EXPECT_EQ(unsupported(xml), 0u);
  EXPECT_FALSE(text.keywords.empty());
  // Equal counts mean that no keyword escaped the mark, whichever keywords the schema has.
  EXPECT_EQ(unsupported(text), text.keywords.size());
  // XML hints are taken from the schema as it was.
  ASSERT_TRUE(xml.xml_hints.contains("a"));
  EXPECT_EQ(xml.xml_hints.at("a").types, kTypeString);
}

TEST(ContentMap, BinaryBodyKeepsItsMarks) {
  Built json_body = build_content(R"({"content":{"application/json":{"schema":{"type":"string","format":"binary"}}}})");
  ASSERT_EQ(json_body.entries.size(), 1u);
  // The empty path is the schema itself, so the mark must be on the whole schema as well as on
  // both of its keywords.
  for (const char* path : {"", "/type", "/format"}) {
    const KeywordEntry* entry = json_body.entries[0].keywords.find(path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry->sat(), Satisfiability::NeedsValid) << path;
  }
}

// The hints have to be read before the "xml" member is removed; in the other order the name "pet"
// would be lost.
TEST(ContentMap, XmlAnnotationsAreRemovedFromTheStoredSchema) {
  Built built = build_content(R"({"content":{"application/xml":{"schema":{"type":"object","xml":{"name":"pet"}}}}})");
  ASSERT_EQ(built.entries.size(), 1u);
  EXPECT_EQ(built.entries[0].schema.find("xml"), nullptr);
  // The empty key stands for the schema's root, as opposed to a property name such as "a".
  EXPECT_EQ(built.entries[0].xml_hints.at("").name, "pet");
}

}  // namespace
}  // namespace varnitel

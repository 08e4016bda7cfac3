/*
 * Checks how vocabulary URIs are told apart as known or custom, and which vocabularies a registry
 * reports for a schema. The registry tests store one meta-schema, then ask about a schema whose
 * "$schema" may lead to it. Answers are read as a bit mask of known vocabularies, with custom ones
 * looked up by URI.
 */
#include <gtest/gtest.h>

#include "referencing/registry.h"
#include "referencing_test_util.h"

namespace varnitel {
namespace {

using testing::json;

// A registry holding one custom meta-schema under http://x/meta.json.
Registry with_meta_schema(std::string_view meta_schema) {
  RegistryInput input;
  // The parsed JSON is a temporary, so it is handed over by value; a reference to it would dangle
  // once this statement ends.
  input.add(*parse_uri("http://x/meta.json"), ResourceInput::value(json(meta_schema)));
  return *build_registry(std::move(input));
}

TEST(Vocabulary, FromUri) {
  auto core = vocabulary_from_uri("https://json-schema.org/draft/2020-12/vocab/core");
  ASSERT_TRUE(core);
  // std::get throws when the variant holds the other alternative, so it also checks that the URI
  // was recognised as known.
  EXPECT_EQ(std::get<Vocabulary>(*core), Vocabulary::Core);
  auto format = vocabulary_from_uri("https://json-schema.org/draft/2019-09/vocab/format");
  EXPECT_EQ(std::get<Vocabulary>(*format), Vocabulary::Format);
  // Recognition is exact down to the scheme: the same address under http is a custom vocabulary.
  auto http = vocabulary_from_uri("http://json-schema.org/draft/2020-12/vocab/core");
  ASSERT_TRUE(http);
  EXPECT_EQ(std::get<ParsedUri>(*http).text(), "http://json-schema.org/draft/2020-12/vocab/core");
  // A relative name is resolved against the default base before it is kept as a custom vocabulary.
  auto relative = vocabulary_from_uri("mine");
  EXPECT_EQ(std::get<ParsedUri>(*relative).text(), "json-schema:///mine");
  EXPECT_FALSE(vocabulary_from_uri("a b"));
}

TEST(Vocabulary, OfSchemas) {
  struct Case {
    const char* meta_schema;  // under http://x/meta.json, or nullptr
    Draft draft;
    const char* schema;
    std::uint8_t known;
  };
  // Just the entry set to true sets a bit. False and the non-boolean "yes" add none, so this
  // meta-schema yields 0x01.
  const char* custom = R"({"$id": "http://x/meta.json", "$vocabulary": {
      "https://json-schema.org/draft/2020-12/vocab/core": true,
      "https://json-schema.org/draft/2020-12/vocab/applicator": false,
      "https://json-schema.org/draft/2020-12/vocab/validation": "yes"}})";
  // "$schema" outranks the draft argument, which decides when the schema is just "true". A stored
  // meta-schema is judged by its "$id": without one its "$vocabulary" is not used and the result
  // is 0xFF, and with the 2019-09 id it gives 0x9B despite an empty "$vocabulary". An invalid URI
  // spoils the list when set to true (0xFF) but not when false (0x00). An empty object means none,
  // while an array gives 0xFF.
  const Case cases[] = {
      {nullptr, Draft::Draft202012, R"({"$schema": "http://json-schema.org/draft-07/schema#"})", 0x00},
      {nullptr, Draft::Draft202012, R"({"$schema": "https://json-schema.org/draft/2019-09/schema"})", 0x9B},
      {nullptr, Draft::Draft7, R"({"$schema": "https://json-schema.org/draft/2020-12/schema"})", 0xFF},
      {nullptr, Draft::Draft201909, "true", 0x9B},
      {nullptr, Draft::Unknown, "true", 0xFF},
      {nullptr, Draft::Draft202012, R"({"$schema": "http://x/missing.json"})", 0xFF},
      {custom, Draft::Draft202012, R"({"$schema": "http://x/meta.json#"})", 0x01},
      {R"({"$vocabulary": {"https://json-schema.org/draft/2020-12/vocab/core": true}})", Draft::Draft202012,
       R"({"$schema": "http://x/meta.json"})", 0xFF},
      {R"({"$id": "https://json-schema.org/draft/2019-09/schema", "$vocabulary": {}})", Draft::Draft202012,
       R"({"$schema": "http://x/meta.json"})", 0x9B},
      {R"({"$id": "https://json-schema.org/schema", "$vocabulary": {}})", Draft::Draft202012,
       R"({"$schema": "http://x/meta.json"})", 0xFF},
      {R"({"$id": "http://x/meta.json", "$vocabulary": {"a b": true}})", Draft::Draft202012,
       R"({"$schema": "http://x/meta.json"})", 0xFF},
      {R"({"$id": "http://x/meta.json", "$vocabulary": {"a b": false}})", Draft::Draft202012,
       R"({"$schema": "http://x/meta.json"})", 0x00},
      {R"({"$id": "http://x/meta.json", "$vocabulary": {}})", Draft::Draft202012,
       R"({"$schema": "http://x/meta.json"})", 0x00},
      {R"({"$id": "http://x/meta.json", "$vocabulary": []})", Draft::Draft202012,
       R"({"$schema": "http://x/meta.json"})", 0xFF},
  };
  for (const auto& c : cases) {
    Registry registry = with_meta_schema(c.meta_schema != nullptr ? c.meta_schema : "{}");
    VocabularySet set = registry.find_vocabularies(c.draft, json(c.schema));
    EXPECT_EQ(set.known_mask(), c.known) << c.schema << " with " << (c.meta_schema ? c.meta_schema : "-");
  }
  // The 2019-09 set leaves out Format even though that draft's format URI is recognised, so it has
  // to be asked for explicitly.
  VocabularySet draft201909 = VocabularySet::draft201909();
  EXPECT_FALSE(draft201909.contains(Vocabulary::Unevaluated));
  EXPECT_FALSE(draft201909.contains(Vocabulary::Format));
  EXPECT_TRUE(VocabularySet::full().contains(Vocabulary::Format));
}

TEST(Vocabulary, CustomVocabularies) {
  // Neither entry is known, since the core URI uses http; hence the zero mask and the missing Core
  // below.
  Registry registry = with_meta_schema(R"({"$id": "http://x/meta.json", "$vocabulary": {
      "http://json-schema.org/draft/2020-12/vocab/core": true,
      "https://example.com/Vocab/%7eMine": true}})");
  VocabularySet set = registry.find_vocabularies(Draft::Draft202012, json(R"({"$schema": "http://x/meta.json"})"));
  EXPECT_EQ(set.known_mask(), 0);
  EXPECT_TRUE(set.contains_custom("http://json-schema.org/draft/2020-12/vocab/core"));
  // Custom URIs are compared after normalisation: host case and %7e against ~ make no difference.
  // Path case does, so "vocab" is not found in place of "Vocab".
  EXPECT_TRUE(set.contains(*vocabulary_from_uri("HTTPS://EXAMPLE.com/Vocab/~Mine")));
  EXPECT_FALSE(set.contains_custom("https://example.com/vocab/~Mine"));
  EXPECT_FALSE(set.contains(Vocabulary::Core));
}

}  // namespace
}  // namespace varnitel

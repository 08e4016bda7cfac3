/*
 * Compares the meta-schemas built into the library with copies stored as test data. The first test
 * fixes which documents each draft lists, in what order, and that registries share them instead of
 * copying. The second allows one difference from the stored texts, in "enum" of the older drafts.
 * The last resolves a relative reference from one listed document to another.
 */
#include <gtest/gtest.h>

#include <fstream>   // std::ifstream
#include <iterator>  // std::istreambuf_iterator

#include "referencing/meta_schemas.h"
#include "referencing/resolver.h"
#include "referencing_test_util.h"

namespace varnitel {
namespace {

using testing::json;

Json published(const std::string& path) {
  std::ifstream in(std::string(VARNITEL_TESTDATA) + "/metaschemas/" + path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that
  // cannot be opened gives an empty text, which the next line reports with its path.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty()) << path;
  return json(text);
}

// The published file of a list URI: its path under json-schema.org.
std::string path_of(std::string_view uri) {
  std::string_view path = uri.substr(uri.find(".org/") + 5);
  if (path.ends_with('#')) path.remove_suffix(1);
  return std::string(path) + ".json";
}

TEST(MetaSchemas, Lists) {
  const std::pair<Draft, std::vector<const char*>> lists[] = {
      {Draft::Draft4, {"http://json-schema.org/draft-04/schema#"}},
      {Draft::Draft6, {"http://json-schema.org/draft-06/schema#"}},
      {Draft::Draft7, {"http://json-schema.org/draft-07/schema#"}},
      {Draft::Draft201909,
       {"https://json-schema.org/draft/2019-09/schema", "https://json-schema.org/draft/2019-09/meta/applicator",
        "https://json-schema.org/draft/2019-09/meta/content", "https://json-schema.org/draft/2019-09/meta/core",
        "https://json-schema.org/draft/2019-09/meta/format", "https://json-schema.org/draft/2019-09/meta/meta-data",
        "https://json-schema.org/draft/2019-09/meta/validation"}},
      {Draft::Draft202012,
       {"https://json-schema.org/draft/2020-12/schema", "https://json-schema.org/draft/2020-12/meta/core",
        "https://json-schema.org/draft/2020-12/meta/applicator",
        "https://json-schema.org/draft/2020-12/meta/unevaluated",
        "https://json-schema.org/draft/2020-12/meta/validation",
        "https://json-schema.org/draft/2020-12/meta/meta-data",
        "https://json-schema.org/draft/2020-12/meta/format-annotation",
        "https://json-schema.org/draft/2020-12/meta/content"}},
  };
  for (const auto& [draft, uris] : lists) {
    auto list = embedded_meta_schemas(draft);
    // Fatal, because the loop below indexes both lists with the same counter. Order is part of the
    // check.
    ASSERT_EQ(list.size(), uris.size());
    for (std::size_t i = 0; i < uris.size(); ++i) {
      EXPECT_EQ(list[i].uri, uris[i]);
      // Each document names itself by its list URI.
      const Json* id = list[i].document->find(draft == Draft::Draft4 ? "id" : "$id");
      ASSERT_NE(id, nullptr);
      EXPECT_EQ(id->str(), uris[i]);
    }
  }
  // Equal addresses: Unknown is given the very list of 2020-12, not an equal one.
  EXPECT_EQ(embedded_meta_schemas(Draft::Unknown).data(), embedded_meta_schemas(Draft::Draft202012).data());
  // Parsed once: every call and every registry shares the same documents.
  const Json* draft7 = embedded_meta_schemas(Draft::Draft7)[0].document;
  EXPECT_EQ(embedded_meta_schemas(Draft::Draft7)[0].document, draft7);
  for (int build = 0; build < 2; ++build) {
    auto registry = testing::build_with(json(R"({"$ref": "http://json-schema.org/draft-07/schema#"})"), Draft::Draft7);
    ASSERT_TRUE(registry);
    // The listed URI ends in "#", yet the lookup goes without it. The contents are compared by
    // address, which proves that both builds refer to the embedded document itself.
    EXPECT_EQ(registry->lookup_resource("http://json-schema.org/draft-07/schema")->contents, draft7);
  }
}

TEST(MetaSchemas, PublishedTextsWithTheEnumChange) {
  for (Draft draft : {Draft::Draft4, Draft::Draft6, Draft::Draft7, Draft::Draft201909, Draft::Draft202012}) {
    for (const EmbeddedMetaSchema& entry : embedded_meta_schemas(draft)) {
      Json expected = published(path_of(entry.uri));
      // Relies on the enumerators being declared from the oldest draft to the newest.
      if (draft <= Draft::Draft7) {
        // An empty or repeating "enum" passes.
        Json* enum_schema = expected.find_mut("properties")->find_mut("enum");
        ASSERT_NE(enum_schema, nullptr);
        // The result of each erase is checked too, so the stored text must really have had the
        // member. The edit touches the parsed copy alone.
        EXPECT_TRUE(enum_schema->erase("minItems"));
        EXPECT_TRUE(enum_schema->erase("uniqueItems"));
      }
      EXPECT_TRUE(*entry.document == expected) << entry.uri;
    }
  }
}

TEST(MetaSchemas, RelativeReferencesResolveWithinTheList) {
  auto registry = testing::build_with(json(R"({"$ref": "https://json-schema.org/draft/2019-09/schema"})"),
                                      Draft::Draft201909);
  ASSERT_TRUE(registry);
  auto root = std::make_shared<const ParsedUri>(*parse_uri("https://json-schema.org/draft/2019-09/schema"));
  Resolver resolver(*registry, root);
  // The relative text replaces the last segment of the base: "schema" in ".../2019-09/schema"
  // becomes "meta/core". It resolves because the whole list was registered, although the schema
  // above refers to its first document alone.
  auto core = resolver.lookup("meta/core");
  ASSERT_TRUE(core) << core.error().message();
  // Index 3 is "meta/core" in the order the first test fixes: schema, applicator, content, core.
  EXPECT_EQ(core->contents, embedded_meta_schemas(Draft::Draft201909)[3].document);
  // The resolver that comes back is based at the document found, so references inside it are read
  // against that document.
  EXPECT_EQ(core->resolver.base()->text(), "https://json-schema.org/draft/2019-09/meta/core");
}

}  // namespace
}  // namespace varnitel

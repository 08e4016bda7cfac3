/*
 * Checks what is noted down for each "$ref" and "$schema" while a document is walked. A text can
 * become an external reference to fetch, a local target to search later, a bit for a standard
 * meta-schema, or nothing. The first two tests call the collector directly and read the build
 * state it fills; the last runs whole builds and judges by the documents requested. Local targets
 * are kept apart by base, since the same target can hold references that read differently under
 * another base.
 */
#include <gtest/gtest.h>

#include "referencing/build_state.h"
#include "referencing_test_util.h"

namespace varnitel {
namespace {

using testing::json;
using testing::MapRetriever;

// The parse result is dereferenced unchecked, so the text must be a valid URI. Each call makes a
// new record, even for a text used before, and a later test depends on that.
SharedUri shared(std::string_view text) { return std::make_shared<const ParsedUri>(*parse_uri(text)); }

// What collect_references recorded: "ext(text -> resolved, schema?)",
// "local(fragment)", "meta(bits)", or the error's message.
std::string collect(std::string_view base_text, std::optional<std::string_view> ref,
                    std::optional<std::string_view> schema, const char* document = R"({"a b": {}, "a%20b": {}})") {
  // State and seen-set are new for each call, so no row is affected by what an earlier one
  // recorded.
  BuildState state;
  Json root = json(document);
  SharedUri base = shared(base_text);
  SharedUri document_uri = shared("json-schema:///doc.json");
  LocalReferenceSet local;
  auto result = collect_references(base, root, ref, schema, state, document_uri, local);
  if (!result) return result.error().message();
  std::string out;
  for (auto& entry : state.references.external_references.take())
    out += "ext(" + entry.reference + " -> " + std::string(entry.resolved.text()) + (entry.is_schema ? ", schema" : "") +
           ") ";
  for (auto& target : state.references.local_targets) out += "local(" + target.fragment + ") ";
  // One bit per draft: by the rows below 1 is draft 4, 4 is draft 7, 8 is 2019-09 and 16 is
  // 2020-12. References to several drafts would add up.
  if (state.references.meta_schema_drafts != 0) out += "meta(" + std::to_string(state.references.meta_schema_drafts) + ") ";
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(ReferenceCollection, WhatEachTextMeans) {
  const std::string_view base = "json-schema:///a/b.json";
  struct Case {
    std::string_view base;
    std::optional<std::string_view> ref;
    std::optional<std::string_view> schema;
    const char* expected;
  };
  // An anchor such as "#foo" and a pointer that leads nowhere leave no record. A recognised
  // meta-schema URL sets a bit as "$ref" and does nothing as "$schema"; with the other scheme it
  // is an ordinary external reference. When the base has a fragment, a space in the reference's
  // fragment is encoded, "%41" is kept and the broken "%zz" becomes "%25zz". Without one, the same
  // space is an error at index 13.
  const Case cases[] = {
      {base, "#", std::nullopt, ""},
      {base, "#/a%20b", std::nullopt, "local(/a%20b)"},
      {base, "#foo", std::nullopt, ""},
      {base, "##", std::nullopt, "local()"},
      {base, "#/missing", std::nullopt, ""},
      {base, "https://json-schema.org/draft/2020-12/schema", std::nullopt, "meta(16)"},
      {base, "http://json-schema.org/draft-07/schema#", std::nullopt, "meta(4)"},
      {base, "http://json-schema.org/draft-04/schema#/definitions/x", std::nullopt, "meta(1)"},
      {base, "http://json-schema.org/draft-03/schema#", std::nullopt, "meta(16)"},  // the build's draft
      {"https://json-schema.org/draft/2019-09/schema", "meta/core", std::nullopt, "meta(8)"},
      {base, std::nullopt, "https://json-schema.org/draft/2020-12/schema", ""},
      {base, std::nullopt, "http://json-schema.org/draft-07/schema#", ""},
      {base, "http://json-schema.org/draft/2020-12/schema", std::nullopt,
       "ext(http://json-schema.org/draft/2020-12/schema -> http://json-schema.org/draft/2020-12/schema)"},
      {base, "https://json-schema.org/draft-07/schema#", std::nullopt,
       "ext(https://json-schema.org/draft-07/schema# -> https://json-schema.org/draft-07/schema#)"},
      {base, std::nullopt, "custom.json", "ext(custom.json -> json-schema:///a/custom.json, schema)"},
      {base, "", std::nullopt, "ext( -> json-schema:///a/b.json)"},
      {base, "other.json#/x", "meta.json",
       "ext(other.json#/x -> json-schema:///a/other.json#/x) ext(meta.json -> json-schema:///a/meta.json, schema)"},
      {"json-schema:///a/b.json#frag", "other.json#/x y", std::nullopt,
       "ext(other.json#/x y -> json-schema:///a/other.json#/x%20y)"},
      {"json-schema:///a/b.json#frag", "other.json#/x%41", std::nullopt,
       "ext(other.json#/x%41 -> json-schema:///a/other.json#/x%41)"},
      {"json-schema:///a/b.json#frag", "other.json#/x%zz", std::nullopt,
       "ext(other.json#/x%zz -> json-schema:///a/other.json#/x%25zz)"},
      {base, "other.json#/x y", std::nullopt, "Invalid URI reference 'other.json#/x y': unexpected character at index 13"},
      {base, "a b", "custom.json", "Invalid URI reference 'a b': unexpected character at index 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(collect(c.base, c.ref, c.schema), c.expected) << c.ref.value_or("-");
}

TEST(ReferenceCollection, LocalReferencesOncePerBase) {
  BuildState state;
  Json root = json(R"({"definitions": {"a": {}}})");
  SharedUri first = shared("json-schema:///doc.json");
  SharedUri second = shared("json-schema:///doc.json");  // same text, another record
  LocalReferenceSet local;
  for (const SharedUri* base : {&first, &first, &second}) {
    ASSERT_TRUE(collect_references(*base, root, "#/definitions/a", std::nullopt, state, first, local));
    ASSERT_TRUE(collect_references(*base, root, "##/definitions/a", std::nullopt, state, first, local));
  }
  // Six calls leave four targets. The two texts count separately, the second pass with the same
  // base record adds nothing, and the other record adds both again despite its equal text.
  ASSERT_EQ(state.references.local_targets.size(), 4u);
  // The target points into the document itself, so the document must outlive the state.
  EXPECT_EQ(state.references.local_targets[0].target, root.find("definitions")->find("a"));
}

TEST(ReferenceCollection, LocalTargetsAreSearched) {
  struct Case {
    const char* schema;
    std::vector<std::string> calls;
  };
  // "shared" is no schema keyword, so a fetch shows that the target of the "$ref" was searched. In
  // the second row "~1" stands for "/" and reaches the member "a/b"; in the third, "0" names an
  // object member, not an array index.
  const Case cases[] = {
      // A target under an absolute identifier reads its references against it.
      {R"({"$id": "http://x/root.json", "$ref": "#/shared/a", "shared": {"a": {"$ref": "d.json"}}})",
       {"http://x/d.json"}},
      {R"({"$ref": "#/shared/a~1b", "shared": {"a/b": {"$ref": "http://x/d.json"}}})", {"http://x/d.json"}},
      {R"({"$ref": "#/shared/0", "shared": {"0": {"$ref": "http://x/d.json"}}})", {"http://x/d.json"}},
      // Under a URN base nothing is collected, but a subschema with a base
      // of another scheme collects again.
      {R"({"$ref": "#/shared/a", "shared": {"a": {"$id": "urn:example:a", "$ref": "http://x/d.json",
          "not": {"$id": "http://y/n.json", "$ref": "http://x/e.json"}}}})",
       {"http://x/e.json"}},
  };
  for (const auto& c : cases) {
    // Both documents are served in each row, so in the URN row a missing call for d.json means
    // that its reference was not collected, not that the fetch failed.
    auto retriever = std::make_shared<MapRetriever>(
        std::map<std::string, std::string>{{"http://x/d.json", "{}"}, {"http://x/e.json", "{}"}});
    auto registry = testing::build_with(json(c.schema), Draft::Draft202012, retriever);
    ASSERT_TRUE(registry) << c.schema << ": " << registry.error().message();
    // Compares the whole list: which URIs were requested, in what order and how many times.
    EXPECT_EQ(retriever->calls(), c.calls) << c.schema;
  }
}

}  // namespace
}  // namespace varnitel

/*
 * Builds registries from small schemas and checks which documents and identifiers end up in them.
 * The walk tests cover finding subschemas that declare an identifier, under the keywords of the
 * draft in force. The build tests cover what comes next: fetching referenced documents, adding
 * standard meta-schemas, choosing a draft for each document and reporting the first failure. A
 * map-backed retriever stands in for the network and records its calls, so many tests compare both
 * the result and the exact list of requests.
 */
#include <gtest/gtest.h>

#include "referencing/registry.h"
#include "referencing_test_util.h"

namespace varnitel {
namespace {

using testing::build_with;
using testing::json;
using testing::MapRetriever;

TEST(RegistryWalk, RegistersSubresourcesThatDeclareIdentifiers) {
  struct Case {
    Draft draft;
    const char* schema;
    const char* uri;  // looked up after a build under json-schema:///root.json
    bool present;
  };
  // Whether an identifier is found depends on the draft's keywords. A list under "items" is walked
  // in draft 7 but not in 2020-12, and "$defs" is walked from 2019-09 but not in draft 6. Values
  // under "enum", "const" or an unknown name are data, so an "$id" there does not count. A nested
  // "$schema" changes the draft below it: under a draft-07 root it makes "$defs" a keyword for
  // "p", while a "$schema" of 5 changes nothing.
  const Case cases[] = {
      {Draft::Draft202012, R"({"items": [{"$id": "a.json"}]})", "json-schema:///a.json", false},
      {Draft::Draft7, R"({"items": [{"$id": "a.json"}]})", "json-schema:///a.json", true},
      {Draft::Draft201909, R"({"dependencies": {"x": {"$id": "d.json"}, "y": ["z"]}})", "json-schema:///d.json", true},
      {Draft::Draft4, R"({"additionalProperties": {"id": "x.json"}})", "json-schema:///x.json", true},
      {Draft::Draft6, R"({"$defs": {"a": {"$id": "x.json"}}})", "json-schema:///x.json", false},
      {Draft::Draft201909, R"({"$defs": {"a": {"$id": "x.json"}}})", "json-schema:///x.json", true},
      // Beside "$ref" up to draft 7, an "$id" is no identifier: c.json is
      // read against the incoming base, not b.json.
      {Draft::Draft7, R"({"$id": "sub/b.json", "$ref": "#/definitions/a", "definitions": {"a": {"$id": "c.json"}}})",
       "json-schema:///c.json", true},
      {Draft::Draft7, R"({"$id": "sub/b.json", "$ref": 5})", "json-schema:///sub/b.json", true},
      {Draft::Draft202012, R"({"enum": [{"$id": "e.json"}], "const": {"$id": "f.json"}, "x-custom": {"$id": "g.json"}})",
       "json-schema:///e.json", false},
      {Draft::Draft202012, R"({"x-custom": {"$id": "g.json"}})", "json-schema:///g.json", false},
      {Draft::Draft7,
       R"({"properties": {"p": {"$schema": "https://json-schema.org/draft/2020-12/schema", "$defs": {"d": {"$id": "h.json"}}}}})",
       "json-schema:///h.json", true},
      {Draft::Draft7, R"({"properties": {"p": {"$schema": 5, "$defs": {"d": {"$id": "h.json"}}}}})",
       "json-schema:///h.json", false},
      {Draft::Draft202012, R"({"$id": "http://x/root.json", "$defs": {"a": {"$id": "b.json"}}})",
       "http://x/b.json", true},
      {Draft::Draft202012, R"({"$id": "http://x/root.json"})", "http://x/root.json", true},
  };
  for (const auto& c : cases) {
    auto registry = build_with(json(c.schema), c.draft, nullptr, "json-schema:///root.json");
    ASSERT_TRUE(registry) << c.schema << ": " << registry.error().message();
    EXPECT_EQ(registry->lookup_resource(c.uri).has_value(), c.present) << c.schema;
    // The document stays reachable under the URI it was given, whatever identifier it declares for
    // itself.
    EXPECT_TRUE(registry->lookup_resource("json-schema:///root.json")) << c.schema;
  }
}

TEST(RegistryWalk, RootResourceCounts) {
  // The root under its own URI once; the identifier that equals the
  // document's URI adds nothing; a fragment-only identifier keeps the base.
  auto same = build_with(json(R"({"$id": "http://x/r.json", "$defs": {"a": {"$id": "#frag"}}})"),
                         Draft::Draft202012, nullptr, "http://x/r.json");
  ASSERT_TRUE(same);
  // One resource: the root's "$id" repeats the URI it was built under, and "#frag" does not add a
  // second.
  EXPECT_EQ(same->resource_count(), 1u);
  EXPECT_TRUE(same->knows_uri("http://x/r.json"));
  auto other = build_with(json(R"({"$id": "http://x/other.json", "$defs": {"a": {"$ref": "b.json"}}})"),
                          Draft::Draft202012, std::make_shared<MapRetriever>(std::map<std::string, std::string>{
                                                  {"http://x/b.json", "{}"}}),
                          "http://x/r.json");
  ASSERT_TRUE(other) << other.error().message();
  EXPECT_TRUE(other->lookup_resource("http://x/other.json"));
  EXPECT_TRUE(other->lookup_resource("http://x/b.json"));  // read against the root's identifier
}

TEST(RegistryWalk, DeepDocumentsUseTheDeferredStack) {
  // 300 nested "not", each with its own identifier: deeper than the walk's
  // nesting bound, all registered.
  Json schema = json(R"({"$id": "n299.json"})");
  // Builds from the inside out: the value starts as the innermost schema, n299, and each pass
  // wraps it in a new one, so n0 ends up as the root.
  for (int i = 298; i >= 0; --i) {
    Json outer = Json::empty_object();
    outer.set("$id", Json::string("n" + std::to_string(i) + ".json"));
    outer.set("not", schema);
    schema = outer;
  }
  auto registry = build_with(schema, Draft::Draft7);
  ASSERT_TRUE(registry);
  // The 300 identifiers plus the URI the document was given.
  EXPECT_EQ(registry->resource_count(), 301u);
  // Samples both ends and places between them, so a walk that lost its deeper part would fail on a
  // number that says where.
  for (int i : {0, 127, 128, 200, 299})
    EXPECT_TRUE(registry->lookup_resource("json-schema:///n" + std::to_string(i) + ".json")) << i;
}

TEST(RegistryWalk, FirstIdentifierErrorEndsTheWalk) {
  auto registry = build_with(json(R"({"properties": {"a": {"$id": "a b"}, "b": {"$id": "ok.json"}}})"),
                             Draft::Draft202012);
  // The valid "b" after the bad "a" does not rescue the build: the first error is the result of
  // the whole build.
  ASSERT_FALSE(registry);
  // Index 1 is the space, counted from zero.
  EXPECT_EQ(registry.error().message(), "Invalid URI reference 'a b': unexpected character at index 1");
}

TEST(RegistryBuild, Retrieval) {
  struct Case {
    const char* name;
    const char* schema;
    const char* message;  // of the build's error, or "" for success
    std::vector<std::string> calls;
  };
  // Calls carry no fragment, so two references into d.json cost one request. The first row's
  // message quotes the reference as written, while its call shows the URI it was resolved to. In
  // the row with the https draft-07 "$schema", the URL is requested and not served, yet the build
  // succeeds, because a known draft does not need the document.
  const Case cases[] = {
      {"relative reference without a base", R"({"$ref": "other.json"})",
       "Resource 'other.json' is not present in a registry and retrieving it failed: No base URI is available",
       {"json-schema:///other.json"}},
      {"absolute reference", R"({"$ref": "http://example.com/missing.json#/definitions/a"})",
       "Resource 'http://example.com/missing.json' is not present in a registry and retrieving it failed: "
       "not served here",
       {"http://example.com/missing.json"}},
      {"one document, two fragments",
       R"({"allOf": [{"$ref": "http://x/d.json#/$defs/a"}, {"$ref": "http://x/d.json#/$defs/b"}]})", "",
       {"http://x/d.json"}},
      {"the first failing reference in document order; the rest not fetched",
       R"({"properties": {"a": {"$ref": "http://x/gone1.json"}, "b": {"$ref": "http://x/gone2.json"}}})",
       "Resource 'http://x/gone1.json' is not present in a registry and retrieving it failed: not served here",
       {"http://x/gone1.json"}},
      {"documents referenced by retrieved documents", R"({"$ref": "http://x/chain.json"})", "",
       {"http://x/chain.json", "http://x/d.json"}},
      {"a known draft's meta-schema in $schema is not needed",
       R"({"$schema": "https://json-schema.org/draft-07/schema#", "type": "string"})", "",
       {"https://json-schema.org/draft-07/schema"}},
      {"references to the standard meta-schemas are never fetched",
       R"({"$ref": "http://json-schema.org/draft-07/schema#", "$defs": {"a": {"$ref": "https://json-schema.org/draft/2019-09/meta/core"}}})",
       "", {}},
      {"a local target outside any keyword is searched",
       R"({"$ref": "#/components/x", "components": {"x": {"$ref": "http://x/d.json"}}})", "", {"http://x/d.json"}},
      {"a local target that leads nowhere is no error", R"({"$ref": "#/components/missing"})", "", {}},
  };
  for (const auto& c : cases) {
    auto retriever = std::make_shared<MapRetriever>(std::map<std::string, std::string>{
        {"http://x/d.json", R"({"$defs": {"a": {}, "b": {}}})"},
        {"http://x/chain.json", R"({"$ref": "d.json"})"},
    });
    auto registry = build_with(json(c.schema), Draft::Draft202012, retriever);
    // Success is turned into an empty text so that one comparison covers both outcomes; the error
    // is read only when there is one.
    EXPECT_EQ(registry ? std::string() : registry.error().message(), c.message) << c.name;
    // Checked after failures too: that is how the test sees that gone2.json was not requested once
    // gone1.json had failed.
    EXPECT_EQ(retriever->calls(), c.calls) << c.name;
  }
}

// A caller that vouches for its documents turns the search of local targets
// off: the target's reference is then never met (a reference on a keyword's
// path still is).
TEST(RegistryBuild, LocalTargetSearchCanBeLeftOut) {
  for (bool search : {true, false}) {
    auto retriever = std::make_shared<MapRetriever>(std::map<std::string, std::string>{{"http://x/d.json", "{}"}});
    RegistryInput input;
    // "components" is no keyword, so x can be reached only through the local reference.
    // "#/components/y" leads nowhere, which must not fail the build with the search on or off.
    input.add(*parse_uri(kDefaultBaseUri),
              ResourceInput::resource(json(R"({"$ref": "#/components/x", "components": {"x": {"$ref": "http://x/d.json"}},
                                               "items": {"$ref": "#/components/y"}})"),
                                      Draft::Draft202012));
    input.retriever = retriever;
    input.search_local_targets = search;
    ASSERT_TRUE(build_registry(std::move(input)).has_value());
    // With the search off the external reference below x is not met, so nothing is requested, and
    // the build still succeeds.
    EXPECT_EQ(retriever->calls(), search ? std::vector<std::string>{"http://x/d.json"} : std::vector<std::string>{});
  }
}

TEST(RegistryBuild, MetaSchemasOfEveryNamedDraft) {
  // A draft-07 build asked for the draft-07 meta-schema registers it under
  // its identifier without "#"; a 2020-12 build that refers to the draft-07
  // meta-schema gets the draft-07 list, not only its own draft's.
  auto draft7 = build_with(json(R"({"$ref": "http://json-schema.org/draft-07/schema#"})"), Draft::Draft7);
  ASSERT_TRUE(draft7);
  EXPECT_TRUE(draft7->lookup_resource("http://json-schema.org/draft-07/schema"));
  // Only the drafts that are referred to bring in their lists.
  EXPECT_FALSE(draft7->knows_uri("https://json-schema.org/draft/2020-12/schema"));

  auto mixed = build_with(json(R"({"allOf": [{"$ref": "http://json-schema.org/draft-07/schema#"},
                                             {"$ref": "https://json-schema.org/draft/2019-09/schema"}]})"),
                          Draft::Draft202012);
  ASSERT_TRUE(mixed);
  EXPECT_TRUE(mixed->lookup_resource("http://json-schema.org/draft-07/schema"));
  // The reference names the 2019-09 root schema alone, but the whole list comes with it, the
  // "validation" part included.
  EXPECT_TRUE(mixed->lookup_resource("https://json-schema.org/draft/2019-09/meta/validation"));
  EXPECT_FALSE(mixed->lookup_resource("http://json-schema.org/draft-04/schema"));
  // The build's own draft is 2020-12, yet its meta-schemas stay out because no reference asks for
  // them.
  EXPECT_FALSE(mixed->lookup_resource("https://json-schema.org/draft/2020-12/schema"));
  // An embedded document keeps its own draft and does not take on that of the build.
  EXPECT_EQ(mixed->lookup_resource("http://json-schema.org/draft-07/schema")->draft, Draft::Draft7);

  auto untouched = build_with(json(R"({"$defs": {"a": {"type": "string"}}})"), Draft::Draft202012);
  ASSERT_TRUE(untouched);
  // With no reference to a meta-schema the registry holds just the document itself.
  EXPECT_EQ(untouched->resource_count(), 1u);
}

TEST(RegistryBuild, CustomMetaSchemas) {
  const char* schema = R"({"$schema": "http://x/meta.json", "type": "string"})";
  // No retriever is passed and nothing else supplies the document, so the failure is reported as
  // an unknown meta-schema, not as a failed retrieval.
  auto missing = build_with(json(schema), Draft::Unknown);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "Unknown meta-schema: 'http://x/meta.json'. Custom meta-schemas must be registered in the registry "
            "before use");

  auto retrieved = build_with(json(schema), Draft::Unknown,
                              std::make_shared<MapRetriever>(std::map<std::string, std::string>{
                                  {"http://x/meta.json", R"({"$id": "http://x/meta.json"})"}}));
  EXPECT_TRUE(retrieved) << retrieved.error().message();

  // The third way to provide the meta-schema is as a second input. It is added after the schema
  // that names it, so the order of inputs must not matter.
  RegistryInput input;
  input.add(*parse_uri("json-schema:///"), ResourceInput::value(json(schema)));
  input.add(*parse_uri("http://x/meta.json"), ResourceInput::value(json(R"({"type": "object"})")));
  auto supplied = build_registry(std::move(input));
  ASSERT_TRUE(supplied) << supplied.error().message();
  // Having the custom document at hand does not turn its URL into a known draft.
  EXPECT_EQ(supplied->lookup_resource("json-schema:///")->draft, Draft::Unknown);
}

TEST(RegistryBuild, DraftsOfDocuments) {
  auto retriever = std::make_shared<MapRetriever>(std::map<std::string, std::string>{
      {"http://x/plain.json", "{}"},
      {"http://x/seven.json", R"({"$schema": "http://json-schema.org/draft-07/schema#"})"},
  });
  auto registry = build_with(json(R"({"allOf": [{"$ref": "http://x/plain.json"}, {"$ref": "http://x/seven.json"}]})"),
                             Draft::Draft4, retriever);
  ASSERT_TRUE(registry);
  // A document without "$schema" takes the draft of the build that fetched it.
  EXPECT_EQ(registry->lookup_resource("http://x/plain.json")->draft, Draft::Draft4);  // the build's draft
  EXPECT_EQ(registry->lookup_resource("http://x/seven.json")->draft, Draft::Draft7);  // always read

  Json seven = json(R"({"$schema": "http://json-schema.org/draft-07/schema#"})");
  // For supplied documents the setting decides: an explicit 2020-12 wins over the draft-07
  // "$schema", and with no setting the "$schema" is read and gives draft 7.
  for (auto [draft, expected] : {std::pair{std::optional<Draft>(Draft::Draft202012), Draft::Draft202012},
                                 std::pair{std::optional<Draft>(), Draft::Draft7}}) {
    RegistryInput input;
    input.add(*parse_uri("http://x/in.json"), ResourceInput::value_ref(seven));
    input.draft = draft;
    auto built = build_registry(std::move(input));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->lookup_resource("http://x/in.json")->draft, expected);
  }
}

TEST(RegistryBuild, PointerFragmentsOfRetrievedDocumentsAreWalked) {
  // "x" is no keyword, so only the walk that starts at the fragment finds
  // the identifier below it; an anchor fragment starts no walk of its own.
  auto retriever = std::make_shared<MapRetriever>(std::map<std::string, std::string>{
      {"http://x/a.json", R"({"x": {"$id": "inner-a.json"}})"},
      {"http://x/b.json", R"({"x": {"$id": "inner-b.json", "$anchor": "here"}})"},
  });
  auto registry = build_with(json(R"({"allOf": [{"$ref": "http://x/a.json#/x"}, {"$ref": "http://x/b.json#here"}]})"),
                             Draft::Draft202012, retriever);
  ASSERT_TRUE(registry);
  EXPECT_TRUE(registry->lookup_resource("http://x/inner-a.json"));
  EXPECT_FALSE(registry->lookup_resource("http://x/inner-b.json"));
}

TEST(RegistryBuild, ParentRegistry) {
  auto retriever = std::make_shared<MapRetriever>(std::map<std::string, std::string>{{"http://x/p.json", "{}"}});
  // The same retriever object serves both builds, so its list of calls covers parent and child
  // together.
  auto parent = build_with(json(R"({"$ref": "http://x/p.json"})"), Draft::Draft202012, retriever, "http://x/root.json");
  ASSERT_TRUE(parent);
  auto child = build_with(json(R"({"$ref": "http://x/p.json#/a"})"), Draft::Draft202012, retriever,
                          "http://x/child.json", &*parent);
  // The child was given the parent's address and returns it below, so the parent has to outlive
  // the child.
  ASSERT_TRUE(child);
  EXPECT_EQ(retriever->calls().size(), 1u);  // known to the parent: not fetched again
  // Lookup in the child reaches what the parent holds. It does not work the other way round, as
  // the next check shows.
  EXPECT_TRUE(child->lookup_resource("http://x/p.json"));
  EXPECT_FALSE(parent->lookup_resource("http://x/child.json"));
  EXPECT_EQ(child->parent(), &*parent);
}

TEST(RegistryBuild, InputsAndReplacement) {
  auto empty = build_registry(RegistryInput{});
  ASSERT_TRUE(empty);
  // A build without inputs succeeds and adds no meta-schemas on its own.
  EXPECT_EQ(empty->resource_count(), 0u);

  RegistryInput input;
  input.add(*parse_uri("http://x/a.json"), ResourceInput::value(json(R"({"title": "first"})")));
  input.add(*parse_uri("http://x/b.json"), ResourceInput::value(json("{}")));
  input.add(*parse_uri("http://x/a.json"), ResourceInput::value(json(R"({"title": "second"})")));
  // Adding a URI a second time replaces the earlier value but keeps its place: a.json stays first
  // and two entries remain. The final lookup finds the title "second".
  ASSERT_EQ(input.resources.size(), 2u);
  EXPECT_EQ(input.resources[0].first.text(), "http://x/a.json");
  auto registry = build_registry(std::move(input));
  ASSERT_TRUE(registry);
  EXPECT_EQ(registry->lookup_resource("http://x/a.json")->contents->find("title")->str(), "second");
}

TEST(RegistryBuild, DefaultRetrieverRefuses) {
  DefaultRetriever retriever;
  // The refusal does not depend on the scheme: web, file and URN addresses get the same error.
  for (const char* uri : {"http://x/a", "https://x/a", "file:///tmp/a.json", "urn:example:a"}) {
    auto result = retriever.retrieve(*parse_uri(uri));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Default retriever does not fetch resources");
    EXPECT_EQ(result.error().debug_name, "DefaultRetrieverError");
  }
  // No retriever is set here, so the build falls back on the default one. Its text appears after
  // the registry's own wording in the final message.
  RegistryInput input;
  input.add(*parse_uri("json-schema:///"), ResourceInput::value(json(R"({"$ref": "http://x/remote.json"})")));
  auto registry = build_registry(std::move(input));
  ASSERT_FALSE(registry);
  EXPECT_EQ(registry.error().message(),
            "Resource 'http://x/remote.json' is not present in a registry and retrieving it failed: Default "
            "retriever does not fetch resources");
}

}  // namespace
}  // namespace varnitel

// The registry half of the conformance suite: every schema of the five
// drafts builds a registry (remote documents served from the suite's
// remotes), and in the files about references every "$ref", "$anchor",
// "$dynamicRef" and "$recursiveRef" resolves through the resolver. The
// remote-reference cases run once more through the default retriever
// against a loopback HTTP server.

#include <gtest/gtest.h>

#include <set>  // std::set

#include "json/reader.h"
#include "referencing/collect_resources.h"
#include "referencing/retrieval/default_retrieve.h"
#include "referencing/uri/uri.h"
#include "suite/known_failures.h"
#include "suite/loopback_server.h"
#include "suite/reference_check.h"
#include "suite/remotes.h"
#include "suite/suite_cases.h"

namespace varnitel::testing {
namespace {

// File stems whose cases go on to have their references resolved; for other files a registry that
// builds is enough. The transparent comparator lets contains() accept text that is not a
// std::string.
const std::set<std::string, std::less<>> kReferenceFiles = {"ref",          "anchor", "id",   "refRemote",
                                                            "dynamicRef",   "recursiveRef", "defs", "definitions"};

// Returns an empty string on success. Otherwise the text begins with the step that failed, "base
// URI: " or "registry: ", or lists the unresolved references joined by "; ".
std::string check_registry(const SuiteCase& suite_case, std::shared_ptr<const Retriever> retriever) {
  Draft draft = draft_of_folder(suite_case.draft_folder);
  std::string_view base = kDefaultBaseUri;
  // A schema that declares an id is registered under it, so its relative references resolve from
  // there; without one the default base applies.
  if (auto id = id_of(draft, suite_case.schema)) base = *id;
  RegistryInput options;
  options.retriever = std::move(retriever);
  options.draft = draft;
  auto input = collect_resources(std::move(options), base, suite_case.schema, draft);
  if (!input) return "base URI: " + input.error().message();
  // The root schema's URI is read from the last collected entry, and must be copied before the
  // next statement moves `input` away.
  auto root = std::make_shared<const ParsedUri>(input->resources.back().first);
  auto registry = build_registry(*std::move(input));
  if (!registry) return "registry: " + registry.error().message();
  // The stem drops the folder, so a format file could share a stem with a reference file; the path
  // prefix keeps those out.
  if (!kReferenceFiles.contains(suite_case.stem()) || suite_case.file.starts_with("optional/format/")) return {};
  std::string failures;
  for (const std::string& failure : unresolved_references(*registry, suite_case.schema, root, draft))
    failures += (failures.empty() ? "" : "; ") + failure;
  return failures;
}

// The initialiser runs before main, early enough for GoogleTest to see the added tests; the bool
// exists to give it somewhere to run. Each case gets its own retriever, so no retrieval state
// passes between cases.
const bool registered = [] {
  register_suite_tests("registry", [](const SuiteCase& suite_case) {
    return check_registry(suite_case, std::make_shared<SuiteRemoteRetriever>());
  });
  return true;
}();

TEST(RegistrySuite, RemoteReferencesThroughTheDefaultRetriever) {
  LoopbackServer server(LoopbackServer::serve_files(suite_root() + "/remotes"));
  auto retriever = std::make_shared<RedirectingRetriever>(std::string(kSuiteRemoteBase), server.base_url() + "/",
                                                          default_retrieve());
  std::size_t cases = 0;
  for (std::string_view folder : kSuiteDrafts)
    for (const SuiteCase& suite_case : load_suite_cases(folder)) {
      if (suite_case.stem() != "refRemote") continue;
      ++cases;
      std::string failure = check_registry(suite_case, retriever);
      // A case listed as a known failure must still fail, so an entry that has become stale shows
      // up as a test failure.
      if (known_failures().reason("registry", suite_case.id()))
        EXPECT_FALSE(failure.empty()) << suite_case.id() << " passes now";
      else
        EXPECT_EQ(failure, "") << suite_case.id() << " (" << suite_case.description << ")";
    }
  // These lower bounds stop the test from passing emptily, with no cases loaded or with documents
  // that never came from the server.
  EXPECT_GT(cases, 50u);
  EXPECT_GT(server.requests().size(), 30u);
}

TEST(RegistrySuite, ReferenceCheckChecks) {
  // The check looks references up where a validator would, and reports the
  // ones that do not resolve.
  auto registry = build_registry([] {
    RegistryInput input;
    // The schema is registered by reference, so it is static to stay alive after this lambda
    // returns and while the registry is used.
    static const Json schema = *parse_json(
        R"({"$defs": {"a": {"$anchor": "here"}}, "properties": {"x": {"$ref": "#/$defs/a"}, "y": {"$ref": "#/$defs/b"}},
            "enum": [{"$ref": "#/nowhere"}]})");
    input.add(*parse_uri(kDefaultBaseUri), ResourceInput::resource_ref(schema, Draft::Draft202012));
    return input;
  }());
  ASSERT_TRUE(registry);
  const Json& schema = *registry->lookup_resource(kDefaultBaseUri)->contents;
  auto failures = unresolved_references(*registry, schema, std::make_shared<const ParsedUri>(*parse_uri(kDefaultBaseUri)),
                                        Draft::Draft202012);
  // The three are the two "$ref" under "properties" and the "$anchor". The "$ref" inside "enum" is
  // plain data, so it is neither counted nor reported, though its target does not exist.
  EXPECT_EQ(references_checked(), 3u);
  ASSERT_EQ(failures.size(), 1u);
  // The location gives an object member by position: "y" is the second member of "properties",
  // hence /properties/1.
  EXPECT_EQ(failures[0], "$ref #/$defs/b at /properties/1: Pointer '/$defs/b' does not exist");
}

TEST(RegistrySuite, KnownFailureList) {
  // The comment and the blank line are skipped, leaving one entry made of a suite name, a case id
  // with its index, and a reason after "--".
  auto list = KnownFailures::parse("# comment\n\nregistry draft7/ref.json#3 -- why it fails\n");
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.reason("registry", "draft7/ref.json#3"), std::optional<std::string>("why it fails"));
  // Entries are keyed by suite as well as case, so a failure excused for "registry" is not excused
  // for "validator".
  EXPECT_FALSE(list.reason("validator", "draft7/ref.json#3"));
  // The reason and the case index are both required; an entry lacking either throws rather than
  // being skipped.
  EXPECT_THROW(KnownFailures::parse("registry draft7/ref.json#3\n"), std::runtime_error);
  EXPECT_THROW(KnownFailures::parse("registry draft7/ref.json -- no case index\n"), std::runtime_error);
  known_failures();  // the list in the tree reads
}

}  // namespace
}  // namespace varnitel::testing

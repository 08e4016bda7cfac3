/*
 * Checks how documents get into a registry: collect_resources places the root document among the
 * supplied inputs under its cleaned base URI, and the retriever from default_retrieve loads
 * documents from files and over HTTP. The file tests write real files to a temporary directory.
 * The HTTP tests talk to a loopback server, whose recorded requests show what was sent and how
 * often. Results are mostly compared as text, so the wording of errors is part of what is checked.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>  // std::filesystem
#include <fstream>     // std::ofstream

#include "json/writer.h"
#include "referencing/collect_resources.h"
#include "referencing/retrieval/default_retrieve.h"
#include "referencing_test_util.h"
#include "suite/loopback_server.h"

namespace varnitel {
namespace {

using testing::HttpRequest;
using testing::HttpResponse;
using testing::json;
using testing::LoopbackServer;

// The document as compact JSON, or the error's message.
std::string outcome(const std::expected<Json, RetrievalError>& result) {
  return result ? to_json(*result) : result.error().message;
}

std::expected<Json, RetrievalError> retrieve(const Retriever& retriever, std::string_view uri) {
  // The text must be a valid URI, since the parse result is dereferenced without a check.
  return retriever.retrieve(*parse_uri(uri));
}

TEST(CollectResources, RootUnderItsBase) {
  Json root = json(R"({"$id": "#"})");
  // Both trailing "#" characters are removed from the base, and the "$id" of "#" leaves it
  // unchanged.
  auto input = collect_resources({}, "http://x/root.json##", root, Draft::Draft7);
  ASSERT_TRUE(input);
  ASSERT_EQ(input->resources.size(), 1u);
  EXPECT_EQ(input->resources[0].first.text(), "http://x/root.json");
  EXPECT_EQ(&input->resources[0].second.contents(), &root);  // not copied

  auto anchor_only = collect_resources({}, "#", root, Draft::Draft202012);
  ASSERT_TRUE(anchor_only);
  EXPECT_EQ(anchor_only->resources[0].first.text(), "json-schema:///");

  RegistryInput options;
  options.add(*parse_uri("http://x/extra.json"), ResourceInput::value(json("{}")));
  options.add(*parse_uri("http://x/root.json"), ResourceInput::value(json("{}")));
  options.draft = Draft::Draft4;
  // The options already hold an entry for the root's URI. The root takes its place, so two entries
  // go in and two come out, with no duplicate.
  auto replaced = collect_resources(std::move(options), "http://x/root.json", root, Draft::Draft4);
  ASSERT_TRUE(replaced);
  ASSERT_EQ(replaced->resources.size(), 2u);
  EXPECT_EQ(&replaced->resources[1].second.contents(), &root);
  EXPECT_EQ(replaced->draft, Draft::Draft4);

  auto invalid = collect_resources({}, "http://x/a b", root, Draft::Draft7);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(), "Invalid URI reference 'http://x/a b': unexpected character at index 10");
}

TEST(DefaultRetrieve, Schemes) {
  auto retriever = default_retrieve();
  // This is the scheme of the default base, so a relative reference in a document without an
  // identifier ends up here.
  EXPECT_EQ(outcome(retrieve(*retriever, "json-schema:///item.json")), "Unknown scheme json-schema");
  EXPECT_EQ(outcome(retrieve(*retriever, "urn:example:item")), "Unknown scheme urn");
  EXPECT_EQ(outcome(retrieve(*retriever, "ftp://example.com/a.json")), "Unknown scheme ftp");

  // Through a registry, a relative reference without a base names itself.
  auto registry = testing::build_with(json(R"({"$ref": "item.json"})"), Draft::Draft202012, retriever);
  ASSERT_FALSE(registry);
  EXPECT_EQ(registry.error().message(),
            "Resource 'item.json' is not present in a registry and retrieving it failed: No base URI is available");
}

TEST(DefaultRetrieve, Files) {
  // The process id keeps test processes running at the same time out of each other's files.
  auto directory = std::filesystem::temp_directory_path() / ("varnitel-retrieve-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  // Writes the bytes unchanged and returns a file URI with the name inserted as it is, without
  // escaping. The stream is a temporary, so the file is closed and complete before anything reads
  // it.
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(directory / name, std::ios::binary) << text;
    return "file://" + (directory / name).string();
  };
  std::string plain = write("plain.json", "{\"a\": 1}\n");
  std::string encoded = write("with%20space.json", "{\"b\": 2}");
  // The second document starts at column 4, which is where the error must point.
  std::string two = write("two.json", "{} {}");
  // 129 nested arrays: the error falls on column 129, the bracket that opens the deepest one.
  std::string deep = write("deep.json", std::string(129, '[') + std::string(129, ']'));
  auto retriever = default_retrieve();
  EXPECT_EQ(outcome(retrieve(*retriever, plain)), R"({"a":1})");
  EXPECT_EQ(outcome(retrieve(*retriever, encoded)), R"({"b":2})");  // "%20" is part of the name
  EXPECT_EQ(outcome(retrieve(*retriever, two)), "trailing characters at line 1 column 4");
  EXPECT_EQ(outcome(retrieve(*retriever, deep)), "recursion limit exceeded at line 1 column 129");
  std::string missing = "file://" + (directory / "missing.json").string();
  EXPECT_EQ(outcome(retrieve(*retriever, missing)),
            "cannot read file '" + (directory / "missing.json").string() + "': No such file or directory");

  // The same file was read successfully above, so the refusal can only come from the setting.
  auto from_url = default_retrieve(RetrieveSettings{.allow_file = false});
  EXPECT_EQ(outcome(retrieve(*from_url, plain)),
            "Reading local files is not allowed for a description fetched from a URL");
  // Reached even when a check above fails, since EXPECT macros record the failure and carry on.
  std::filesystem::remove_all(directory);
}

TEST(DefaultRetrieve, Http) {
  LoopbackServer server([](const HttpRequest& request) {
    std::string path = request.target;
    if (path == "/ok.json") return HttpResponse{200, R"({"ok": true})", {}, {}, {}};
    if (path == "/missing.json") return HttpResponse{404, R"({"error": "not found"})", {}, {}, {}};
    if (path == "/failing.json") return HttpResponse{500, "{}", {}, {}, {}};
    if (path == "/html") return HttpResponse{200, "<html></html>", {}, {}, {}};
    if (path == "/moved") return HttpResponse{302, "", {{"Location", "/ok.json"}}, {}, {}};
    // Reading a file URI directly is allowed by default, but a redirect from HTTP to one must
    // fail.
    if (path == "/to-file") return HttpResponse{302, "", {{"Location", "file:///etc/hostname"}}, {}, {}};
    // "/hop/N" counts down to "/hop/0", which redirects once more to "/ok.json". That makes N + 1
    // redirects: ten for "/hop/9", which is accepted, and eleven for "/hop/10", which is not.
    if (path.starts_with("/hop/")) {
      int left = std::stoi(path.substr(5));
      std::string next = left == 0 ? "/ok.json" : "/hop/" + std::to_string(left - 1);
      return HttpResponse{307, "", {{"Location", next}}, {}, {}};
    }
    // 300 << 20 is 314572800 bytes, or 300 MiB, which is over the 256 MiB limit.
    if (path == "/huge") return HttpResponse{200, "{}", {}, {}, std::size_t{300} << 20};
    if (path == "/slow") return HttpResponse{200, "{}", {}, std::chrono::milliseconds(3000), {}};
    return HttpResponse{404, "", {}, {}, {}};
  });
  std::string base = server.base_url();
  // The limit is well below the 3000 ms delay of "/slow", so that request has to time out.
  auto retriever = default_retrieve(RetrieveSettings{.time_limit = std::chrono::milliseconds(1000)});
  EXPECT_EQ(outcome(retrieve(*retriever, base + "/ok.json")), R"({"ok":true})");
  // Reads the latest recorded request, so it must follow directly after the retrieval it checks.
  EXPECT_EQ(server.requests().back().header("Accept"), std::optional<std::string>("*/*"));
  // The body of this response is valid JSON, but the status alone decides that the retrieval
  // fails.
  EXPECT_EQ(outcome(retrieve(*retriever, base + "/missing.json")), "HTTP status 404 for url (" + base + "/missing.json)");
  EXPECT_EQ(outcome(retrieve(*retriever, base + "/failing.json")), "HTTP status 500 for url (" + base + "/failing.json)");
  // A status of 200 passes the body on whatever it holds, so HTML fails in the JSON parser at its
  // first character.
  EXPECT_EQ(outcome(retrieve(*retriever, base + "/html")), "expected value at line 1 column 1");
  EXPECT_EQ(outcome(retrieve(*retriever, base + "/moved")), R"({"ok":true})");
  EXPECT_EQ(outcome(retrieve(*retriever, base + "/hop/9")), R"({"ok":true})");  // ten redirects
  // Only the start of the message is compared; the cause after the colon is left open.
  EXPECT_TRUE(outcome(retrieve(*retriever, base + "/hop/10")).starts_with("request failed for url (" + base + "/hop/10): "));
  EXPECT_TRUE(outcome(retrieve(*retriever, base + "/to-file")).starts_with("request failed for url (" + base + "/to-file): "));
  EXPECT_EQ(outcome(retrieve(*retriever, base + "/huge")), "response body larger than 256 MiB for url (" + base + "/huge)");
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(outcome(retrieve(*retriever, base + "/slow")).starts_with("request failed for url (" + base + "/slow): "));
  // 2500 ms lies between the 1000 ms limit and the 3000 ms delay, so passing shows that the
  // retriever gave up and did not wait for the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
}

TEST(DefaultRetrieve, FailuresAreRemembered) {
  int served = 0;
  LoopbackServer server([&served](const HttpRequest& request) {
    ++served;
    return request.target == "/ok.json" ? HttpResponse{200, "{}", {}, {}, {}} : HttpResponse{404, "", {}, {}, {}};
  });
  auto retriever = default_retrieve();
  std::string missing = server.base_url() + "/missing.json";
  // Both calls use one retriever. The second must repeat the first message without a request,
  // which the count further down confirms.
  auto first = retrieve(*retriever, missing);
  auto second = retrieve(*retriever, missing);
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  EXPECT_EQ(first.error().message, second.error().message);
  EXPECT_TRUE(retrieve(*retriever, server.base_url() + "/ok.json"));
  EXPECT_TRUE(retrieve(*retriever, server.base_url() + "/ok.json"));
  EXPECT_EQ(server.requests().size(), 3u);  // the failure once, the success each time
  // Another retriever (another map build) tries again.
  EXPECT_FALSE(retrieve(*default_retrieve(), missing));
  // Three requests before, plus one from the new retriever, which starts with no remembered
  // failures.
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(DefaultRetrieve, CredentialsOnlyOverHttps) {
  LoopbackServer server([](const HttpRequest&) { return HttpResponse{200, "{}", {}, {}, {}}; });
  std::string url = server.base_url();
  url.insert(std::string_view("http://").size(), "user:secret@");
  auto result = retrieve(*default_retrieve(), url + "/doc.json");
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/doc.json");
  // The request still goes through over plain HTTP, but the credentials from the URL are left out
  // of it.
  EXPECT_FALSE(server.requests()[0].header("Authorization"));
}

}  // namespace
}  // namespace varnitel

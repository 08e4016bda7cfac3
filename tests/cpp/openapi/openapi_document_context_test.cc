/*
 * Checks how "$ref" strings find their target in the root document or in files beside it, first
 * through resolve_ref on a DocumentContext and then through a whole build_coverage_map. The
 * context carries state between calls: a base directory, which a resolution with push moves and
 * pop_location puts back, and a cache of the files already read. The fixture keeps a schema.json
 * at two levels with different names inside, so the name that comes back tells which directory was
 * the base.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "json/writer.h"
#include "openapi/document_context.h"
#include "openapi_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::dump_issues;
using testing::json;
namespace fs = std::filesystem;

// A scratch directory with a few JSON files, removed afterwards.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep apart tests that run at the same time in
    // separate processes.
    dir_ = fs::temp_directory_path() / ("varnitel-openapi-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Creates dir_ and items in one call. It has to precede the writes, since an ofstream makes no
    // missing directories.
    fs::create_directories(dir_ / "items");
    write("defs.json", R"({"Pet":{"type":"object"},"Limit":{"name":"limit","in":"query","schema":{"type":"integer"}}})");
    // A complete JSON value with text after it, so a parser that stops after the first value would
    // wrongly accept the file.
    write("bad.json", "{} x");
    write("items/pets.json", R"({"pets":{"get":{"parameters":[{"$ref":"schema.json#/P"}]}}})");
    write("items/schema.json", R"({"P":{"name":"fromItems","in":"query","schema":{}}})");
    write("schema.json", R"({"P":{"name":"fromBase","in":"query","schema":{}}})");
  }
  // GoogleTest also runs this after a failed ASSERT in the test body, so the tree, with the pipe
  // one test adds to it, goes away then too.
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream is closed at the end of the statement, so the text is on disk when this
  // returns. An existing file is truncated, which lets a test replace a fixture file.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Folds both outcomes into one string, the target as JSON or the dumped error, so a table can list
// them side by side. The reference is JSON text, so a string needs its own quotes. With push, the
// base stays moved until the caller calls pop_location.
std::string resolve(DocumentContext& context, const char* reference, bool push = false) {
  auto target = resolve_ref(context, json(reference), push);
  return target ? to_json(**target) : dump(target.error());
}

TEST_F(Files, ResolveRef) {
  // Pet is a string schema here and an object schema in defs.json, which shows whether a reference
  // was looked up in the root or in the file.
  Json root = json(R"({"components":{"schemas":{"Pet":{"type":"string"}}},"x":1})");
  DocumentContext context = new_document_context(root, SpecVersion::OpenApi30, dir_.string());
  // "#" alone gives the whole root, and a pointer that does not begin with "/" resolves to
  // nothing. A file is read only if the reference has a "#": "defs.json" is refused,
  // "defs.json#/Pet" is followed. "items#" names a directory, which counts as a file that cannot
  // be opened.
  const std::pair<const char*, std::string> cases[] = {
      {"42", "RefNotString 42"},
      {R"({"a": 1})", R"(RefNotString {"a":1})"},
      {R"("#")", R"({"components":{"schemas":{"Pet":{"type":"string"}}},"x":1})"},
      {R"("#/components/schemas/Pet")", R"({"type":"string"})"},
      {R"("#/missing")", "UnresolvedPointer /missing"},
      {R"("#components")", "UnresolvedPointer components"},
      {R"("https://example.com/defs.json#/Pet")", "UnsupportedRef https://example.com/defs.json#/Pet"},
      {R"("HTTP://example.com/defs.json#/Pet")", "UnsupportedRef HTTP://example.com/defs.json#/Pet"},
      {R"("defs.json")", "UnsupportedRef defs.json"},
      {R"("defs.json#/Pet")", R"({"type":"object"})"},
      {R"("defs.json#Pet")", "UnresolvedPointer Pet"},
      {R"("defs.json#/Nope")", "UnresolvedPointer /Nope"},
      {R"("bad.json#/a")", "FileRef Invalid JSON in referenced file " + path("bad.json") + " #/a"},
      {R"("missing.json#/a")", "FileRef Can't open file " + path("missing.json") + " #/a"},
      {R"("items#")", "FileRef Can't open file " + path("items") + " #"},
  };
  // The cases share one context. None of them pushes, so each starts from dir_.
  for (const auto& [reference, expected] : cases) EXPECT_EQ(resolve(context, reference), expected) << reference;
  // Absolute file paths ignore the base.
  DocumentContext elsewhere = new_document_context(root, SpecVersion::OpenApi30, std::string("/nonexistent"));
  // The quotes are put around the path by hand and nothing is escaped, so the path must hold no
  // quote or backslash.
  std::string absolute = path("defs.json");
  absolute.insert(absolute.begin(), '"');
  absolute += "#/Pet\"";
  EXPECT_EQ(resolve(elsewhere, absolute.c_str()), R"({"type":"object"})");
}

TEST_F(Files, FilesThatCannotBeReadGiveTheirIssue) {
  // Fatal on failure, because the rest of the test needs the pipe.
  ASSERT_EQ(::mkfifo(path("pipe.json").c_str(), 0600), 0);
  // A writer that stays connected and silent: a read of the pipe would wait.
  int writer = ::open(path("pipe.json").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::string invalid = "FileRef Invalid JSON in referenced file ";
  // Neither a pipe nor a device is a regular file. Both must be turned down as files that cannot
  // be opened, before a read that would wait or never end.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"pipe.json#/a", "FileRef Can't open file " + path("pipe.json") + " #/a"},
      {"/dev/zero#/a", "FileRef Can't open file /dev/zero #/a"},
  };
  // Regular files to stat whose reads fail (I/O error at offset 0), give
  // bytes for every page of the address space (far beyond the size limit)
  // or, for a process that may read the kernel log, would wait for the next
  // line.
  for (const char* name : {"/proc/self/mem", "/proc/self/pagemap"})
    if (fs::exists(name)) cases.push_back({std::string(name) + "#/p", invalid + name + " #/p"});
  // A probe for permission: the case is added only where this process can open the kernel log, as
  // elsewhere the result would be a different issue.
  if (int fd = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK); fd >= 0) {
    ::close(fd);
    cases.push_back({"/proc/kmsg#/p", invalid + "/proc/kmsg #/p"});
  }
  DocumentContext context = new_document_context(json("{}"), SpecVersion::OpenApi30, dir_.string());
  for (const auto& [reference, expected] : cases)
    EXPECT_EQ(resolve(context, ("\"" + reference + "\"").c_str()), expected) << reference;
  ::close(writer);
}

TEST_F(Files, EachFileIsReadOnce) {
  Json root = json("{}");
  DocumentContext context = new_document_context(root, SpecVersion::OpenApi30, dir_.string());
  EXPECT_EQ(resolve(context, R"("defs.json#/Pet")"), R"({"type":"object"})");
  // Replaces the file after its first read. The next resolution must still give the old object,
  // which proves that it came from the cache.
  write("defs.json", R"({"Pet":"changed"})");
  EXPECT_EQ(resolve(context, R"("defs.json#/Pet")"), R"({"type":"object"})");
  EXPECT_EQ(context.document_cache.size(), 1u);
}

TEST_F(Files, PushedBaseIsRestored) {
  Json root = json("{}");
  DocumentContext context = new_document_context(root, SpecVersion::OpenApi30, dir_.string());
  // Called for its effect on the base, which becomes the directory of the referenced file and not
  // the file itself.
  resolve(context, R"("items/pets.json#/pets")", true);
  EXPECT_EQ(context.base_location, path("items"));
  // Resolved without push, so the single pop below is enough to return to dir_.
  EXPECT_EQ(resolve(context, R"("schema.json#/P/name")"), R"("fromItems")");
  pop_location(context);
  EXPECT_EQ(context.base_location, dir_.string());
  // The push happens before the read, so a failed read still pushes.
  resolve(context, R"("items/none.json#/x")", true);
  EXPECT_EQ(context.base_location, path("items"));
  pop_location(context);
  // The same reference text gave "fromItems" before the pop, so the cache must tell the two
  // schema.json files apart.
  EXPECT_EQ(resolve(context, R"("schema.json#/P/name")"), R"("fromBase")");
}

TEST_F(Files, OriginDecidesWhereFileReferencesResolve) {
  write("api.json", R"({
    "openapi": "3.0.0",
    "paths": {
      "/a": {"get": {"parameters": [{"$ref": "defs.json#/Limit"}]}},
      "/b": {"$ref": "items/pets.json#/pets"},
      "/c": {"get": {"parameters": [{"$ref": "schema.json#/P"}, {"$ref": "missing.json#/P"}]}},
      "/d": {"$ref": "missing.json#/pets"}
    }
  })");
  std::ifstream in(dir_ / "api.json");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json document = json(text);

  // Lists the parameter names of a GET operation, each followed by a space. A missing operation
  // and one without parameters both give an empty string.
  auto parameter_names = [](const OperationsMap& map, const char* template_text) {
    std::string out;
    if (const Operation* op = testing::find_operation(map, template_text, HttpMethod::Get))
      for (const Parameter& p : op->parameters) out += std::string(p.name()) + " ";
    return out;
  };
  std::string missing = "GET /c: FileRef Can't open file " + path("missing.json") + " #/P";
  // The description's own path, its directory, and its path given with a dict must all lead to the
  // same base.
  for (const DocumentOrigin& origin : {DocumentOrigin::file(path("api.json")), DocumentOrigin::dict(dir_.string()),
                                       DocumentOrigin::dict(path("api.json"))}) {
    OperationsMap map = build_coverage_map(document, std::nullopt, origin);
    EXPECT_EQ(parameter_names(map, "/a"), "limit ");
    // The path item's file directory is the base inside it, and the old base
    // afterwards; a path item whose file is missing loses its operations,
    // and says so.
    EXPECT_EQ(parameter_names(map, "/b"), "fromItems ");
    // Of the two parameters only the one in the missing file is lost; its neighbour stays.
    EXPECT_EQ(parameter_names(map, "/c"), "fromBase ");
    EXPECT_EQ(dump_issues(map),
              (std::vector<std::string>{missing, "/d: FileRef Can't open file " + path("missing.json") + " #/pets"}));
    EXPECT_EQ(map.location, origin.location);
  }
  // A fetched document reads no local file.
  for (const DocumentOrigin& origin :
       {DocumentOrigin::url("https://example.com/api.json"), DocumentOrigin::dict("https://example.com/api.json")}) {
    OperationsMap map = build_coverage_map(document, std::nullopt, origin);
    EXPECT_EQ(parameter_names(map, "/a"), "");
    EXPECT_EQ(parameter_names(map, "/b"), "");
    // missing.json gives UnsupportedRef here and not FileRef, because the reference is refused
    // before any file is looked for.
    EXPECT_EQ(dump_issues(map), (std::vector<std::string>{"GET /a: UnsupportedRef defs.json#/Limit",
                                                          "/b: UnsupportedRef items/pets.json#/pets",
                                                          "GET /c: UnsupportedRef schema.json#/P",
                                                          "GET /c: UnsupportedRef missing.json#/P",
                                                          "/d: UnsupportedRef missing.json#/pets"}));
  }
}

TEST(DocumentContext, LocalReferencesInsideExternalDocumentsUseTheRoot) {
  Json root = json(R"({"components":{"parameters":{"L":{"name":"fromRoot","in":"query","schema":{}}}}})");
  // No location is given, so the context has to supply a base of its own.
  DocumentContext context = new_document_context(root, SpecVersion::OpenApi30, std::nullopt);
  EXPECT_FALSE(context.base_location.empty());  // the working directory
  auto target = resolve_ref(context, json(R"("#/components/parameters/L/name")"), false);
  // Fatal, because the next line dereferences the target.
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ((*target)->str(), "fromRoot");
}

}  // namespace
}  // namespace varnitel

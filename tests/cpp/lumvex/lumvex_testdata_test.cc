// Every schema of the real API descriptions in the shared test data goes
// through the map stages that the document model drives (early writers,
// compile-time rewrites, builder, promotion, printer) without a crash, and
// the finished maps keep the invariants: the walked root has
// its entry, every path names a place in the document, and promotion gives
// what the rule read plainly gives.
//
// The schemas are found by hand
// (openapi_schemas.h) and built with the document as root, each under its
// own pointer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/pointer.h"
#include "json/reader.h"
#include "json/yaml.h"
#include "lumvex/coverage.h"
#include "lumvex/preprocess.h"
#include "lumvex/printer.h"
#include "openapi_schemas.h"

namespace varnitel {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> descriptions() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(fs::path(VARNITEL_TESTDATA) / "openapi")) {
    auto extension = entry.path().extension();
    if (extension == ".json" || extension == ".yaml") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<Json> load(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (path.extension() == ".json") {
    auto value = parse_json(buffer.str());
    if (!value) error = value.error().to_string();
    return value ? std::optional<Json>(*value) : std::nullopt;
  }
  auto value = parse_yaml(buffer.str());
  if (!value) error = value.error().to_string();
  return value ? std::optional<Json>(*value) : std::nullopt;
}

// The JSON pointer `path` (a map key: percent-decoded, "~" escapes kept)
// names a value of the document.
bool names_a_place(const Json& document, std::string_view path) { return pointer_lookup(document, path) != nullptr; }

// The promotion rule read plainly, as a check on the linear version:
// deepest entries ("/" count) first, a Keyword or Node entry with Both
// becomes NeedsValid when the Keyword entries strictly below it (paths that
// continue it after a "/"; for the root "", every other path) exist and are
// all NeedsValid. The paths below P are found in sorted order between P + "/"
// and P + "0", "0" being the byte after "/".
void promote_plainly(KeywordCoverageMap& map) {
  std::vector<KeywordSlot*> sorted;
  for (KeywordSlot& slot : map) sorted.push_back(&slot);
  auto by_path = [](const KeywordSlot* a, const KeywordSlot* b) { return a->path < b->path; };
  std::sort(sorted.begin(), sorted.end(), by_path);
  std::vector<KeywordSlot*> deepest_first = sorted;
  auto depth = [](const KeywordSlot* s) { return std::count(s->path.begin(), s->path.end(), '/'); };
  std::stable_sort(deepest_first.begin(), deepest_first.end(),
                   [&](const KeywordSlot* a, const KeywordSlot* b) { return depth(a) > depth(b); });
  auto lower = [&](const std::string& key) {
    return std::lower_bound(sorted.begin(), sorted.end(), key,
                            [](const KeywordSlot* s, const std::string& k) { return s->path < k; });
  };
  for (KeywordSlot* slot : deepest_first) {
    KeywordEntry& e = slot->entry;
    if ((e.kind != EntryKind::Keyword && e.kind != EntryKind::Node) || e.sat() != Satisfiability::Both) continue;
    auto first = slot->path.empty() ? sorted.begin() : lower(std::string(slot->path) + "/");
    auto last = slot->path.empty() ? sorted.end() : lower(std::string(slot->path) + "0");
    bool keyword = false;
    bool all_valid = true;
    for (auto it = first; it != last; ++it) {
      if (*it == slot || (*it)->entry.kind != EntryKind::Keyword) continue;
      keyword = true;
      all_valid = all_valid && (*it)->entry.sat() == Satisfiability::NeedsValid;
    }
    if (keyword && all_valid) e.satisfiability = static_cast<std::uint8_t>(Satisfiability::NeedsValid);
  }
}

class LumvexTestdata : public ::testing::TestWithParam<fs::path> {};

TEST_P(LumvexTestdata, BuildsEveryMap) {
  std::string error;
  auto document = load(GetParam(), error);
  ASSERT_TRUE(document.has_value()) << GetParam() << ": " << error;
  // The API descriptions are not schemas themselves (the two meta-schema
  // files are: their definitions are collected like any other).
  Draft draft = testing::draft_of_description(*document);
  auto schemas = testing::SchemaCollector(*document).collect();
  std::size_t entries = 0;
  for (const auto& found : schemas) {
    SCOPED_TRACE(found.pointer);
    KeywordCoverageMap map;
    if (found.parameter) relax_string_types(*document, *found.schema, map, found.pointer);
    // The writers that take the schema as their own root key by its pointer
    // "": they get maps of their own here.
    KeywordCoverageMap relative;
    relax_property_names(*found.schema, relative);
    (void)mark_binary_schema(*found.schema, relative);

    // The compile-time rewrites; compiling itself needs the hydrated schema
    // the document model makes (tests/cpp/openapi/openapi_testdata_test.cc).
    Json rewritten = *found.schema;
    strip_xml_annotations(rewritten);
    strip_read_only_properties(rewritten);

    std::unordered_set<std::string> visited;
    build_keyword_map(*document, *found.schema, draft, visited, found.pointer, map);
    KeywordCoverageMap plain = map;
    promote_satisfiability(map);
    promote_plainly(plain);
    ASSERT_EQ(plain.size(), map.size());
    std::size_t at = 0;
    for (const auto& [path, entry] : map) {
      const KeywordSlot& same = plain.slot(at++);
      ASSERT_EQ(same.path, path);
      EXPECT_EQ(same.entry.satisfiability, entry.satisfiability) << path;
    }

    ASSERT_NE(map.find(found.pointer), nullptr);
    for (const auto& [path, entry] : map) EXPECT_TRUE(names_a_place(*document, path)) << path;
    entries += map.size();
    auto lines = render_schema_lines(*found.schema, map);
    EXPECT_FALSE(lines.empty());
  }
  RecordProperty("schemas", static_cast<int>(schemas.size()));
  RecordProperty("entries", static_cast<int>(entries));
  // Every description but the examples-only one declares schemas.
  std::string name = GetParam().filename().string();
  if (name.find("api-with-examples") == std::string::npos) {
    EXPECT_GT(schemas.size(), 0u);
  }
  std::printf("%-40s %5zu schemas %7zu entries\n", name.c_str(), schemas.size(), entries);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, LumvexTestdata, ::testing::ValuesIn(descriptions()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace varnitel

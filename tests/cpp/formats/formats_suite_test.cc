// The JSON Schema test suite's optional format files, string cases only:
// every case whose schema is {"format": X} (with or without "$schema") must
// get the case's answer from the checker that X names in that draft. The
// cases listed in tests/data/formats/known_failures.json are expected to get
// the other answer; a listed case that passes is reported so the list
// stays short.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "json/reader.h"
#include "referencing/draft.h"
#include "validator/formats/format_table.h"

namespace varnitel {
namespace {

namespace fs = std::filesystem;

// A parse error is recorded with ADD_FAILURE, which does not stop the test, so the caller goes on
// with a default Json. Binary mode hands the file's bytes to the parser without newline
// translation.
Json read_json_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto value = parse_json(text);
  if (!value) ADD_FAILURE() << path << ": " << value.error().to_string();
  return value ? *value : Json();
}

// One listed exception. It applies when format and data match exactly and the draft is in the set
// or the set is empty.
struct KnownFailure {
  std::set<std::string> drafts;  // empty: every draft
  std::string format;
  std::string data;
};

// Built once, on the first call, and kept in a static. Pointers into the vector therefore stay
// valid after find_known_failure returns them.
const std::vector<KnownFailure>& known_failures() {
  static const std::vector<KnownFailure> list = [] {
    std::vector<KnownFailure> out;
    Json entries = read_json_file(fs::path(VARNITEL_TESTDATA) / "formats" / "known_failures.json");
    for (const Json& entry : entries.items()) {
      KnownFailure failure;
      // "drafts" is optional, and leaving it out keeps the set empty. "format" and "data" are
      // dereferenced without a test, so every entry must have both.
      if (const Json* drafts = entry.find("drafts"))
        for (const Json& d : drafts->items()) failure.drafts.emplace(d.str());
      failure.format = std::string(entry.find("format")->str());
      failure.data = std::string(entry.find("data")->str());
      // The reason is checked but not stored. An entry without one fails the test that first loads
      // the list, yet it is still added and still matches.
      if (entry.find("reason") == nullptr || entry.find("reason")->str().empty())
        ADD_FAILURE() << "known failure without a reason: " << failure.data;
      out.push_back(std::move(failure));
    }
    return out;
  }();
  return list;
}

// The draft is the suite's folder name, such as "draft7", not the Draft enum. The first matching
// entry wins, and nullptr means the case must get the suite's own answer.
const KnownFailure* find_known_failure(const std::string& draft, std::string_view format, std::string_view data) {
  for (const KnownFailure& f : known_failures())
    if (f.format == format && f.data == data && (f.drafts.empty() || f.drafts.contains(draft))) return &f;
  return nullptr;
}

// The parameter pairs a folder name, which locates the files and matches known failures, with the
// Draft that selects the checker. The two must name the same draft.
class FormatSuite : public ::testing::TestWithParam<std::tuple<std::string, Draft>> {};

TEST_P(FormatSuite, StringCasesGetTheSuiteAnswer) {
  const auto& [folder, draft] = GetParam();
  fs::path dir = fs::path(VARNITEL_TESTDATA) / "json-schema-test-suite" / "tests" / folder / "optional" / "format";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  // Directory iteration has no specified order, so sorting keeps the failure output in the same
  // order from run to run.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  std::size_t checked = 0, expected_failures = 0;
  std::set<const KnownFailure*> used;
  for (const fs::path& file : files) {
    Json groups = read_json_file(file);
    for (const Json& group : groups.items()) {
      const Json& schema = *group.find("schema");
      const Json* format = schema.find("format");
      if (!schema.is_object() || format == nullptr || !format->is_string()) continue;
      // Keeps only schemas with no other keyword. {"format": "date"} has size 1 and passes, but
      // adding "type" makes it 2 without "$schema", so the group is skipped, since the expected
      // answer could then depend on "type".
      if (schema.size() != (schema.contains("$schema") ? 2u : 1u)) continue;
      auto builtin = builtin_format(format->str(), draft);
      if (!builtin) continue;  // a name this draft does not offer
      for (const Json& test : group.find("tests")->items()) {
        const Json& data = *test.find("data");
        // The checkers take text, so cases with numbers, objects or other non-string data are left
        // out and not counted.
        if (!data.is_string()) continue;
        bool valid = test.find("valid")->is_true();
        const KnownFailure* known = find_known_failure(folder, format->str(), data.str());
        bool answer = check_builtin_format(*builtin, data.str());
        ++checked;
        if (known) {
          used.insert(known);
          ++expected_failures;
          // The test is reversed for listed cases. If the suite says valid and the checker also
          // says valid, the entry is out of date and must be removed from the list.
          if (answer == valid)
            ADD_FAILURE() << "listed as a known failure but passes: " << file.filename().string() << " \""
                          << data.str() << '"';
        } else {
          if (answer != valid)
            ADD_FAILURE() << "expected " << (valid ? "valid" : "invalid") << ": " << file.filename().string()
                          << ": " << test.find("description")->str() << ": \"" << data.str() << '"';
        }
      }
    }
  }
  // The filters above skip silently, so without this floor a change in the file layout could leave
  // the loop checking almost nothing and still pass.
  EXPECT_GT(checked, 100u);
  std::cout << folder << ": " << checked << " string cases, " << expected_failures << " known failures\n";
}

INSTANTIATE_TEST_SUITE_P(Drafts, FormatSuite,
                         ::testing::Values(std::tuple{std::string("draft4"), Draft::Draft4},
                                           std::tuple{std::string("draft6"), Draft::Draft6},
                                           std::tuple{std::string("draft7"), Draft::Draft7},
                                           std::tuple{std::string("draft2019-09"), Draft::Draft201909},
                                           std::tuple{std::string("draft2020-12"), Draft::Draft202012}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "draft2019-09" becomes "draft2019_09".
                           std::string name = std::get<0>(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace varnitel

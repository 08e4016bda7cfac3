// Loading the suite's cases and registering them as tests.

#include "suite/suite_cases.h"

#include <gtest/gtest.h>

#include <algorithm>   // std::sort
#include <filesystem>  // std::filesystem
#include <fstream>     // std::ifstream
#include <iterator>    // std::istreambuf_iterator
#include <memory>      // std::make_shared

#include "json/reader.h"
#include "suite/known_failures.h"
#include "suite/remotes.h"

namespace varnitel::testing {
namespace {

// Loads the suite's JSON files as cases and registers a GoogleTest test for each. Registration
// goes folder by folder: it loads the cases, looks up each one's known-failure reason and hands
// GoogleTest a factory that builds the SuiteCaseTest later. The files and the known-failure list
// are therefore read during registration, before the tests run. The check returns an empty text
// for success, and the test object turns that into an expectation, reversed for a listed case.
std::string identifier(std::string_view text) {
  std::string out;
  // Replaces byte for byte, so "draft2019-09" becomes "draft2019_09" and a two-byte character
  // becomes "__".
  for (char c : text) out += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
  return out;
}

class SuiteCaseTest : public ::testing::Test {
 public:
  SuiteCaseTest(std::shared_ptr<const SuiteCase> suite_case, SuiteCheck check, std::optional<std::string> known)
      : case_(std::move(suite_case)), check_(std::move(check)), known_(std::move(known)) {}

  void TestBody() override {
    std::string failure = check_(*case_);
    // A listed case must still fail. The return keeps its expected failure from reaching the
    // ordinary expectation below.
    if (known_) {
      EXPECT_FALSE(failure.empty()) << case_->id() << " (" << case_->description
                                    << ") passes now: remove it from the known-failure list";
      return;
    }
    EXPECT_TRUE(failure.empty()) << case_->id() << " (" << case_->description << "): " << failure;
  }

 private:
  std::shared_ptr<const SuiteCase> case_;
  SuiteCheck check_;
  std::optional<std::string> known_;
};

}  // namespace

std::string SuiteCase::stem() const {
  std::string_view name = file;
  if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.ends_with(".json")) name.remove_suffix(5);
  return std::string(name);
}

Draft draft_of_folder(std::string_view folder) {
  if (folder == "draft4") return Draft::Draft4;
  if (folder == "draft6") return Draft::Draft6;
  if (folder == "draft7") return Draft::Draft7;
  if (folder == "draft2019-09") return Draft::Draft201909;
  // Any other name, not only "draft2020-12", ends up here.
  return Draft::Draft202012;
}

std::vector<SuiteCase> load_suite_cases(std::string_view draft_folder) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(suite_root()) / "tests" / draft_folder;
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      files.push_back(entry.path().lexically_relative(root).generic_string());
  // Directory iteration has no specified order; sorting gives the tests the same order on every
  // machine.
  std::sort(files.begin(), files.end());
  std::vector<SuiteCase> cases;
  for (const std::string& file : files) {
    std::ifstream in(root / file, std::ios::binary);
    auto document = parse_json(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    if (!document) {
      // A file that does not parse is reported and skipped, so the other files still load.
      ADD_FAILURE() << file << ": " << document.error().to_string();
      continue;
    }
    std::size_t index = 0;
    for (const Json& entry : document->items()) {
      // The index is the entry's position in the file and part of id(). Inserting a case ahead of
      // others therefore shifts the ids that the known-failure list refers to.
      SuiteCase suite_case{std::string(draft_folder), file, index++, {}, {}, {}};
      if (const Json* description = entry.find("description")) suite_case.description = description->str();
      if (const Json* schema = entry.find("schema")) suite_case.schema = *schema;
      if (const Json* tests = entry.find("tests"))
        for (const Json& test : tests->items()) {
          const Json* description = test.find("description");
          const Json* data = test.find("data");
          const Json* valid = test.find("valid");
          // A missing "data" becomes a default Json, and a "valid" that is missing or not true
          // counts as false.
          suite_case.tests.push_back(SuiteTest{description ? std::string(description->str()) : std::string(),
                                               data ? *data : Json(), valid != nullptr && valid->is_true()});
        }
      cases.push_back(std::move(suite_case));
    }
  }
  return cases;
}

void register_suite_tests(std::string_view run, SuiteCheck check) {
  const KnownFailures& known = known_failures();
  for (std::string_view folder : kSuiteDrafts) {
    std::string suite_name = std::string(run) + "/" + identifier(folder);
    for (SuiteCase& suite_case : load_suite_cases(folder)) {
      // The factory outlives this loop, so it shares ownership of the case; copying the factory
      // then does not copy the schema.
      auto shared = std::make_shared<const SuiteCase>(std::move(suite_case));
      // Cutting 5 characters drops ".json", which load_suite_cases guarantees. Case 2 of
      // "optional/format/date.json" becomes "optional_format_date_2"; keeping the folders
      // separates files of the same name.
      std::string test_name = identifier(shared->file.substr(0, shared->file.size() - 5)) + "_" +
                              std::to_string(shared->index);
      // The lookup is exact, so run must be spelled as in the list.
      std::optional<std::string> reason = known.reason(run, shared->id());
      ::testing::RegisterTest(suite_name.c_str(), test_name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [shared, check, reason]() -> ::testing::Test* {
                                // GoogleTest owns the returned test and deletes it after running
                                // it.
                                return new SuiteCaseTest(shared, check, reason);
                              });
    }
  }
}

}  // namespace varnitel::testing

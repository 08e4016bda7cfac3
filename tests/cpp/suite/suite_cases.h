#pragma once
// The JSON Schema conformance suite (tests/data/json-schema-test-suite):
// its cases, one per schema of a test file, and the registration of one
// GoogleTest test per case. A run (the registry check, the validator) gives
// a check that returns what went wrong, or nothing; the known-failure list
// says which cases of that run are expected to fail, and a listed case that
// passes fails so its entry can go.
//
//   register_suite_tests("registry", [](const SuiteCase& c) { return check(c); });

#include <array>        // std::array
#include <cstddef>      // std::size_t
#include <functional>   // std::function
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/value.h"
#include "referencing/draft.h"

namespace varnitel::testing {

struct SuiteTest {
  std::string description;
  Json data;
  bool valid;
};

struct SuiteCase {
  std::string draft_folder;  // "draft2020-12"
  std::string file;          // relative to the draft folder: "ref.json", "optional/format/date.json"
  std::size_t index;         // of the case in its file
  std::string description;
  Json schema;
  std::vector<SuiteTest> tests;

  /// "draft2020-12/ref.json#3", the key of the known-failure list.
  std::string id() const { return draft_folder + "/" + file + "#" + std::to_string(index); }
  /// The file's name without folder and ".json": "ref", "date".
  std::string stem() const;
};

inline constexpr std::array<std::string_view, 5> kSuiteDrafts = {"draft4", "draft6", "draft7", "draft2019-09",
                                                                 "draft2020-12"};

/// The draft a folder's cases are run under.
Draft draft_of_folder(std::string_view folder);

/// Every case of a draft folder, its subfolders included, by file name and
/// then in file order.
std::vector<SuiteCase> load_suite_cases(std::string_view draft_folder);

/// What went wrong, or the empty text.
using SuiteCheck = std::function<std::string(const SuiteCase&)>;

/// Registers one test per case of the five draft folders, in the test
/// suite "<run>/<draft folder>" under the name "<file>_<index>" (letters,
/// digits and "_" only). Call before RUN_ALL_TESTS.
void register_suite_tests(std::string_view run, SuiteCheck check);

}  // namespace varnitel::testing

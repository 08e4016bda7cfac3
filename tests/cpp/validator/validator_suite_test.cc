// The validator half of the conformance suite: every case of the five
// drafts compiled (remote documents served from the suite's remotes) and
// every test of it evaluated. Besides the expected verdict, is_valid,
// validate, iter_errors and trace must agree on every instance: trace is
// what the coverage layer counts, so it may never differ from is_valid.
// Cases that need keywords not built yet sit on the known-failure list
// (tests/cpp/suite/known_failures.txt) with the work that clears them.

#include <gtest/gtest.h>

#include "referencing/collect_resources.h"
#include "referencing/uri/uri.h"
#include "suite/remotes.h"
#include "suite/suite_cases.h"
#include "validator/validator.h"

namespace varnitel::testing {
namespace {

class Counting final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override { events += event.count; }
  std::size_t events = 0;
};

}  // namespace
std::string check_validator(const SuiteCase& suite_case) {
  Draft draft = draft_of_folder(suite_case.draft_folder);
  std::string_view base = kDefaultBaseUri;
  if (auto id = id_of(draft, suite_case.schema)) base = *id;
  RegistryInput input_options;
  input_options.retriever = std::make_shared<SuiteRemoteRetriever>();
  input_options.draft = draft;
  auto input = collect_resources(std::move(input_options), base, suite_case.schema, draft);
  if (!input) return "base URI: " + input.error().message();
  auto registry = build_registry(*std::move(input));
  if (!registry) return "registry: " + registry.error().message();
  ValidatorOptions options;
  options.draft = draft;
  // The suite's format files expect formats to assert in every draft.
  if (suite_case.file.starts_with("optional/format")) options.validate_formats_ = ValidateFormats::On;
  auto validator = build_validator(options, suite_case.schema, draft, suite_case.schema, draft, *registry);
  if (!validator) return "compile: " + describe_error(*validator.error()).message;

  std::string failures;
  auto fail = [&](const SuiteTest& test, std::string_view what) {
    failures += (failures.empty() ? "" : "; ") + ("'" + test.description + "' ") + std::string(what);
  };
  for (const SuiteTest& test : suite_case.tests) {
    bool valid = validator->is_valid(test.data);
    Counting counting;
    if (validator->trace(test.data, counting) != valid) fail(test, "trace disagrees with is_valid");
    if ((validator->validate(test.data) == nullptr) != valid) fail(test, "validate disagrees with is_valid");
    if (validator->iter_errors(test.data).empty() != valid) fail(test, "iter_errors disagrees with is_valid");
    if (validator->apply(test.data).valid != valid) fail(test, "apply disagrees with is_valid");
    if (valid != test.valid) fail(test, valid ? "is valid" : "is invalid");
  }
  return failures;
}

namespace {
const bool registered = [] {
  register_suite_tests("validator", check_validator);
  return true;
}();

}  // namespace
}  // namespace varnitel::testing

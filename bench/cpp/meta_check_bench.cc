// The meta-schema checks against the general validator compiled from the
// same embedded meta-schema, in the same run: every schema object of a
// Draft 4 description (Twilio, OpenAPI 3.0) is checked as Draft 4, 6 and 7,
// and every one of a 2020-12 description (OpenAI, OpenAPI 3.1) as 2019-09
// and 2020-12, once per round; the best of N rounds of each is printed with
// its ratio to the general validator's is_valid.
//
//   bench_meta_check [--repeat=N]
//
// The answers are compared first: a schema on which the two disagree is
// counted and reported, since a fast wrong answer proves nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/cpp/bench_support.h"
#include "json/reader.h"
#include "referencing/meta_schemas.h"
#include "referencing/registry.h"
#include "referencing/uri/uri.h"
#include "validator/meta/draft2019_09/draft2019_09.h"
#include "validator/meta/draft2020_12/draft2020_12.h"
#include "validator/meta/draft4.h"
#include "validator/meta/draft6_7.h"
#include "validator/meta/meta_check.h"
#include "validator/validator.h"

namespace {

using namespace varnitel;
using bench::best_ms;

/// The values of "schema" members and the entries of "schemas" and
/// "definitions" objects.
void find_schemas(const Json& value, std::vector<Json>& out) {
  for (const Json& item : value.items()) find_schemas(item, out);
  for (const auto& member : value.members()) {
    if (member.name() == "schema" && member.value.is_object()) out.push_back(member.value);
    if ((member.name() == "schemas" || member.name() == "definitions") && member.value.is_object())
      for (const auto& entry : member.value.members()) out.push_back(entry.value);
    find_schemas(member.value, out);
  }
}

/// The embedded meta-schema of `draft`, compiled as a schema.
std::optional<Validator> general_validator(Draft draft, bool formats) {
  const Json& meta_schema = *embedded_meta_schemas(draft)[0].document;
  ValidatorOptions options;
  options.draft = draft;
  options.validate_formats_ = formats ? ValidateFormats::On : ValidateFormats::Off;
  std::string base(*id_of(draft, meta_schema));
  while (base.ends_with('#')) base.pop_back();
  auto uri = parse_uri(base);
  if (!uri) return std::nullopt;
  RegistryInput input;
  input.draft = draft;
  input.add(std::move(*uri), ResourceInput::resource(meta_schema, draft));
  auto registry = build_registry(std::move(input));
  if (!registry) return std::nullopt;
  auto validator = build_validator(options, meta_schema, draft, meta_schema, draft, *registry);
  if (!validator) return std::nullopt;
  return std::move(*validator);
}

void run(const char* name, const std::string& file, Draft draft, bool formats, bool (*is_valid)(const Json&),
         ErrorPtr (*first_error)(const Json&), int repeat) {
  auto document = parse_json(bench::read_file(std::string(VARNITEL_TESTDATA) + "/openapi/" + file));
  auto general = general_validator(draft, formats);
  if (!document || !general) {
    std::printf("%s: cannot load %s or compile the meta-schema\n", name, file.c_str());
    return;
  }
  std::vector<Json> schemas;
  find_schemas(*document, schemas);
  std::size_t disagree = 0, invalid = 0;
  for (const Json& schema : schemas) {
    bool valid = is_valid(schema);
    disagree += valid != general->is_valid(schema);
    invalid += !valid;
  }
  std::size_t sink = 0;
  double baseline = best_ms(repeat, [&] {
    for (const Json& schema : schemas) sink += general->is_valid(schema);
  });
  double valid_ms = best_ms(repeat, [&] {
    for (const Json& schema : schemas) sink += is_valid(schema);
  });
  double first_ms = best_ms(repeat, [&] {
    for (const Json& schema : schemas) sink += first_error(schema) == nullptr;
  });
  std::printf("%s, %zu schemas of %s (%zu invalid, %zu answers differ)\n", name, schemas.size(), file.c_str(),
              invalid, disagree);
  std::printf("  general validator is_valid   %9.2f ms\n", baseline);
  std::printf("  meta check is-valid          %9.2f ms  %6.1fx faster\n", valid_ms, baseline / valid_ms);
  std::printf("  meta check first error       %9.2f ms  %6.1fx faster\n", first_ms, baseline / first_ms);
  if (sink == 0) std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--repeat=")) {
      repeat = std::max(1, std::atoi(arg.c_str() + 9));
    } else {
      std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  run("Draft 4", "twilio-api-v2010.openapi3.json", Draft::Draft4, true, draft4_schema_is_valid, meta_validate_draft4,
      repeat);
  run("Draft 6", "twilio-api-v2010.openapi3.json", Draft::Draft6, true, draft6_root_is_valid, meta_validate_draft6,
      repeat);
  run("Draft 7", "twilio-api-v2010.openapi3.json", Draft::Draft7, true, draft7_root_is_valid, meta_validate_draft7,
      repeat);
  run("Draft 2019-09", "openai.openapi3.json", Draft::Draft201909, false, draft2019_09_root_is_valid,
      meta_validate_draft2019_09, repeat);
  run("Draft 2020-12", "openai.openapi3.json", Draft::Draft202012, false, draft2020_12_root_is_valid,
      meta_validate_draft2020_12, repeat);
  return 0;
}

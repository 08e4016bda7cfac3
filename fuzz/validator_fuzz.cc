// A schema text, the first line break, then an instance text (an instance
// that does not read is replaced by the schema itself, so any bytes reach
// the schema reader). The schema is registered alone, with a retriever that
// refuses everything, and compiled for each of the five drafts and for a
// meta-schema of its own when "$schema" names no draft (formats
// asserted in the 2020-12 run, the linear pattern engine alone in the
// 2019-09 run, elsewhere a small backtracking limit so hostile patterns
// stop at the engine's limit). For every validator that builds,
// the five operations agree on the verdict: is_valid, validate (null or
// not), iter_errors (empty or not), apply's validity and trace's result;
// trace reports only the three outcomes; every error describes itself and
// its paths; every output unit has its paths, and an invalid one says why.
// With the evaluation memo awake from the start, is_valid and trace give
// the same verdict and trace counts the same events.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <source_location>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "referencing/collect_resources.h"
#include "referencing/registry.h"
#include "referencing/uri/uri.h"
#include "validator/apply.h"
#include "validator/error/error.h"
#include "validator/validator.h"

using namespace varnitel;

namespace {

// Says which promise broke (line of this file), then aborts.
void check(bool holds, std::source_location where = std::source_location::current()) {
  if (holds) return;
  std::fprintf(stderr, "validator_fuzz.cc:%u: check failed\n", static_cast<unsigned>(where.line()));
  std::abort();
}

class EventCheck final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override {
    check(static_cast<std::uint8_t>(event.outcome) <= static_cast<std::uint8_t>(TraceOutcome::NotApplicable));
    check(event.keyword_location.text().size() == event.keyword_location.size());
    if (++events % 64 == 1) (void)event.instance_location.to_location();
    total = total + event.count < total ? ~std::uint64_t{0} : total + event.count;
  }
  std::size_t events = 0;
  std::uint64_t total = 0;  // events counted with their counts
};

void exercise_error(const ValidationError& error) {
  (void)describe_error(error);
  check(error.instance_path.empty() || error.instance_path.text().starts_with('/'));
  Location evaluation = error.evaluation_path.resolve(error.schema_path);
  check(evaluation.empty() || evaluation.text().starts_with('/'));
  if (error.absolute_keyword_location) (void)format_absolute_location(error.schema_path, error.absolute_keyword_location);
}

// A valid result or unit holds no errors; an invalid one says why: errors
// of its own or an invalid child.
void check_explained(bool valid, const std::vector<ErrorDescription>& errors, const std::vector<OutputUnit>& children) {
  if (valid) {
    check(errors.empty());
    return;
  }
  bool invalid_child = false;
  for (const OutputUnit& child : children) invalid_child = invalid_child || !child.valid;
  check(!errors.empty() || invalid_child);
}

void exercise_output(const ApplyResult& result) {
  check_explained(result.valid, result.errors, result.children);
  std::vector<const OutputUnit*> units;
  for (const OutputUnit& child : result.children) units.push_back(&child);
  while (!units.empty()) {
    const OutputUnit* unit = units.back();
    units.pop_back();
    check_explained(unit->valid, unit->errors, unit->children);
    (void)format_absolute_location(unit->keyword_location, unit->absolute_uri);
    (void)unit->instance_location.text();
    for (const OutputUnit& child : unit->children) units.push_back(&child);
  }
}

void run(const Json& schema, const Json& instance, Draft draft) {
  std::string_view base = kDefaultBaseUri;
  if (auto id = id_of(draft, schema)) base = *id;
  RegistryInput input_options;
  input_options.retriever = std::make_shared<DefaultRetriever>();
  input_options.draft = draft;
  auto input = collect_resources(std::move(input_options), base, schema, draft);
  if (!input) return;
  auto registry = build_registry(*std::move(input));
  if (!registry) return;
  ValidatorOptions options;
  options.draft = draft;
  options.patterns.backtrack_limit = 10'000;
  if (draft == Draft::Draft202012) options.validate_formats_ = ValidateFormats::On;
  if (draft == Draft::Draft201909) options.patterns.engine = PatternOptions::kLinear;
  auto validator = build_validator(options, schema, draft, schema, draft, *registry);
  if (!validator) {
    exercise_error(*validator.error());
    return;
  }

  bool valid = validator->is_valid(instance);
  ErrorPtr first = validator->validate(instance);
  check((first == nullptr) == valid);
  if (first) exercise_error(*first);
  ErrorList errors = validator->iter_errors(instance);
  check(errors.empty() == valid);
  for (const ErrorPtr& error : errors) exercise_error(*error);
  ApplyResult applied = validator->apply(instance);
  check(applied.valid == valid);
  exercise_output(applied);
  EventCheck events;
  check(validator->trace(instance, events) == valid);
  // The same with the evaluation memo awake from the start (a run wakes it
  // only after many visits of shared nodes): memoised answers agree too,
  // and so do the counts of trace's events.
  for (bool trace : {false, true}) {
    ValidationContext context;
    context.wake_memo();
    EventCheck awake;
    bool answer = trace ? validator->root().top_trace(instance, LazyLocation(), awake, context)
                        : validator->root().is_valid(instance, context);
    check(answer == valid || context.budget_exhausted());
    if (trace && !context.budget_exhausted()) check(awake.total == events.total);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t cut = input.find('\n');
  auto schema = parse_json(input.substr(0, cut));
  if (!schema) return 0;
  auto instance = cut == std::string_view::npos ? schema : parse_json(input.substr(cut + 1));
  const Json& subject = instance ? *instance : *schema;

  static constexpr Draft kDrafts[] = {Draft::Draft4, Draft::Draft6, Draft::Draft7, Draft::Draft201909,
                                      Draft::Draft202012};
  for (Draft draft : kDrafts) run(*schema, subject, draft);
  // A "$schema" naming no published draft: a meta-schema of its own, such
  // as the schema itself, with its "$vocabulary".
  if (detect_draft(Draft::Draft202012, *schema) == Draft::Unknown) run(*schema, subject, Draft::Unknown);
  return 0;
}

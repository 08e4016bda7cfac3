#pragma once
// Helpers of the validator tests: compiling a schema text, and a trace
// callback that records every event as one line.

#include <gtest/gtest.h>

#include <string>  // std::string
#include <vector>  // std::vector

#include "json/reader.h"
#include "referencing/registry.h"
#include "referencing/uri.h"
#include "validator/validator.h"

namespace varnitel::testing {

inline Json parse(std::string_view text) {
  auto value = parse_json(text);
  if (!value) ADD_FAILURE() << "bad JSON in test: " << text << ": " << value.error().to_string();
  return value ? *value : Json();
}

/// Compiles `root` under `draft` (the validator's draft too), registered
/// alone (with the embedded meta-schemas) under its base URI.
inline std::expected<Validator, ErrorPtr> compile_value(const Json& root, Draft draft = Draft::Draft202012,
                                                        ValidatorOptions options = {}) {
  options.draft = draft;
  std::string base(kDefaultBaseUri);
  if (options.base_uri) {
    base = *options.base_uri;
  } else if (auto id = id_of(draft, root)) {
    base = std::string(*id);
    while (base.ends_with('#')) base.pop_back();
  }
  auto uri = parse_uri(base);
  if (!uri) return std::unexpected(error_from_reference_error(std::move(uri.error())));
  RegistryInput input;
  input.draft = draft;
  input.add(std::move(*uri), ResourceInput::resource(root, draft));
  auto registry = build_registry(std::move(input));
  if (!registry) return std::unexpected(error_from_reference_error(std::move(registry.error())));
  return build_validator(options, root, draft, root, draft, *registry);
}

inline std::expected<Validator, ErrorPtr> compile(std::string_view schema, Draft draft = Draft::Draft202012,
                                                  ValidatorOptions options = {}) {
  return compile_value(parse(schema), draft, std::move(options));
}

inline Validator compiled(std::string_view schema, Draft draft = Draft::Draft202012) {
  auto validator = compile(schema, draft);
  if (!validator) {
    ADD_FAILURE() << "schema does not compile: " << schema << ": " << describe_error(*validator.error()).message;
    return std::move(*compile("{}"));
  }
  return std::move(*validator);
}

/// Records "instance-location keyword-location outcome" per event, the
/// outcome as P, F or N.
class Recorder final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override {
    static constexpr char kOutcome[] = {'P', 'F', 'N'};
    std::string line(event.instance_location.to_location().text());
    line += ' ';
    line += event.keyword_location.text();
    line += ' ';
    line += kOutcome[static_cast<int>(event.outcome)];
    events.push_back(std::move(line));
  }
  std::vector<std::string> events;
};

/// The events of tracing `instance`; checks that trace agrees with is_valid
/// and with validate.
inline std::vector<std::string> trace_events(const Validator& validator, std::string_view instance_text) {
  Json instance = parse(instance_text);
  Recorder recorder;
  bool traced = validator.trace(instance, recorder);
  EXPECT_EQ(traced, validator.is_valid(instance)) << instance_text;
  EXPECT_EQ(traced, validator.validate(instance) == nullptr) << instance_text;
  return recorder.events;
}

}  // namespace varnitel::testing

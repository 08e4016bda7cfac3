#pragma once
// Helpers of the validator tests: compiling a schema text, and a trace
// callback that records every event as one line.

#include <gtest/gtest.h>

#include <string>  // std::string
#include <vector>  // std::vector

#include "json/reader.h"
#include "validator/validator.h"

namespace varnitel::testing {

inline Json parse(std::string_view text) {
  auto value = parse_json(text);
  if (!value) ADD_FAILURE() << "bad JSON in test: " << text << ": " << value.error().to_string();
  return value ? *value : Json();
}

/// Compiles `schema` as the root under `draft` (the validator's draft too).
inline std::expected<Validator, ErrorPtr> compile(std::string_view schema, Draft draft = Draft::Draft202012,
                                                  ValidatorOptions options = {}) {
  Json root = parse(schema);
  options.draft = draft;
  return build_validator(options, root, draft, root, draft);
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

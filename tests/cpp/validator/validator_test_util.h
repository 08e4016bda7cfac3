#pragma once
// Helpers of the validator tests: compiling a schema text, and a trace
// callback that records every event as one line.

#include <gtest/gtest.h>

#include <string>  // std::string
#include <vector>  // std::vector

#include "json/reader.h"
#include "referencing/registry.h"
#include "referencing/uri/uri.h"
#include "validator/context.h"
#include "validator/node.h"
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
/// outcome as P, F or N, and " xN" after it for an event that stands for N.
class Recorder final : public TraceCallback {
 public:
  void report(const TraceEvent& event) override {
    static constexpr char kOutcome[] = {'P', 'F', 'N'};
    std::string line(event.instance_location.to_location().text());
    line += ' ';
    line += event.keyword_location.text();
    line += ' ';
    line += kOutcome[static_cast<int>(event.outcome)];
    if (event.count != 1) line += " x" + std::to_string(event.count);
    events.push_back(std::move(line));
  }
  std::vector<std::string> events;
};

/// The events of tracing `instance`; checks that trace agrees with is_valid
/// (undecided or not too) and with validate.
inline std::vector<std::string> trace_events(const Validator& validator, std::string_view instance_text) {
  Json instance = parse(instance_text);
  Recorder recorder;
  ValidationContext traced_context;
  bool traced = validator.trace(instance, recorder, traced_context);
  ValidationContext context;
  EXPECT_EQ(traced, validator.root().is_valid(instance, context)) << instance_text;
  EXPECT_EQ(traced && traced_context.undecided(), traced && context.undecided()) << instance_text;
  EXPECT_EQ(traced, validator.is_valid(instance)) << instance_text;
  EXPECT_EQ(traced, validator.validate(instance) == nullptr) << instance_text;
  return recorder.events;
}

/// A schema with instances it must accept and instances it must reject.
struct VerdictRow {
  std::string_view schema;
  std::vector<std::string_view> valid;
  std::vector<std::string_view> invalid;
  Draft draft = Draft::Draft202012;
};

inline void expect_verdicts(const std::vector<VerdictRow>& rows) {
  for (const VerdictRow& row : rows) {
    Validator validator = compiled(row.schema, row.draft);
    for (std::string_view instance : row.valid)
      EXPECT_TRUE(validator.is_valid(parse(instance))) << row.schema << " should accept " << instance;
    for (std::string_view instance : row.invalid)
      EXPECT_FALSE(validator.is_valid(parse(instance))) << row.schema << " should reject " << instance;
  }
}

/// A schema that fails to compile with `message` at `schema_path`.
struct SchemaErrorRow {
  std::string_view schema;
  std::string_view message;
  std::string_view schema_path;
  Draft draft = Draft::Draft202012;
  std::string_view instance_path = "";
};

inline void expect_schema_errors(const std::vector<SchemaErrorRow>& rows) {
  for (const SchemaErrorRow& row : rows) {
    auto result = compile(row.schema, row.draft);
    ASSERT_FALSE(result) << row.schema;
    EXPECT_EQ(describe_error(*result.error()).message, row.message) << row.schema;
    EXPECT_EQ(result.error()->schema_path.text(), row.schema_path) << row.schema;
    EXPECT_EQ(result.error()->instance_path.text(), row.instance_path) << row.schema;
  }
}

}  // namespace varnitel::testing

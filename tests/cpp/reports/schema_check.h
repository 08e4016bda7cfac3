/*
 * Loads the report schema from the source tree, compiles it once into a validator, and lets a test
 * apply that validator to a report like a function. A schema that cannot be parsed, registered or
 * compiled throws, so it cannot pass for a report without errors. An invalid report does not
 * throw; its problems are returned.
 */
#pragma once
// The JSON report checked against its own schema
// (tests/data/coverage-report.schema.json) by the system's validator under
// Draft 2020-12. Every error comes back as "<instance pointer>: <message>".

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/reader.h"
#include "referencing/registry.h"
#include "referencing/uri/uri.h"
#include "validator/validator.h"

namespace varnitel::testing {

inline Json load_report_schema() {
  std::ifstream in(std::string(VARNITEL_SOURCE_DIR) + "/tests/data/coverage-report.schema.json");
  std::stringstream text;
  text << in.rdbuf();
  auto schema = parse_json(text.str());
  if (!schema) throw std::runtime_error("coverage-report.schema.json does not parse");
  // The move is needed because *schema is not a plain local variable, so returning it would copy
  // the document.
  return std::move(*schema);
}

class SchemaCheck {
 public:
  /// `schema` is registered under its "$id", which its references name.
  explicit SchemaCheck(const Json& schema) : validator_(compile(schema)) {}

  // Collects every error instead of stopping at the first; an empty result means the report
  // conforms.
  std::vector<std::string> operator()(const Json& instance) const {
    std::vector<std::string> problems;
    for (const ErrorPtr& error : validator_.iter_errors(instance))
      problems.push_back(std::string(error->instance_path.text()) + ": " + describe_error(*error).message);
    return problems;
  }

 private:
  // Static because it runs in the constructor's initialiser, before validator_ exists.
  static Validator compile(const Json& schema) {
    auto id = id_of(Draft::Draft202012, schema);
    // A schema without "$id" is registered under the default base URI.
    auto uri = parse_uri(id ? *id : kDefaultBaseUri);
    if (!uri) throw std::runtime_error("the report schema's $id does not parse");
    RegistryInput input;
    input.draft = Draft::Draft202012;
    // Must come before the registry is built, since build_registry consumes the input.
    input.add(std::move(*uri), ResourceInput::resource(schema, Draft::Draft202012));
    auto registry = build_registry(std::move(input));
    if (!registry) throw std::runtime_error("the report schema does not register");
    ValidatorOptions options;
    options.draft = Draft::Draft202012;
    auto validator = build_validator(options, schema, Draft::Draft202012, schema, Draft::Draft202012, *registry);
    if (!validator) throw std::runtime_error("the report schema does not compile: " + describe_error(*validator.error()).message);
    return std::move(*validator);
  }

  Validator validator_;
};

}  // namespace varnitel::testing

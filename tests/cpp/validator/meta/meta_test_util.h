#pragma once
// Helpers of the meta-schema check tests: one line per error, so a table row
// can name what a check reports.

#include <gtest/gtest.h>

#include <string>  // std::string
#include <vector>  // std::vector

#include "validator/error/error.h"
#include "validator_test_util.h"

namespace varnitel::testing {

/// "#<instance path> <schema path> <keyword>", the expected types after a
/// colon for Type, and each branch list of an AnyOf in brackets:
///   "#/type /properties/type/anyOf anyOf [#/type /definitions/simpleTypes/enum enum]
///    [#/type /properties/type/anyOf/1/type type:array]"
inline std::string dump(const ValidationError& error) {
  std::string out = "#";
  out += error.instance_path.text();
  out += ' ';
  out += error.schema_path.text();
  out += ' ';
  out += error_kind_keyword(error.kind);
  if (error.kind == ValidationErrorKind::Type) {
    const TypeKind& type = error.type_kind();
    out += ':';
    out += type.multiple ? type.set.parenthesised() : std::string(json_type_name(type.single));
  }
  if (error.kind == ValidationErrorKind::AnyOf) {
    for (const ErrorList& branch : error.branches()) {
      out += " [";
      for (std::size_t i = 0; i < branch.size(); ++i) {
        if (i > 0) out += ", ";
        out += dump(*branch[i]);
      }
      out += ']';
    }
  }
  return out;
}

inline std::string dump(const ErrorPtr& error) { return error ? dump(*error) : std::string("valid"); }

inline std::vector<std::string> dump_all(const ErrorList& errors) {
  std::vector<std::string> out;
  for (const auto& error : errors) out.push_back(dump(*error));
  return out;
}

/// One check's three modes.
struct MetaModes {
  ErrorPtr (*first_error)(const Json&);
  bool (*is_valid)(const Json&);
  void (*collect)(const Json&, ErrorList&);
};

inline std::vector<std::string> collected(const MetaModes& modes, std::string_view schema) {
  ErrorList errors;
  modes.collect(parse(schema), errors);
  return dump_all(errors);
}

/// The first error, after checking that is-valid agrees and that collect
/// starts with the same error.
inline std::string first_error(const MetaModes& modes, std::string_view schema) {
  Json document = parse(schema);
  ErrorPtr error = modes.first_error(document);
  EXPECT_EQ(modes.is_valid(document), error == nullptr) << schema;
  ErrorList errors;
  modes.collect(document, errors);
  EXPECT_EQ(errors.empty(), error == nullptr) << schema;
  if (error && !errors.empty()) {
    EXPECT_EQ(dump(*errors.front()), dump(*error)) << schema;
  }
  return dump(error);
}

}  // namespace varnitel::testing

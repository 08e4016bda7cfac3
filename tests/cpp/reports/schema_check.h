#pragma once
// Test-only structural check of a JSON value against the report's JSON
// Schema (tests/data/coverage-report.schema.json), until the validator
// exists. It reads the keywords that schema uses: "$ref" (local "#/..."),
// "type", "enum", "minimum" (0 only), "required", "properties",
// "additionalProperties" (false only), "items", "minItems" and "oneOf".
// Anything it finds wrong comes back as "<instance pointer>: <what>".

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "json/pointer.h"
#include "json/reader.h"
#include "json/writer.h"

namespace varnitel::testing {

inline Json load_report_schema() {
  std::ifstream in(std::string(VARNITEL_SOURCE_DIR) + "/tests/data/coverage-report.schema.json");
  std::stringstream text;
  text << in.rdbuf();
  auto schema = parse_json(text.str());
  if (!schema) throw std::runtime_error("coverage-report.schema.json does not parse");
  return std::move(*schema);
}

class SchemaCheck {
 public:
  explicit SchemaCheck(const Json& root) : root_(root) {}

  std::vector<std::string> operator()(const Json& instance) { return (*this)(instance, root_); }

  std::vector<std::string> operator()(const Json& instance, const Json& schema) {
    errors_.clear();
    check(instance, schema, "");
    return errors_;
  }

 private:
  static bool has_type(const Json& value, std::string_view type) {
    if (type == "object") return value.is_object();
    if (type == "array") return value.is_array();
    if (type == "string") return value.is_string();
    if (type == "null") return value.is_null();
    if (type == "boolean") return value.is_bool();
    if (type == "number") return value.is_number();
    if (type == "integer")
      return value.is_number() && value.number_text().find_first_of(".eE") == std::string_view::npos;
    return false;
  }

  void fail(const std::string& where, const std::string& what) { errors_.push_back(where + ": " + what); }

  void check(const Json& value, const Json& schema, const std::string& where) {
    if (const Json* ref = schema.find("$ref")) {
      const Json* target = pointer_lookup(root_, ref->str().substr(1));
      if (target == nullptr) return fail(where, "unresolved " + std::string(ref->str()));
      check(value, *target, where);
    }
    if (const Json* type = schema.find("type")) {
      bool ok = false;
      if (type->is_string()) ok = has_type(value, type->str());
      for (const Json& t : type->items()) ok = ok || has_type(value, t.str());
      if (!ok) return fail(where, "is not of type " + to_json(*type) + ": " + to_json(value));
    }
    if (const Json* options = schema.find("enum")) {
      bool ok = false;
      for (const Json& option : options->items()) ok = ok || option == value;
      if (!ok) fail(where, to_json(value) + " is not one of " + to_json(*options));
    }
    if (const Json* branches = schema.find("oneOf")) {
      std::size_t passing = 0;
      for (const Json& branch : branches->items()) {
        SchemaCheck inner(root_);
        if (inner(value, branch).empty()) ++passing;
      }
      if (passing != 1) fail(where, std::to_string(passing) + " branches of oneOf pass");
    }
    if (schema.contains("minimum") && value.is_number() && value.number_text().starts_with("-"))
      fail(where, "is negative");
    if (value.is_object()) {
      if (const Json* required = schema.find("required"))
        for (const Json& name : required->items())
          if (!value.contains(name.str())) fail(where, "lacks " + std::string(name.str()));
      const Json* properties = schema.find("properties");
      const Json* additional = schema.find("additionalProperties");
      for (const JsonMember& member : value.members()) {
        std::string inner = where + "/" + std::string(member.name());
        const Json* property = properties ? properties->find(member.name()) : nullptr;
        if (property != nullptr)
          check(member.value, *property, inner);
        else if (additional != nullptr && additional->is_false())
          fail(inner, "is not allowed");
      }
    }
    if (value.is_array()) {
      if (const Json* min_items = schema.find("minItems"))
        if (value.size() < static_cast<std::size_t>(*min_items->to_int64())) fail(where, "has too few items");
      if (const Json* items = schema.find("items"))
        for (std::size_t i = 0; i < value.size(); ++i) check(value.items()[i], *items, where + "/" + std::to_string(i));
    }
  }

  const Json& root_;
  std::vector<std::string> errors_;
};

}  // namespace varnitel::testing

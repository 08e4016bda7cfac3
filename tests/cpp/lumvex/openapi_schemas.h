#pragma once
// Test and benchmark helper: every schema object of an OpenAPI 3.x or
// Swagger 2.0 description, found without the document model (which builds
// them properly): components/schemas and definitions members, and the
// "schema" of every parameter, request body and response content, under
// "paths" and under the reusable components. Each comes with its JSON
// pointer inside the document, and whether it is a parameter schema.

#include <string>
#include <vector>

#include "json/pointer.h"
#include "json/value.h"
#include "referencing/draft.h"

namespace varnitel::testing {

struct FoundSchema {
  std::string pointer;
  const Json* schema;
  bool parameter;
};

/// Draft 4 for Swagger 2.0 and OpenAPI 3.0, Draft 2020-12 for OpenAPI 3.1.
inline Draft draft_of_description(const Json& document) {
  if (const Json* version = document.find("openapi"); version != nullptr && version->is_string() &&
                                                      version->str().starts_with("3.1"))
    return Draft::Draft202012;
  return Draft::Draft4;
}

class SchemaCollector {
 public:
  explicit SchemaCollector(const Json& document) : document_(document) {}

  std::vector<FoundSchema> collect() {
    members_as_schemas("/components/schemas");
    members_as_schemas("/definitions");
    each_member("/components/parameters", [&](const std::string& p) { parameter(p); });
    each_member("/parameters", [&](const std::string& p) { parameter(p); });
    each_member("/components/requestBodies", [&](const std::string& p) { content(p); });
    each_member("/components/responses", [&](const std::string& p) { response(p); });
    each_member("/responses", [&](const std::string& p) { response(p); });
    each_member("/paths", [&](const std::string& item) {
      each_member(item, [&](const std::string& operation) {
        if (operation.ends_with("/parameters")) {
          each_item(operation, [&](const std::string& p) { parameter(p); });
          return;
        }
        each_item(operation + "/parameters", [&](const std::string& p) { parameter(p); });
        content(operation + "/requestBody");
        each_member(operation + "/responses", [&](const std::string& p) { response(p); });
      });
    });
    return std::move(found_);
  }

 private:
  template <class F>
  void each_member(const std::string& pointer, F&& f) {
    const Json* value = pointer_lookup(document_, pointer);
    if (value == nullptr || !value->is_object()) return;
    for (const auto& m : value->members()) {
      std::string child = pointer + "/";
      write_pointer_token(child, m.name());
      f(child);
    }
  }
  template <class F>
  void each_item(const std::string& pointer, F&& f) {
    const Json* value = pointer_lookup(document_, pointer);
    if (value == nullptr || !value->is_array()) return;
    for (std::size_t i = 0; i < value->size(); ++i) f(pointer + "/" + std::to_string(i));
  }
  void add(const std::string& pointer, bool is_parameter) {
    const Json* value = pointer_lookup(document_, pointer);
    if (value != nullptr && (value->is_object() || value->is_bool())) found_.push_back({pointer, value, is_parameter});
  }
  void members_as_schemas(const std::string& pointer) {
    each_member(pointer, [&](const std::string& p) { add(p, false); });
  }
  void parameter(const std::string& pointer) {
    const Json* value = pointer_lookup(document_, pointer);
    if (value == nullptr) return;
    const Json* in = value->find("in");
    bool body = in != nullptr && in->is_string() && in->str() == "body";
    add(pointer + "/schema", !body);
    each_member(pointer + "/content", [&](const std::string& p) { add(p + "/schema", true); });
  }
  void content(const std::string& pointer) {
    each_member(pointer + "/content", [&](const std::string& p) { add(p + "/schema", false); });
  }
  void response(const std::string& pointer) {
    add(pointer + "/schema", false);  // Swagger 2.0
    content(pointer);
  }

  const Json& document_;
  std::vector<FoundSchema> found_;
};

}  // namespace varnitel::testing

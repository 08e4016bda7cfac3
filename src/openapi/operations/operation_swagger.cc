// Swagger 2.0 operations: as OpenAPI 3 ones, except that bodies are
// parameters, whose media type comes from the operation's "consumes".
// Tested by tests/cpp/openapi/openapi_operations_test.cc.

#include "openapi/document_context.h"
#include "openapi/operations/operation_builders.h"
#include "openapi/operations/operations_map.h"
#include "openapi/parameters/form_encoding.h"
#include "openapi/parameters/parameter_builders.h"

namespace varnitel {
namespace {

constexpr std::string_view kDefaultMediaType = "application/json";

// The operation's "consumes" array, else the document's, else none.
const Json* effective_consumes(const Json& value, const Json& root) {
  if (const Json* own = value.find("consumes"); own != nullptr && own->is_array()) return own;
  if (const Json* shared = root.find("consumes"); shared != nullptr && shared->is_array()) return shared;
  return nullptr;
}

// A form, multipart or plain-text media type when the array holds nothing
// else (other body-carrying types of these kinds are passed over).
std::optional<std::string> consumes_media_type(const Json& consumes) {
  std::optional<std::string> selected;
  for (const Json& item : consumes.items()) {
    if (!item.is_string()) return std::nullopt;
    std::string_view text = item.str();
    bool body_form = text == "application/x-www-form-urlencoded" || text.starts_with("multipart/") ||
                     is_plain_text_media_type(text);
    if (!body_form) return std::nullopt;
    if (!selected) selected = std::string(text);
  }
  return selected;
}

std::string default_media_type(const Json& consumes) {
  for (const Json& item : consumes.items())
    if (item.is_string()) return std::string(item.str());
  return std::string(kDefaultMediaType);
}

}  // namespace

void build_swagger_operation(PathItem& item, std::string_view member_name, std::string_view template_text,
                             const Json& value, DocumentContext& context, std::span<const Json> path_parameters) {
  Operation* operation = take_operation_slot(item, member_name, template_text, context);
  if (operation == nullptr) return;
  std::vector<PlacedError> errors;
  read_operation_identity(*operation, value);

  const Json* consumes = effective_consumes(value, context.root);
  context.consumes_media_type = consumes ? consumes_media_type(*consumes) : std::nullopt;
  context.default_media_type = consumes ? default_media_type(*consumes) : std::string(kDefaultMediaType);
  add_parameter_list(context, *operation, path_parameters, errors);
  add_operation_parameters(context, *operation, value, errors);
  context.consumes_media_type.reset();
  context.default_media_type = std::string(kDefaultMediaType);

  add_implicit_path_parameters(context, operation->parameters, template_text);
  build_operation_responses(context, *operation, value, schema_draft(SpecVersion::Swagger2), errors);
  append_build_issues(context, parse_method(member_name), template_text, std::move(errors));
}

}  // namespace varnitel

// OpenAPI 3 operations. Tested by tests/cpp/openapi/openapi_operations_test.cc.

#include "hydration/hydrate.h"
#include "openapi/document_context.h"
#include "openapi/operations/operation_builders.h"
#include "openapi/operations/operations_map.h"
#include "openapi/parameters/parameter_builders.h"

namespace varnitel {
namespace {

// One body parameter per media type of the request body that has a schema.
void add_request_body(DocumentContext& context, Operation& operation, const Json& value, Draft draft,
                      std::vector<PlacedError>& errors) {
  const Json* body = value.find("requestBody");
  // A null body counts as absent and gives no error. Any other non-object is reported here, then
  // leaves at the next check without marking the operation as having a body.
  if (body != nullptr && !body->is_object() && !body->is_null())
    errors.push_back({IssuePlace::request_body(), SpecError::wrong_type("requestBody", kTypeObject)});
  if (body == nullptr || !body->is_object() || body->empty()) return;
  // Set before "$ref" is followed, so a body whose reference fails still counts as declared.
  operation.declares_request_body = true;
  if (const Json* ref = body->find("$ref")) {
    auto target = resolve_part_ref(context, *ref);
    if (!target) {
      errors.push_back({IssuePlace::request_body(), std::move(target.error())});
      return;
    }
    if (!(*target)->is_object()) {
      errors.push_back({IssuePlace::request_body(), SpecError::wrong_type("$ref", kTypeObject)});
      return;
    }
    body = *target;
  }
  // Taken before any schema is looked at, so media types without a schema, or with one that fails
  // below, stay listed though they get no body parameter.
  operation.request_media_types = content_keys(*body);
  const Json* content = body->find("content");
  if (content == nullptr) return;
  if (!content->is_object() && !content->is_null()) {
    errors.push_back({IssuePlace::request_body(), SpecError::wrong_type("content", kTypeObject)});
    return;
  }
  ParameterUpserts upserts(operation.parameters);
  for (const JsonMember& member : content->members()) {
    // A lambda, so the place is built only when an error needs it.
    auto place = [&] { return IssuePlace::request_body(member.name()); };
    if (!member.value.is_object() && !member.value.is_null()) {
      errors.push_back({place(), SpecError::wrong_type({}, kTypeObject)});
      continue;
    }
    const Json* schema = member.value.find("schema");
    // No error: without a schema there is nothing to build a validator from, and the media type is
    // already in request_media_types.
    if (schema == nullptr) continue;
    auto hydrated = hydrate_schema(*schema, context.root, schema_draft(draft, *schema), context.hydration.get());
    if (!hydrated) {
      errors.push_back({place(), SpecError::from_hydration(std::move(hydrated.error()))});
      continue;
    }
    const Json* encoding = member.value.find("encoding");
    // An "encoding" of the wrong type is dropped without an error, and the body is built as if it
    // had none.
    if (encoding != nullptr && !encoding->is_object()) encoding = nullptr;
    auto record = build_request_body_parameter(std::string(member.name()), std::move(*hydrated), encoding, draft,
                                               context.members.get(), context.compile);
    if (!record) {
      errors.push_back({place(), std::move(record.error())});
      continue;
    }
    upserts.upsert(
        Parameter{.shape = ParameterShape::OpenApi, .location = ParameterLocation::Body, .record = std::move(*record)});
  }
}

}  // namespace

// Runs the shared steps in a fixed order on one slot. They push failures into one error list and
// return nothing, so a bad parameter does not keep the body or the responses from being built.
void build_openapi_operation(PathItem& item, std::string_view member_name, std::string_view template_text,
                             const Json& value, DocumentContext& context, std::span<const Json> path_parameters) {
  Operation* operation = take_operation_slot(item, member_name, template_text, context);
  if (operation == nullptr) return;
  Draft draft = schema_draft(context.version);
  std::vector<PlacedError> errors;
  read_operation_identity(*operation, value);
  // The path item's list goes first so that the operation's own parameters, added next, win over
  // it.
  add_parameter_list(context, *operation, path_parameters, errors);
  add_operation_parameters(context, *operation, value, errors);
  // After both lists, so that the parameters written in the document are already there when the
  // template's are added.
  add_implicit_path_parameters(context, operation->parameters, template_text);
  add_request_body(context, *operation, value, draft, errors);
  build_operation_responses(context, *operation, value, draft, errors);
  // Needs the final parameters and responses, so it follows every step that adds to them.
  index_json_bodies(*operation);
  // Hands the list over by move, so a step that can fail belongs above this line.
  append_build_issues(context, parse_method(member_name), template_text, std::move(errors));
}

}  // namespace varnitel

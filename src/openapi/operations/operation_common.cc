// Steps shared by the Swagger 2.0 and OpenAPI 3 operation builders.
// Tested by tests/cpp/openapi/openapi_operations_test.cc.

#include <string>         // std::string
#include <unordered_set>  // std::unordered_set
#include <vector>         // std::vector

#include "openapi/document_context.h"
#include "openapi/media_type.h"
#include "openapi/operations/operation_builders.h"
#include "openapi/operations/operations_map.h"
#include "openapi/parameters/parameter_builders.h"

namespace varnitel {
namespace {

// A parameter's name and location as far as it has them.
IssuePlace parameter_place(const Json& parameter) {
  // Members that are absent or no strings stay unset, so a malformed parameter still gets a place
  // to report.
  IssuePlace place = IssuePlace::parameter();
  if (const Json* name = parameter.find("name"); name != nullptr && name->is_string()) place.name = name->str();
  if (const Json* in = parameter.find("in"); in != nullptr && in->is_string()) place.location = in->str();
  return place;
}

}  // namespace

Operation* take_operation_slot(PathItem& item, std::string_view member_name, std::string_view template_text,
                               DocumentContext& context) {
  HttpMethod method = parse_method(member_name);
  // Leaves before a slot is taken, so a path item member such as "summary" neither uses up a slot
  // nor records an issue. Callers see the same nullptr when the slots run out, but only that case
  // is recorded.
  if (method == HttpMethod::None) return nullptr;
  Operation* operation = operation_slot(item, method);
  if (operation == nullptr)
    add_build_issue(context, method, template_text, {},
                    SpecError::with_message(SpecErrorKind::TooManyOperations, std::string(member_name)));
  return operation;
}

void read_operation_identity(Operation& operation, const Json& value) {
  if (const Json* id = value.find("operationId"); id != nullptr && id->is_string())
    operation.operation_id = std::string(id->str());
  if (const Json* deprecated = value.find("deprecated"); deprecated != nullptr && deprecated->is_bool())
    operation.deprecated = deprecated->as_bool();
  // Items that are no strings are passed over without an error; the order of the rest is kept.
  if (const Json* tags = value.find("tags"))
    for (const Json& tag : tags->items())
      if (tag.is_string()) operation.tags.emplace_back(tag.str());
}

// Each failure is recorded and the loop goes on, so one bad parameter costs only itself. The
// OpenAPI 3 and Swagger builders call this first with the path item's list and then, through
// add_operation_parameters, with the operation's own.
void add_parameter_list(DocumentContext& context, Operation& operation, std::span<const Json> parameters,
                        std::vector<PlacedError>& errors) {
  // Works on the operation's list itself, not on a fresh one, so that an operation's parameter can
  // replace the path item's of the same name and location.
  ParameterUpserts upserts(operation.parameters);
  for (const Json& element : parameters) {
    const Json* parameter = &element;
    if (const Json* ref = element.find("$ref")) {
      auto target = resolve_part_ref(context, *ref);
      if (!target) {
        errors.push_back({IssuePlace::parameter(), std::move(target.error())});
        continue;
      }
      parameter = *target;
    }
    // Set before the parameter is built, so an operation whose body parameter fails to build still
    // counts as declaring a body.
    if (const Json* in = parameter->is_object() ? parameter->find("in") : nullptr;
        in != nullptr && in->is_string() && (in->str() == "body" || in->str() == "formData"))
      operation.declares_request_body = true;
    auto built = build_parameter(context, *parameter);
    if (!built) {
      errors.push_back({parameter_place(*parameter), std::move(built.error())});
      continue;
    }
    upserts.upsert(std::move(*built));
  }
}

// Only reports; the parameters are still built by add_parameter_list. Each occurrence after the
// first adds an error, so three equal entries give two. The set lives for one call, which is why
// the same parameter in a path item's list and an operation's is no repeat.
void repeated_parameters(DocumentContext& context, std::span<const Json> parameters,
                         std::vector<PlacedError>& errors) {
  std::unordered_set<std::string> listed;  // location, NUL, name
  for (const Json& element : parameters) {
    const Json* parameter = &element;
    if (const Json* ref = element.find("$ref")) {
      auto target = resolve_part_ref(context, *ref);
      if (!target) continue;  // said where the parameter is built
      parameter = *target;
    }
    const Json* name = parameter->find("name");
    const Json* in = parameter->find("in");
    if (name == nullptr || !name->is_string() || in == nullptr || !in->is_string()) continue;
    std::string key(in->str());
    // The separator keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would
    // make the same key.
    key += '\0';
    key += name->str();
    if (!listed.insert(std::move(key)).second)
      errors.push_back({parameter_place(*parameter), SpecError::with_message(SpecErrorKind::RepeatedParameter, {})});
  }
}

std::optional<PlacedError> misplaced_parameters(const Json* parameters) {
  // Absent and null both mean that there are no parameters, so neither is an error.
  if (parameters == nullptr || parameters->is_array() || parameters->is_null()) return std::nullopt;
  return PlacedError{parameter_place(*parameters), SpecError::wrong_type("parameters", kTypeArray)};
}

void add_operation_parameters(DocumentContext& context, Operation& operation, const Json& value,
                              std::vector<PlacedError>& errors) {
  const Json* parameters = value.find("parameters");
  if (auto misplaced = misplaced_parameters(parameters)) {
    errors.push_back(std::move(*misplaced));
    return;
  }
  if (parameters == nullptr) return;
  // Runs on the list as written, before building: once upserted, an earlier duplicate could no
  // longer be told from a replaced one.
  repeated_parameters(context, parameters->items(), errors);
  add_parameter_list(context, operation, parameters->items(), errors);
}

namespace {

constexpr std::string_view kJson = "application/json";

// The one entry of `entries` whose essence `essence_of` gives as
// application/json; -1 for none, or for more than one.
template <class Entries, class Essence>
std::int32_t json_index(const Entries& entries, Essence&& essence_of) {
  std::int32_t found = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (essence_of(entries[i]) != kJson) continue;
    // Keys that differ as text can share an essence, as "application/json" and "application/json;
    // charset=utf-8" do. Neither is preferred, so the answer is the same -1 as for none.
    if (found >= 0) return -1;
    found = static_cast<std::int32_t>(i);
  }
  return found;
}

}  // namespace

// Stores positions, not pointers, into the parameter list and each response's content list. It
// must therefore run after both are complete: a later insertion, removal or reordering would leave
// an index at the wrong entry.
void index_json_bodies(Operation& operation) {
  operation.json_request_record = json_index(operation.parameters, [](const Parameter& parameter) {
    const BodyParameter* body = parameter.body();
    // An empty string stands for "no match", as it can never equal kJson. The body's media type is
    // kept as text and has to be parsed here, while content entries below already hold a parsed
    // one.
    if (body == nullptr || parameter.shape != ParameterShape::OpenApi) return std::string();
    auto media_type = parse_media_type(body->media_type);
    return media_type ? media_type->essence : std::string();
  });
  auto index = [](ResponseEntry& response) {
    response.json_content =
        json_index(response.content, [](const ContentEntry& entry) -> const std::string& { return entry.media_type.essence; });
  };
  for (ResponseEntry& response : operation.responses) index(response);
  index(operation.default_response);
}

std::vector<std::string> content_keys(const Json& holder) {
  std::vector<std::string> keys;
  // The holder may be null or another non-object, as a null response is; that gives an empty list,
  // as does a missing or malformed "content".
  const Json* content = holder.is_object() ? holder.find("content") : nullptr;
  if (content == nullptr || !content->is_object()) return keys;
  keys.reserve(content->size());
  for (const JsonMember& member : content->members()) keys.emplace_back(member.name());
  return keys;
}

// Results gather in locals and move into the operation only after the loop, so an early return
// leaves its responses as they were. Errors already pushed for earlier members stay in the list.
void build_operation_responses(DocumentContext& context, Operation& operation, const Json& value, Draft draft,
                               std::vector<PlacedError>& errors) {
  const Json* responses = value.find("responses");
  if (responses == nullptr) return;
  if (!responses->is_object()) {
    errors.push_back({IssuePlace::responses(), SpecError::wrong_type("responses", kTypeObject)});
    return;
  }
  std::vector<ResponseEntry> entries;
  // The default response is kept apart, so it needs no room here: keys "200", "404" and "default"
  // reserve 2.
  entries.reserve(responses->size() - (responses->contains("default") ? 1 : 0));
  std::optional<ResponseEntry> default_entry;
  for (const JsonMember& member : responses->members()) {
    const Json* response = &member.value;
    if (const Json* ref = response->find("$ref")) {
      auto target = resolve_part_ref(context, *ref);
      if (!target) {
        errors.push_back({IssuePlace::responses(member.name()), std::move(target.error())});
        // Leaves the whole function, unlike the continue for a response of the wrong type below,
        // which drops just that response.
        return;
      }
      response = *target;
    }
    // Names this one response, for errors that cost no more than it or part of its content. Errors
    // that drop the whole part use IssuePlace::responses instead.
    const IssuePlace content_place = IssuePlace::response(member.name());
    // Checked after "$ref" is followed, so it covers the target too. A null response passes and
    // still makes an entry.
    if (!response->is_object() && !response->is_null()) {
      errors.push_back({content_place, SpecError::wrong_type({}, kTypeObject)});
      continue;
    }
    std::string description;
    if (const Json* text = response->find("description"); text != nullptr && text->is_string())
      description = std::string(text->str());
    // Handled before the key is parsed, since "default" is no status and would otherwise fail
    // there and drop all responses.
    if (member.name() == "default") {
      default_entry.emplace();
      default_entry->description = std::move(description);
      default_entry->content =
          build_content_map(*response, context.root, draft, errors, content_place, context.content_schemas.get());
      default_entry->media_types = content_keys(*response);
      continue;
    }
    auto pattern = parse_status_key(member.name());
    if (!pattern) {
      errors.push_back({IssuePlace::responses(member.name()), std::move(pattern.error())});
      return;
    }
    ResponseEntry entry;
    entry.description = std::move(description);
    entry.content =
        build_content_map(*response, context.root, draft, errors, content_place, context.content_schemas.get());
    entry.media_types = content_keys(*response);
    entry.pattern = *pattern;
    entries.push_back(std::move(entry));
  }
  sort_responses_by_specificity(entries);
  // Must be read before the placeholder below is made; afterwards default_entry always holds a
  // value and the flag would be true for every operation.
  operation.has_default = default_entry.has_value();
  if (!default_entry) {
    default_entry.emplace();
    default_entry->description = "Default";
  }
  operation.responses = std::move(entries);
  operation.default_response = std::move(*default_entry);
  operation.unexpected_responses.clear();
}

}  // namespace varnitel

// The shared error builders of the meta-schema checks, and the simple type
// names every draft's "simpleTypes" enum uses.

#include "validator/meta/errors.h"

#include <array>    // std::array
#include <cstdint>  // std::uint64_t
#include <string>   // std::to_string
#include <utility>  // std::move

#include "json/reader.h"
#include "support/limits.h"
#include "support/panic.h"
#include "support/stack_guard.h"
#include "validator/keywords/combinators/combinators.h"
#include "validator/keywords/enum.h"

namespace varnitel {
namespace {

// The builders below that do not hand over to a keyword's own builder end here. The payload must
// be the alternative that belongs to the kind, such as a TypeKind for Type or a Json limit for
// Minimum, since nothing here checks the pair. The error keeps its own instance and paths, and the
// schema path is turned from text into a Location.
ErrorPtr make_error(ValidationErrorKind kind, ErrorPayload payload, std::string_view schema_path,
                    Location instance_path, const Json& instance) {
  auto error = std::make_unique<ValidationError>();
  error->kind = kind;
  error->payload = std::move(payload);
  error->instance = instance;
  error->instance_path = std::move(instance_path);
  error->schema_path = Location(schema_path);
  return error;
}

}  // namespace

ErrorPtr meta_type_error(std::string_view schema_path, Location instance_path, const Json& instance,
                         JsonType expected) {
  return make_error(ValidationErrorKind::Type, TypeKind::one(expected), schema_path, std::move(instance_path),
                    instance);
}

// For drafts where a schema may also be a boolean, so the error lists both types. Draft 4 uses
// meta_type_error with Object alone.
ErrorPtr meta_schema_type_error(Location instance_path, const Json& instance) {
  JsonTypeSet types;
  types.insert(JsonType::Object);
  types.insert(JsonType::Boolean);
  return make_error(ValidationErrorKind::Type, TypeKind::any_of(types), "/type", std::move(instance_path), instance);
}

// The limit in the payload is fixed at 1, so this suits only locations whose minItems is 1. It is
// written as std::uint64_t to select that payload alternative exactly.
ErrorPtr meta_min_items_error(std::string_view schema_path, Location instance_path, const Json& instance) {
  return make_error(ValidationErrorKind::MinItems, std::uint64_t{1}, schema_path, std::move(instance_path), instance);
}

// The payload is empty: the error carries the whole array and does not say which items are equal.
ErrorPtr meta_unique_items_error(std::string_view schema_path, Location instance_path, const Json& instance) {
  return make_error(ValidationErrorKind::UniqueItems, std::monostate{}, schema_path, std::move(instance_path),
                    instance);
}

ErrorPtr meta_minimum_error(std::string_view schema_path, Location instance_path, const Json& instance, Json limit) {
  return make_error(ValidationErrorKind::Minimum, std::move(limit), schema_path, std::move(instance_path), instance);
}

// The schema path is fixed because "multipleOf" is the one member reported this way; the caller
// supplies the limit.
ErrorPtr meta_multiple_of_exclusive_minimum_error(Location instance_path, const Json& instance, Json limit) {
  return make_error(ValidationErrorKind::ExclusiveMinimum, std::move(limit), "/properties/multipleOf/exclusiveMinimum",
                    std::move(instance_path), instance);
}

// Hands over to the general format builder. The evaluation path is left empty, as the callers pass
// only a schema path and an instance path.
ErrorPtr meta_format_error(std::string_view schema_path, Location instance_path, const Json& instance,
                           std::string_view format_name) {
  return format_error(Location(schema_path), EvaluationPath(), std::move(instance_path), instance, format_name);
}

// Takes over the branches, one error list for each failed branch in the order they were pushed.
ErrorPtr meta_any_of_error(std::string_view schema_path, Location instance_path, const Json& instance,
                           BranchErrors branches) {
  return any_of_error(Location(schema_path), EvaluationPath(), std::move(instance_path), instance,
                      std::move(branches));
}

// The instance is the object that lacks the member, and the payload is the absent name:
// {"exclusiveMaximum": true} gives "maximum".
ErrorPtr meta_required_error(std::string_view schema_path, Location instance_path, const Json& instance,
                             std::string_view missing) {
  return make_error(ValidationErrorKind::Required, Json::string(missing), schema_path, std::move(instance_path),
                    instance);
}

// The pattern is copied into the error, so the caller's view need not outlive it.
ErrorPtr meta_pattern_error(std::string_view schema_path, Location instance_path, const Json& instance,
                            std::string_view pattern) {
  return make_error(ValidationErrorKind::Pattern, std::string(pattern), schema_path, std::move(instance_path),
                    instance);
}

ErrorPtr meta_false_schema_error(std::string_view schema_path, Location instance_path, const Json& instance) {
  return make_error(ValidationErrorKind::FalseSchema, std::monostate{}, schema_path, std::move(instance_path),
                    instance);
}

// The kind is Custom because the limit belongs to the walk and not to a meta-schema keyword. The
// flag picks the message: stack space ran out, or the count passed kMaxSchemaWalkDepth.
ErrorPtr meta_nesting_error(Location instance_path, const Json& instance, bool out_of_stack) {
  return make_error(ValidationErrorKind::Custom,
                    CustomData{"", out_of_stack ? std::string("Schema ") + kStackExhaustedMessage
                                                : "Schema nested deeper than the limit of " +
                                                      std::to_string(kMaxSchemaWalkDepth) + " schemas"},
                    "",
                    std::move(instance_path), instance);
}

// Grows by hand to start at room for four lists and then double: capacity 0 becomes 4, and the
// fifth push makes it 8. Each list is moved in, not copied.
void push_branch_errors(BranchErrors& branches, ErrorList branch) {
  if (branches.size() == branches.capacity()) branches.reserve(std::max<std::size_t>(4, 2 * branches.capacity()));
  branches.push_back(std::move(branch));
}

namespace {
// Must hold the same names as the text in simple_types_options: this array decides the test, and
// that text is the list of options as JSON.
constexpr std::array<std::string_view, 7> kSimpleTypes = {"array",  "boolean", "integer", "null",
                                                          "number", "object",  "string"};
}  // namespace

// A non-string is turned away before its text is read. The match is exact, so "String" is not a
// type name.
bool is_simple_type_name(const Json& value) noexcept {
  if (!value.is_string()) return false;
  std::string_view text = value.str();
  for (std::string_view name : kSimpleTypes)
    if (text == name) return true;
  return false;
}

// Parsed once, on the first call; C++ makes that initialization thread-safe. Later calls return
// the same object, so the reference may be kept while the program runs.
const Json& simple_types_options() {
  static const Json options = [] {
    auto parsed = parse_json(R"(["array","boolean","integer","null","number","object","string"])");
    // The text is a constant, so a parse failure can only come from the program itself and not
    // from a document; hence a panic and not an error result.
    if (!parsed) panic("Failed to parse enum options");
    return std::move(*parsed);
  }();
  return options;
}

}  // namespace varnitel

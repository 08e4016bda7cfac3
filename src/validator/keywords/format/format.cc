// "format". Asserted when the options say so, or, left unset, in Drafts 4,
// 6 and 7; otherwise the keyword only annotates, whatever the name. An
// asserted name is looked up among the caller's custom formats first (a
// registration overrides a built-in name), then in the draft's table; a
// name found in neither is skipped or rejects the schema, as the options
// say.

#include "validator/keywords/format/format.h"

#include "validator/keywords/annotation.h"
#include "validator/keywords/keywords.h"

namespace varnitel {

namespace {

bool formats_asserted(const CompileContext& context) noexcept {
  switch (context.config().validate_formats()) {
    case ValidateFormats::On: return true;
    case ValidateFormats::Off: return false;
    case ValidateFormats::Unset: break;
  }
  Draft draft = context.draft();
  return draft == Draft::Draft4 || draft == Draft::Draft6 || draft == Draft::Draft7;
}

}  // namespace

CompileResult compile_format(const CompileContext& context, const Json&, const Json& value) {
  Location location = context.location().join("format");
  if (!value.is_string()) return std::unexpected(expected_type_error(JsonType::String, value, location));
  if (!formats_asserted(context)) return new_annotation_validator(value, std::move(location));
  std::string_view name = value.str();
  if (auto custom = context.config().custom_format(name))
    return new_custom_format_validator(std::string(name), std::move(location), std::move(custom));
  if (auto format = builtin_format(name, context.draft())) {
    std::optional<EmailOptions> email;
    if (const EmailOptions* options = context.config().email_options()) email = *options;
    return new_format_validator(*format, std::move(location), email);
  }
  if (context.config().ignore_unknown_formats()) return no_validator();
  std::string message = "Unknown format: '" + std::string(name) + "'. Adjust configuration to ignore unrecognized formats";
  return std::unexpected(schema_error(ValidationErrorKind::Custom, CustomData{"", std::move(message)}, value, location));
}

}  // namespace varnitel

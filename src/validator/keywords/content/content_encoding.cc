// "contentEncoding". Drafts 6 and 7 check it alone; beside a
// "contentMediaType" that keyword's compile step takes both. Later drafts
// only annotate.

#include "validator/keywords/annotation.h"
#include "validator/keywords/content/content.h"
#include "validator/keywords/keywords.h"

namespace varnitel {

// Compiles "contentEncoding" in two ways: into a check that can reject strings, or into an
// annotation. The checking form gives way to a "contentMediaType" in the same schema object, so
// the encoding is not checked twice.
CompileResult compile_content_encoding_draft6(const CompileContext& context, const Json& schema, const Json& value) {
  if (schema.contains("contentMediaType")) return no_validator();
  Location location = context.location().join("contentEncoding");
  if (!value.is_string()) return std::unexpected(expected_type_error(JsonType::String, value, location));
  // A null result means the encoding is not configured; the keyword then yields no validator
  // instead of an error.
  const ContentCheck* check = context.config().content_encoding_check(value.str());
  if (check == nullptr) return no_validator();
  return new_content_check_validator(ValidationErrorKind::ContentEncoding, std::string(value.str()), *check,
                                     std::move(location));
}

CompileResult compile_content_encoding(const CompileContext& context, const Json&, const Json& value) {
  // A value that is not a string is skipped here, where the draft 6 form reports a type error.
  if (!value.is_string()) return no_validator();
  return new_annotation_validator(value, context.location().join("contentEncoding"));
}

}  // namespace varnitel

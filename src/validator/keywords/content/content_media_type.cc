// "contentMediaType". Drafts 6 and 7 check it, together with a
// "contentEncoding" beside it; later drafts only annotate. A media type or
// encoding the options do not know leaves the keywords inert.

#include "validator/keywords/annotation.h"
#include "validator/keywords/content/content.h"
#include "validator/keywords/keywords.h"

namespace varnitel {

// Compiles "contentMediaType" into a check or, in the second function, an annotation. The checking
// form looks up the media type first and then the sibling encoding, and builds either the single
// check or the combined validator from what it finds.
CompileResult compile_content_media_type_draft6(const CompileContext& context, const Json& schema,
                                                const Json& value) {
  if (!value.is_string())
    return std::unexpected(expected_type_error(JsonType::String, value, context.location().join("contentMediaType")));
  const CompilerConfig& config = context.config();
  const ContentCheck* check = config.content_media_type_check(value.str());
  // This return comes before the encoding is looked at, so with an unknown media type a sibling
  // "contentEncoding" is neither checked nor type-tested.
  if (check == nullptr) return no_validator();
  const Json* encoding = schema.find("contentEncoding");
  if (encoding == nullptr)
    return new_content_check_validator(ValidationErrorKind::ContentMediaType, std::string(value.str()), *check,
                                       context.location().join("contentMediaType"));
  if (!encoding->is_string())
    return std::unexpected(
        expected_type_error(JsonType::String, *encoding, context.location().join("contentEncoding")));
  const ContentConverter* convert = config.content_encoding_convert(encoding->str());
  // Without a converter the content cannot be reached, so the media type is not checked against
  // the still encoded text.
  if (convert == nullptr) return no_validator();
  // The schema object's location is passed, not the keyword's, because the combined validator
  // joins both keyword names itself.
  return new_content_media_type_and_encoding_validator(std::string(value.str()), std::string(encoding->str()), *check,
                                                       *convert, context.location());
}

CompileResult compile_content_media_type(const CompileContext& context, const Json&, const Json& value) {
  if (!value.is_string()) return no_validator();
  return new_annotation_validator(value, context.location().join("contentMediaType"));
}

}  // namespace varnitel

// "contentSchema" (Draft 2019-09 on): an annotation beside
// "contentMediaType", never compiled as a schema.

#include "validator/keywords/annotation.h"
#include "validator/keywords/keywords.h"

namespace varnitel {

CompileResult compile_content_schema(const CompileContext& context, const Json& schema, const Json& value) {
  if (!schema.contains("contentMediaType")) return no_validator();
  return new_annotation_validator(value, context.location().join("contentSchema"));
}

}  // namespace varnitel

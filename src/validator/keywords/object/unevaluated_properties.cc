// "unevaluatedProperties" (Draft 2019-09 on): its subschema applies to the
// members that no other keyword of the schema, nor of a subschema applying
// in place, evaluated (property_evaluation.h decides which; unevaluated.h
// checks).

#include "validator/keywords/object/property_evaluation.h"
#include "validator/keywords/unevaluated.h"

namespace varnitel {

CompileResult compile_unevaluated_properties(const CompileContext& context, const Json& schema, const Json& value) {
  return compile_unevaluated<PropertyModel>(context, schema, value, "unevaluatedProperties");
}

}  // namespace varnitel

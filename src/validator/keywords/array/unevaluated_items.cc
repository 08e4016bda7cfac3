// "unevaluatedItems" (Draft 2019-09 on): its subschema applies to the items
// that no other keyword of the schema, nor of a subschema applying in place,
// evaluated (items_evaluation.h decides which; unevaluated.h checks).

#include "validator/keywords/array/items_evaluation.h"
#include "validator/keywords/unevaluated.h"

namespace varnitel {

CompileResult compile_unevaluated_items(const CompileContext& context, const Json& schema, const Json& value) {
  return compile_unevaluated<ItemsModel>(context, schema, value, "unevaluatedItems");
}

}  // namespace varnitel

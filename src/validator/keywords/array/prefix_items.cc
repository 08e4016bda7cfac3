// "prefixItems": item i against subschema i, for the positions both the
// array and the list have; the tuple form of items.cc. Under trace each
// position reports after its subschema's own events, at the subschema's
// location for the array's instance location, and the keyword reports last.

#include "validator/keywords/array/items.h"
#include "validator/keywords/keywords.h"
#include "validator/keywords/subschemas.h"

namespace varnitel {

CompileResult compile_prefix_items(const CompileContext& context, const Json&, const Json& value) {
  auto schemas = compile_subschema_list(context, "prefixItems", value);
  if (!schemas) return std::unexpected(std::move(schemas.error()));
  return new_tuple_items_validator(ItemsTuple::PrefixItems, std::move(*schemas),
                                   context.location().join("prefixItems"));
}

}  // namespace varnitel

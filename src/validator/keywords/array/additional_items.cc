// "additionalItems": what the elements after an "items" array must satisfy.
// Only the array form of "items" gives it a meaning; beside "items": false
// every instance fails at additionalItems, whatever its value.

#include "validator/false_schema.h"
#include "validator/keywords/array/items.h"
#include "validator/keywords/keywords.h"
#include "validator/keywords/size/size_limit.h"

namespace varnitel {

CompileResult compile_additional_items(const CompileContext& context, const Json& schema, const Json& value) {
  const Json* items = schema.find("items");
  if (items == nullptr || items->is_true() || items->is_object()) return no_validator();
  Location location = context.location().join("additionalItems");
  if (items->is_false()) return std::make_unique<FalseSchemaValidator>(std::move(location));
  if (!items->is_array()) {
    constexpr auto kExpected = static_cast<std::uint8_t>(JsonType::Boolean) |
                               static_cast<std::uint8_t>(JsonType::Array) |
                               static_cast<std::uint8_t>(JsonType::Object);
    return std::unexpected(expected_types_error(JsonTypeSet(kExpected), value, location));
  }
  // An array longer than the items array fails: a maximum on its length.
  if (value.is_false()) return new_size_limit_validator(ValidationErrorKind::AdditionalItems, std::move(location), items->size());
  if (!value.is_object()) return no_validator();
  auto node = compile_child(context.at_segment("additionalItems"), value);
  if (!node) return std::unexpected(std::move(node.error()));
  return new_items_tail_validator(ItemsTail::AdditionalItems, *node, items->size());
}

}  // namespace varnitel

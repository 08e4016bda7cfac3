// The definitions of the draft-04 meta-schema, and the array branch of its
// "type" anyOf. Arrays check their length and uniqueness before their
// elements, whatever the order of the meta-schema text.

#include "validator/meta/draft4_locations.h"
#include "validator/numeric_limit.h"
#include "validator/types.h"
#include "validator/value_unique.h"

namespace varnitel::draft4 {

// Each fail_ call returns whether checking goes on: false stops at once, true lets later tests add
// their errors. A non-number returns straight away, as it has no number text to compare.
template <class S>
bool PositiveInteger::check(S& s, const Json& value, const PathOf<S>& path) {
  if (!value.is_number()) return fail_type(s, "/definitions/positiveInteger/type", path, value, JsonType::Integer);
  if (!is_integer_text_draft4(value.number_text()) &&
      !fail_type(s, "/definitions/positiveInteger/type", path, value, JsonType::Integer))
    return false;
  // Still reached after a type failure that lets checking go on, so -1.5 can give both a type and
  // a minimum error, while -1 gives only the minimum.
  if (!number_at_least_u64(value.number_text(), 0))
    return fail_minimum_zero(s, "/definitions/positiveInteger/minimum", path, value);
  return true;
}

template <class S>
bool StringArray::check(S& s, const Json& value, const PathOf<S>& path) {
  if (!value.is_array()) return fail_type(s, "/definitions/stringArray/type", path, value, JsonType::Array);
  auto items = value.items();
  // An empty array goes on to the later tests, which find nothing more to report.
  if (items.empty() && !fail_min_items(s, "/definitions/stringArray/minItems", path, value)) return false;
  if (!is_unique(items) && !fail_unique_items(s, "/definitions/stringArray/uniqueItems", path, value)) return false;
  // Each bad element is reported at its own index: [1, 1] can give one uniqueItems error on the
  // array, then type errors at 0 and 1.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!items[i].is_string() &&
        !fail_type(s, "/definitions/stringArray/items/type", path.push(i), items[i], JsonType::String))
      return false;
  return true;
}

// Unlike the other two array checks here, this one has no uniqueness test, so equal subschemas are
// accepted.
template <class S>
bool SchemaArray::check(S& s, const Json& value, const PathOf<S>& path) {
  if (!value.is_array()) return fail_type(s, "/definitions/schemaArray/type", path, value, JsonType::Array);
  auto items = value.items();
  if (items.empty()) return fail_min_items(s, "/definitions/schemaArray/minItems", path, value);
  // Elements go through SchemaRef, so this is where the check recurses into subschemas.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!SchemaRef::check(s, items[i], path.push(i))) return false;
  return true;
}

// There is no separate type test, so an element of the wrong type is reported under the enum
// location.
template <class S>
bool SimpleTypes::check(S& s, const Json& value, const PathOf<S>& path) {
  return is_simple_type_name(value) || fail_simple_types(s, "/definitions/simpleTypes/enum", path, value);
}

template <class S>
bool TypeAnyOf1::check(S& s, const Json& value, const PathOf<S>& path) {
  if (!value.is_array()) return fail_type(s, "/properties/type/anyOf/1/type", path, value, JsonType::Array);
  auto items = value.items();
  if (items.empty() && !fail_min_items(s, "/properties/type/anyOf/1/minItems", path, value)) return false;
  // For ["string", "string"] this is the sole failure, since both names then pass SimpleTypes.
  if (!is_unique(items) && !fail_unique_items(s, "/properties/type/anyOf/1/uniqueItems", path, value)) return false;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!SimpleTypes::check(s, items[i], path.push(i))) return false;
  return true;
}

VARNITEL_META_LOCATION_MODES(PositiveInteger);
VARNITEL_META_LOCATION_MODES(StringArray);
VARNITEL_META_LOCATION_MODES(SchemaArray);
VARNITEL_META_LOCATION_MODES(SimpleTypes);
VARNITEL_META_LOCATION_MODES(TypeAnyOf1);

}  // namespace varnitel::draft4

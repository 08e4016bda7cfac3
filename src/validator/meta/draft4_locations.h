#pragma once
// The locations of the draft-04 meta-schema that a schema document reaches:
// "#" and its definitions, and the inner schemas of the "type" anyOf. Each
// holds its checks, in order, for every mode (see scheme.h).

#include "json/value.h"
#include "validator/meta/scheme.h"
#include "validator/types.h"

namespace varnitel::draft4 {

/// "#": the schema object, its two "dependencies" and its members.
struct Schema {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "$ref": "#" below the root: one level deeper, is-valid first in collect.
struct SchemaRef {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "#/definitions/schemaArray".
struct SchemaArray {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "#/definitions/positiveInteger" (and positiveIntegerDefault0, which only
/// refers to it).
struct PositiveIntegerSite {
  static constexpr std::string_view kType = "/definitions/positiveInteger/type";
  static constexpr std::string_view kMinimum = "/definitions/positiveInteger/minimum";
};
using PositiveInteger = NonNegativeIntegerAt<PositiveIntegerSite, is_integer_text_draft4>;

/// "#/definitions/simpleTypes".
struct SimpleTypesSite {
  static constexpr std::string_view kEnum = "/definitions/simpleTypes/enum";
};
using SimpleTypes = SimpleTypesAt<SimpleTypesSite>;

/// "#/definitions/stringArray".
struct StringArraySite {
  static constexpr std::string_view kType = "/definitions/stringArray/type";
  static constexpr std::string_view kMinItems = "/definitions/stringArray/minItems";
  static constexpr std::string_view kUniqueItems = "/definitions/stringArray/uniqueItems";
  static constexpr std::string_view kItemsType = "/definitions/stringArray/items/type";
};
using StringArray = UniqueArrayAt<StringArraySite, StringItemAt<StringArraySite>>;

/// "#/properties/type/anyOf/1": a non-empty array of distinct type names.
struct TypeAnyOf1Site {
  static constexpr std::string_view kType = "/properties/type/anyOf/1/type";
  static constexpr std::string_view kMinItems = "/properties/type/anyOf/1/minItems";
  static constexpr std::string_view kUniqueItems = "/properties/type/anyOf/1/uniqueItems";
};
using TypeAnyOf1 = UniqueArrayAt<TypeAnyOf1Site, SimpleTypes>;

}  // namespace varnitel::draft4

#pragma once
// The locations of the draft-04 meta-schema that a schema document reaches:
// "#" and its definitions, and the inner schemas of the "type" anyOf. Each
// holds its checks, in order, for every mode (see scheme.h).

#include "json/value.h"
#include "validator/meta/scheme.h"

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

/// "#/definitions/positiveInteger" (and positiveIntegerDefault0, which only
/// refers to it).
struct PositiveInteger {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "#/definitions/stringArray".
struct StringArray {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "#/definitions/schemaArray".
struct SchemaArray {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "#/definitions/simpleTypes".
struct SimpleTypes {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "#/properties/type/anyOf/1": a non-empty array of distinct type names.
struct TypeAnyOf1 {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

}  // namespace varnitel::draft4

#pragma once
// The locations of the draft-06 and draft-07 meta-schemas that a schema
// document reaches. The two meta-schemas are one shape: draft 7 adds eight
// properties ("$comment", "if", "then", "else", "readOnly", "writeOnly",
// "contentEncoding", "contentMediaType") and nothing else differs, paths
// included; each has its own pair of URI caches. Each location holds its
// checks, in order, for every mode (see scheme.h).

#include "json/value.h"
#include "validator/meta/draft4_locations.h"
#include "validator/meta/scheme.h"
#include "validator/meta/thread_state.h"
#include "validator/types.h"

namespace varnitel::draft6_7 {

struct Draft6 {
  static constexpr bool kDraft7Keywords = false;
  static UriCheckCaches& uris(MetaThreadState& thread) noexcept { return thread.draft6_uris; }
};

struct Draft7 {
  static constexpr bool kDraft7Keywords = true;
  static UriCheckCaches& uris(MetaThreadState& thread) noexcept { return thread.draft7_uris; }
};

/// The document: the draft's URI caches emptied, then "#".
template <class D>
struct Root {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "#": a boolean, or an object whose members are checked in byte order of
/// their names.
template <class D>
struct Schema {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "$ref": "#" below the root: one level deeper, is-valid first in collect.
template <class D>
struct SchemaRef {
  template <class S>
  static bool check(S& s, const Json& value, const PathOf<S>& path);
};

/// "#/definitions/schemaArray".
struct SchemaArraySite {
  static constexpr std::string_view kType = "/definitions/schemaArray/type";
  static constexpr std::string_view kMinItems = "/definitions/schemaArray/minItems";
};
template <class D>
using SchemaArray = NonEmptyArrayAt<SchemaArraySite, SchemaRef<D>>;

/// "#/definitions/nonNegativeInteger" (and nonNegativeIntegerDefault0, an
/// "allOf" of a reference to it and a default, which reports its paths).
struct NonNegativeIntegerSite {
  static constexpr std::string_view kType = "/definitions/nonNegativeInteger/type";
  static constexpr std::string_view kMinimum = "/definitions/nonNegativeInteger/minimum";
};
using NonNegativeInteger = NonNegativeIntegerAt<NonNegativeIntegerSite, is_integer_text>;

/// "#/definitions/stringArray": no minimum length since draft 6.
struct StringArraySite {
  static constexpr std::string_view kType = "/definitions/stringArray/type";
  static constexpr std::string_view kMinItems = "";
  static constexpr std::string_view kUniqueItems = "/definitions/stringArray/uniqueItems";
  static constexpr std::string_view kItemsType = "/definitions/stringArray/items/type";
};
using StringArray = UniqueArrayAt<StringArraySite, StringItemAt<StringArraySite>>;

/// "#/definitions/simpleTypes" and "#/properties/type/anyOf/1": the same
/// places, with the same paths, as in draft 4.
using draft4::SimpleTypes;
using draft4::TypeAnyOf1;

}  // namespace varnitel::draft6_7

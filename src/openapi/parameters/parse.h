#pragma once
// Parameter texts to JSON values: value coercion (one text to the value or
// values its schema's types admit) and style decoding (an array or object
// serialised in an OpenAPI 3 style or a Swagger 2 collection format).
//
// The two call each other: coercion hands texts whose schema admits an
// array or object to the style decoder of the parameter's location, and the
// decoders coerce the pieces of their arrays with the item hints, which
// never admit an array or object, so nothing is split twice. Everything
// here is a pure function of its arguments and never fails: a text that
// fits no admitted type becomes a string, and values that do not fit the
// schema are left to the validator.

#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/value.h"
#include "openapi/parameters/value_hints.h"

namespace varnitel {

enum class CollectionFormat : std::uint8_t;  // openapi/parameters/parameter.h

/// The location of a parameter with what its style decoder needs.
struct CoercionProfile {
  enum class Location : std::uint8_t { Query, Path, Header, Cookie, Swagger };
  Location location = Location::Query;
  bool explode = true;
  ParameterStyle style = ParameterStyle::Form;
  CollectionFormat format{};
  /// The text is a whole label or matrix path value, prefix included, so
  /// its primitive readings drop the prefix (".5" reads as 5). The pieces
  /// the decoders split off carry no prefix.
  bool prefixed = false;

  static CoercionProfile query(bool explode, ParameterStyle style) {
    return {Location::Query, explode, style, {}, false};
  }
  static CoercionProfile path(bool explode, ParameterStyle style) {
    return {Location::Path, explode, style, {}, true};
  }
  static CoercionProfile header(bool explode) { return {Location::Header, explode, ParameterStyle::Simple, {}, false}; }
  static CoercionProfile cookie(bool explode) { return {Location::Cookie, explode, ParameterStyle::Form, {}, false}; }
  static CoercionProfile swagger(CollectionFormat format) {
    return {Location::Swagger, true, ParameterStyle::Form, format, false};
  }
  /// Values inside a structure the recorder assembles (deepObject members,
  /// repeated query keys, dotted keys): an array or object reading of such
  /// a text is the whole text.
  static CoercionProfile assembled() { return query(true, ParameterStyle::Form); }
};

// --- value coercion ------------------------------------------------------

/// The first reading of `text` that `hints` admit, in the order null,
/// boolean, integer, number, array, object, string.
///
///   "007" with integer → 7;  "1" with boolean and integer → true
///   "1e999" with number → null;  "0042" with integer → "0042"
Json coerce_text(std::string_view text, const ValueHints& hints, const CoercionProfile& profile,
                 const Json& schema);

/// One candidate per admitted reading when the hints admit more than one
/// type (in the order of `coerce_text`, the string before the array and
/// object readings); `out` is cleared first and never left empty.
///
///   "5" with integer and number → 5, 5.0;  "NULL" with null and string → null, "NULL"
void coerce_candidates(std::string_view text, const ValueHints& hints, const CoercionProfile& profile,
                       const Json& schema, std::vector<Json>& out);

struct ItemHints {
  ValueHints hints;
  const Json& schema;
};

/// Hints of an array's items: the "items" member (or the empty schema),
/// without the array and object bits, preferring strings when the items
/// admit strings; all scalar types when the types cannot be determined.
ItemHints item_value_hints(const Json& schema);

/// Hints of a schema for values met while assembling a structure: its
/// types and numeric hint, or every type when they cannot be determined.
ValueHints schema_value_hints(const Json& schema);

/// The process-wide empty schema {}.
const Json& empty_schema();

/// A signed (leading '-') or unsigned 64-bit decimal integer with an
/// optional '+', in canonical form ("+07" → 7, "-0" → 0). With
/// `signed_only` the value must fit a signed 64-bit integer.
std::optional<Json> read_integer_text(std::string_view text, bool signed_only = false);

/// A decimal floating-point text: optional sign, digits with at most one
/// '.' and a digit on one side of it, optional exponent; or inf, infinity,
/// nan in any case with an optional sign. No spaces, no hexadecimal.
std::optional<double> read_decimal_text(std::string_view text);

/// The number a decimal text (`read_decimal_text`) denotes: the double's
/// shortest form, or, where the double would round a non-zero value to
/// zero or past its range ("1e-2000000", "2e400"), the text's digits in
/// the JSON number grammar ("+01e-400" as "1e-400"); null for "inf" and
/// "nan". Nothing for other texts.
std::optional<Json> read_number_value(std::string_view text);

// --- style decoding ------------------------------------------------------

/// The pieces between `separator`s (empty ones kept), each coerced with
/// the item hints of `schema`.
Json split_items(std::string_view text, char separator, const Json& schema, const CoercionProfile& profile);

/// "R,100,G,200" → {"G": "200", "R": "100"}; an odd last piece is dropped.
Json decode_alternating_pairs(std::string_view text);

/// "R=100,G=200" on ',' → {"G": "200", "R": "100"}; pieces without '='
/// are skipped.
Json decode_key_value_pairs(std::string_view text, char separator);

Json decode_query_style(std::string_view text, bool explode, ParameterStyle style, bool want_object,
                        const Json& schema);
Json decode_path_style(std::string_view text, bool explode, ParameterStyle style, bool want_object,
                       const Json& schema);
Json decode_header_value(std::string_view text, bool explode, bool want_object, const Json& schema);
Json decode_cookie_value(std::string_view text, bool explode, bool want_object, const Json& schema);
Json decode_collection_format(std::string_view text, CollectionFormat format, const Json& schema);

}  // namespace varnitel

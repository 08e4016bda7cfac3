#pragma once
// The meta-data, format and content vocabularies, which the 2019-09 and
// 2020-12 meta-schemas say letter for letter (2020-12 names its format
// vocabulary "format-annotation"): members that each have one kind, and
// "contentSchema", a subschema. "format" may name any format, and the
// "default" values of these meta-schemas are not acted on.

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <string_view>  // std::string_view

#include "json/value.h"
#include "validator/meta/scheme.h"
#include "validator/types.h"

namespace varnitel::annotation_vocabularies {

enum class Check : std::uint8_t { None, Kind, Subschema };

struct Row {
  Check check;
  JsonType kind;  // Kind: the one type of the member's schema, at `type_path`
  std::string_view type_path;
};

inline constexpr NamedRule<Row> kMetaDataRows[] = {
    {"default", {Check::None, JsonType::Null, ""}},
    {"deprecated", {Check::Kind, JsonType::Boolean, "/properties/deprecated/type"}},
    {"description", {Check::Kind, JsonType::String, "/properties/description/type"}},
    {"examples", {Check::Kind, JsonType::Array, "/properties/examples/type"}},
    {"readOnly", {Check::Kind, JsonType::Boolean, "/properties/readOnly/type"}},
    {"title", {Check::Kind, JsonType::String, "/properties/title/type"}},
    {"writeOnly", {Check::Kind, JsonType::Boolean, "/properties/writeOnly/type"}},
};

inline constexpr NamedRule<Row> kFormatRows[] = {
    {"format", {Check::Kind, JsonType::String, "/properties/format/type"}},
};

inline constexpr NamedRule<Row> kContentRows[] = {
    {"contentEncoding", {Check::Kind, JsonType::String, "/properties/contentEncoding/type"}},
    {"contentMediaType", {Check::Kind, JsonType::String, "/properties/contentMediaType/type"}},
    {"contentSchema", {Check::Subschema, JsonType::Object, ""}},
};

inline constexpr Row kNone{Check::None, JsonType::Null, ""};
inline constexpr MemberTable kMetaData(kMetaDataRows, kNone);
inline constexpr MemberTable kFormat(kFormatRows, kNone);
inline constexpr MemberTable kContent(kContentRows, kNone);

template <class S>
[[gnu::noinline]] bool check_kind(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  return has_kind(value, row.kind) || fail_type(s, row.type_path, path, value, row.kind);
}

/// One of the three vocabularies on `value`; "contentSchema" is checked by
/// the draft's `Subschema` location.
template <class Subschema, class S, std::size_t N>
bool check_members(S& s, const MemberTable<Row, N>& table, const Json& value, const PathOf<S>& path) {
  return check_schema_members(s, value, path, table, [&](const Row& row, const Json& member, const PathOf<S>& child) {
    if (row.check == Check::None) return true;
    return row.check == Check::Subschema ? Subschema::check(s, member, child) : check_kind(s, row, member, child);
  });
}

/// Whether the vocabulary of `table` names `name` among its properties.
template <std::size_t N>
constexpr bool names(const MemberTable<Row, N>& table, std::string_view name) noexcept {
  return table.lookup(name) != nullptr;
}

}  // namespace varnitel::annotation_vocabularies

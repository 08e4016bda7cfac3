// The draft 2019-09 meta-data, format and content vocabulary checks. The
// first two only test the kinds of their members ("format" may name any
// format); the content vocabulary also checks the subschema of
// "contentSchema" ("$recursiveRef"). The "default" values of these
// meta-schemas are not acted on.

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2019_09_scope.h"

namespace varnitel::draft2019_09 {
namespace {

enum class Check : std::uint8_t { None, Kind, Subschema };

struct Row {
  Check check;
  JsonType kind;  // Kind: the one type of the member's schema, at `type_path`
  std::string_view type_path;
};

constexpr NamedRule<Row> kMetaDataRows[] = {
    {"deprecated", {Check::Kind, JsonType::Boolean, "/properties/deprecated/type"}},
    {"description", {Check::Kind, JsonType::String, "/properties/description/type"}},
    {"examples", {Check::Kind, JsonType::Array, "/properties/examples/type"}},
    {"readOnly", {Check::Kind, JsonType::Boolean, "/properties/readOnly/type"}},
    {"title", {Check::Kind, JsonType::String, "/properties/title/type"}},
    {"writeOnly", {Check::Kind, JsonType::Boolean, "/properties/writeOnly/type"}},
};

constexpr NamedRule<Row> kFormatRows[] = {
    {"format", {Check::Kind, JsonType::String, "/properties/format/type"}},
};

constexpr NamedRule<Row> kContentRows[] = {
    {"contentEncoding", {Check::Kind, JsonType::String, "/properties/contentEncoding/type"}},
    {"contentMediaType", {Check::Kind, JsonType::String, "/properties/contentMediaType/type"}},
    {"contentSchema", {Check::Subschema, JsonType::Object, ""}},
};

constexpr Row kNone{Check::None, JsonType::Null, ""};
constexpr MemberTable kMetaData(kMetaDataRows, kNone);
constexpr MemberTable kFormat(kFormatRows, kNone);
constexpr MemberTable kContent(kContentRows, kNone);

template <class S>
[[gnu::noinline]] bool check_kind(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  return has_kind(value, row.kind) || fail_type(s, row.type_path, path, value, row.kind);
}

/// Resource R, whose members each have one kind (or, "contentSchema", are a
/// subschema).
template <class R, class S, std::size_t N>
bool check_members(S& s, const MemberTable<Row, N>& table, const Json& value, const PathOf<S>& path) {
  return resource<R>(s, [&] {
    return check_schema_members(s, value, path, table, [&](const Row& row, const Json& member, const PathOf<S>& child) {
      return row.check == Check::Subschema ? recursive_ref(s, member, child) : check_kind(s, row, member, child);
    });
  });
}

}  // namespace

template <class S>
bool MetaData::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_members<MetaData>(s, kMetaData, value, path);
}

template <class S>
bool Format::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_members<Format>(s, kFormat, value, path);
}

template <class S>
bool Content::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_members<Content>(s, kContent, value, path);
}

VARNITEL_META_LOCATION_MODES(MetaData);
VARNITEL_META_LOCATION_MODES(Format);
VARNITEL_META_LOCATION_MODES(Content);

}  // namespace varnitel::draft2019_09

// The draft 2020-12 meta-data, format-annotation and content vocabulary
// checks. The first two only test the kinds of their members ("format" is
// an annotation: any name will do); the content vocabulary also checks the
// subschema of "contentSchema" ("#meta"). The "default" values of these
// meta-schemas are not acted on.

#include <cstdint>  // std::uint8_t

#include "validator/meta/draft2020_12_scope.h"

namespace varnitel::draft2020_12 {
namespace {

enum class Check : std::uint8_t { None, Kind, Subschema };

struct Row {
  Check check;
  JsonType kind;  // Kind: the one type of the member's schema, at `type_path`
  std::string_view type_path;
};

constexpr NamedRule<Row> kMetaDataRows[] = {
    {"default", {Check::None, JsonType::Null, ""}},
    {"deprecated", {Check::Kind, JsonType::Boolean, "/properties/deprecated/type"}},
    {"description", {Check::Kind, JsonType::String, "/properties/description/type"}},
    {"examples", {Check::Kind, JsonType::Array, "/properties/examples/type"}},
    {"readOnly", {Check::Kind, JsonType::Boolean, "/properties/readOnly/type"}},
    {"title", {Check::Kind, JsonType::String, "/properties/title/type"}},
    {"writeOnly", {Check::Kind, JsonType::Boolean, "/properties/writeOnly/type"}},
};

constexpr NamedRule<Row> kFormatAnnotationRows[] = {
    {"format", {Check::Kind, JsonType::String, "/properties/format/type"}},
};

constexpr NamedRule<Row> kContentRows[] = {
    {"contentEncoding", {Check::Kind, JsonType::String, "/properties/contentEncoding/type"}},
    {"contentMediaType", {Check::Kind, JsonType::String, "/properties/contentMediaType/type"}},
    {"contentSchema", {Check::Subschema, JsonType::Object, ""}},
};

constexpr Row kNone{Check::None, JsonType::Null, ""};
constexpr MemberTable kMetaData(kMetaDataRows, kNone);
constexpr MemberTable kFormatAnnotation(kFormatAnnotationRows, kNone);
constexpr MemberTable kContent(kContentRows, kNone);

template <class S>
[[gnu::noinline]] bool check_kind(S& s, const Row& row, const Json& value, const PathOf<S>& path) {
  return has_kind(value, row.kind) || fail_type(s, row.type_path, path, value, row.kind);
}

/// A vocabulary whose members each have one kind ("default" none, and
/// "contentSchema" a subschema).
template <class S, std::size_t N>
bool check_members(S& s, const MemberTable<Row, N>& table, const Json& value, const PathOf<S>& path) {
  return check_schema_members(s, value, path, table, [&](const Row& row, const Json& member, const PathOf<S>& child) {
    if (row.check == Check::None) return true;
    return row.check == Check::Subschema ? dynamic_meta(s, member, child) : check_kind(s, row, member, child);
  });
}

template <std::size_t N>
bool names(const NamedRule<Row> (&table)[N], std::string_view name) noexcept {
  for (const auto& entry : table)
    if (entry.name == name) return true;
  return false;
}

}  // namespace

template <class S, bool>
bool MetaData::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_members(s, kMetaData, value, path);
}
bool MetaData::evaluated_property(const Json&, std::string_view name) noexcept { return names(kMetaDataRows, name); }

template <class S, bool>
bool FormatAnnotation::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_members(s, kFormatAnnotation, value, path);
}
bool FormatAnnotation::evaluated_property(const Json&, std::string_view name) noexcept {
  return names(kFormatAnnotationRows, name);
}

template <class S, bool>
bool Content::check(S& s, const Json& value, const PathOf<S>& path) {
  return check_members(s, kContent, value, path);
}
bool Content::evaluated_property(const Json&, std::string_view name) noexcept { return names(kContentRows, name); }

VARNITEL_DRAFT2020_12_FORMS(MetaData);
VARNITEL_DRAFT2020_12_FORMS(FormatAnnotation);
VARNITEL_DRAFT2020_12_FORMS(Content);

}  // namespace varnitel::draft2020_12

// Per-location parameter records: one algorithm, with the pre-marks and the
// after-marks of each location as its only differences. The pre-marks go
// into the map first and the map builder keeps every entry it finds there.
// Tested by tests/cpp/openapi/openapi_parameter_records_test.cc.

#include <utility>  // std::move

#include "lumvex/coverage.h"
#include "openapi/keyword_maps.h"
#include "openapi/parameters/parameter_builders.h"
#include "openapi/schema_probes.h"

namespace varnitel {
namespace {

// Selects the marking steps of build_record. Cookie parameters have no value of their own and use
// Query; Header differs from Query only in the reserved-name step after the map is filled.
enum class Marks : std::uint8_t { Path, Query, Header, FormData };

// True only when "type" is the single member. {"type": "file", "description": "x"} gives false and
// is marked like other form fields.
bool is_lone_file_type(const Json& schema) {
  if (!schema.is_object() || schema.size() != 1) return false;
  const Json* type = schema.find("type");
  return type != nullptr && type->is_string() && type->str() == "file";
}

// Compiles the schema, marks the keywords that can only pass, fills in the rest of the map and
// derives the value hints. The order matters: the location's marks must be in the map before it is
// filled, and the schema is moved into the record only after its last use. A failure to compile or
// to determine the types is returned as the error, and no record comes out. The location's own
// style, explode or collection format is left to the calling builder.
std::expected<TypedParameter, SpecError> build_record(std::string name, Json schema, Draft draft, Marks marks,
                                                     const CompileShare& share) {
  bool file_type = false;
  if (marks == Marks::FormData) {
    const Json* type = schema.find("type");
    if (type != nullptr && type->is_string() && type->str() == "file") {
      // Compiling must not see this type, so it is removed here and the flag remembers to restore
      // it.
      schema.erase("type");
      file_type = true;
    }
  }
  auto compiled = compile_schema(schema, draft, SchemaSide::Request, share);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  // Restored before the marking below, which looks for the "file" type, and before the schema is
  // stored in the record.
  if (file_type) {
    // A schema emptied by the erase gets a fresh object: setting a member
    // into the emptied one would drop its old block without freeing it.
    if (schema.empty())
      schema = Json::object({{Json::string("type"), Json::string("file")}});
    else
      schema.set("type", Json::string("file"));
  }

  TypedParameter record;
  record.name = std::move(name);
  record.validator = std::move(*compiled);
  KeywordCoverageMap& map = record.keywords;
  switch (marks) {
    case Marks::Path:
      // Only path parameters get this mark; the two steps after it are shared with query and
      // header.
      mark_path_min_length(schema, map);
      mark_container_type_and_min_items(schema, map);
      relax_string_types(schema, schema, map, "");
      break;
    case Marks::Query:
    case Marks::Header:
      mark_container_type_and_min_items(schema, map);
      relax_string_types(schema, schema, map, "");
      break;
    case Marks::FormData:
      if (is_lone_file_type(schema)) {
        // A schema that says nothing but "file" has just two places to mark: the root node, under
        // the empty path, and its "type" keyword. Both can only pass, and no string relaxing is
        // needed.
        keyword_map_insert(map, "", KeywordEntry::make(EntryKind::Node, Satisfiability::NeedsValid));
        keyword_map_insert(map, "/type", KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid));
      } else {
        relax_string_types(schema, schema, map, "");
      }
      mark_container_type_and_min_items(schema, map);
      break;
  }
  fill_keyword_map(schema, draft, map, share.maps.get());
  // Runs on the filled map, so that it works on the entries just added as well as on the marks
  // made before.
  propagate_needs_valid(map);
  // Overrides whatever the steps above decided, so it must follow them. For a header named
  // "Content-Length" every keyword, element and node entry is set to expect valid values only;
  // entries of other kinds keep their setting. The name is read from the record because the
  // argument has been moved from.
  if (marks == Marks::Header && is_reserved_header(record.name)) {
    for (auto& [path, entry] : map)
      if (entry.kind == EntryKind::Keyword || entry.kind == EntryKind::Element || entry.kind == EntryKind::Node)
        entry.satisfiability = static_cast<std::uint8_t>(Satisfiability::NeedsValid);
  }
  // Comes after the reserved-header loop, so that loop never touches what is entered here.
  enter_removed_patterns(map, record.validator);

  auto types = schema_json_types(schema);
  if (!types) return std::unexpected(std::move(types.error()));
  // Explode and style are fixed here for every location. The declared ones are set on the record
  // itself by the builders below, not in these hints.
  record.value_hints = {.numeric_hint = has_numeric_hint(schema), .explode = true,
                        .style = ParameterStyle::Form, .json_types = *types};
  record.schema = std::move(schema);
  return record;
}

// Only `text` is folded, so `lower` must already be in lower case. 'H' (72) becomes 72 - 65 + 97 =
// 104, 'h'; bytes outside A to Z are compared as they are. The length check comes first and keeps
// the index inside both texts.
bool equals_ascii_nocase(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool is_reserved_header(std::string_view name) noexcept {
  return equals_ascii_nocase(name, "host") || equals_ascii_nocase(name, "content-length") ||
         equals_ascii_nocase(name, "transfer-encoding");
}

std::expected<TypedParameter, SpecError> build_path_parameter(std::string name, ParameterStyle style, bool explode,
                                                              Json schema, Draft draft,
    const CompileShare& share) {
  auto record = build_record(std::move(name), std::move(schema), draft, Marks::Path, share);
  // The comma joins both assignments under the one condition, so an error is passed on without
  // touching a record.
  if (record) record->explode = explode, record->style = style;
  return record;
}

std::expected<TypedParameter, SpecError> build_query_parameter(std::string name, ParameterStyle style, bool explode,
                                                               Json schema, Draft draft,
    const CompileShare& share) {
  auto record = build_record(std::move(name), std::move(schema), draft, Marks::Query, share);
  if (record) record->explode = explode, record->style = style;
  return record;
}

std::expected<TypedParameter, SpecError> build_header_parameter(std::string name, bool explode, Json schema,
                                                                Draft draft,
    const CompileShare& share) {
  auto record = build_record(std::move(name), std::move(schema), draft, Marks::Header, share);
  if (record) record->explode = explode;
  return record;
}

std::expected<TypedParameter, SpecError> build_cookie_parameter(std::string name, bool explode, Json schema,
                                                                Draft draft,
    const CompileShare& share) {
  // Cookies take the query marks. No style is passed in, so the record keeps its default.
  auto record = build_record(std::move(name), std::move(schema), draft, Marks::Query, share);
  if (record) record->explode = explode;
  return record;
}

std::expected<TypedParameter, SpecError> build_swagger_path_parameter(std::string name, CollectionFormat format,
                                                                      Json schema, Draft draft,
    const CompileShare& share) {
  auto record = build_record(std::move(name), std::move(schema), draft, Marks::Path, share);
  // Swagger builders set only the collection format; the record's explode and style keep their
  // defaults, false and simple.
  if (record) record->collection_format = format;
  return record;
}

std::expected<TypedParameter, SpecError> build_swagger_query_parameter(std::string name, CollectionFormat format,
                                                                       Json schema, Draft draft,
    const CompileShare& share) {
  auto record = build_record(std::move(name), std::move(schema), draft, Marks::Query, share);
  if (record) record->collection_format = format;
  return record;
}

std::expected<TypedParameter, SpecError> build_swagger_header_parameter(std::string name, CollectionFormat format,
                                                                        Json schema, Draft draft,
    const CompileShare& share) {
  auto record = build_record(std::move(name), std::move(schema), draft, Marks::Header, share);
  if (record) record->collection_format = format;
  return record;
}

std::expected<TypedParameter, SpecError> build_form_data_parameter(std::string name, CollectionFormat format,
                                                                   Json schema, Draft draft,
    const CompileShare& share) {
  // The form-data marks are what turn on the handling of "file" in build_record; with other marks
  // that type would reach the compiler unchanged.
  auto record = build_record(std::move(name), std::move(schema), draft, Marks::FormData, share);
  if (record) record->collection_format = format;
  return record;
}

}  // namespace varnitel

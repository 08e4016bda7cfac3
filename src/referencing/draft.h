#pragma once
// JSON Schema drafts: which draft governs a schema, which keywords each
// draft knows, and the identifier a schema object declares for itself.
//
// The numeric order serves tests such as "draft 6 or later"; Unknown (a
// custom meta-schema) sorts last and behaves like 2020-12 in every keyword
// table. All operations here are pure and never fail; none allocates but to
// decode a pointer token that holds "~".

#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "json/value.h"

namespace varnitel {

enum class Draft : std::uint8_t {
  Draft4 = 0,
  Draft6 = 1,
  Draft7 = 2,
  Draft201909 = 3,
  Draft202012 = 4,
  Unknown = 5,
};

/// The draft a "$schema" text names: one of the ten published identifiers
/// (http or https, the json-schema.org host, the draft's path), compared
/// byte for byte after every trailing "#" is removed; anything else is
/// Unknown.
///   draft_from_meta_schema_url("http://json-schema.org/draft-07/schema##") == Draft::Draft7
///   draft_from_meta_schema_url("http://json-schema.org/draft-07/schema/") == Draft::Unknown
Draft draft_from_meta_schema_url(std::string_view url) noexcept;

/// The draft named by the "$schema" string of an object; `fallback` for
/// anything else (no "$schema", not a string, not an object).
Draft detect_draft(Draft fallback, const Json& contents) noexcept;

/// The draft of the value that `pointer` (a JSON Pointer, not
/// percent-encoded) names inside `root`, a schema of draft `root_draft`:
/// `detect_draft` at every value on the way, the named one's included and
/// the root's not, as a resolver's pointer lookup reaches it. A step that
/// names nothing ends the walk with the draft reached so far.
///   draft_at_pointer(Draft::Draft4, {"a": {"$schema": "http://json-schema.org/draft-07/schema#",
///                                          "b": {}}}, "/a/b") == Draft::Draft7
Draft draft_at_pointer(Draft root_draft, const Json& root, std::string_view pointer) noexcept;

/// Whether `keyword` has a meaning in `draft` (annotation-only words such as
/// "title" have none in any draft).
///   is_known_keyword(Draft::Draft6, "contentMediaType") == true
///   is_known_keyword(Draft::Draft6, "if") == false
bool is_known_keyword(Draft draft, std::string_view keyword) noexcept;

/// The identifier a schema object declares for itself, as a view into the
/// document: "id" in draft 4, "$id" later. Up to draft 7 a "$ref" beside it,
/// or a value starting with "#", means no identifier.
std::optional<std::string_view> id_of(Draft draft, const Json& contents) noexcept;
std::optional<std::string_view> id_of(Draft draft, Json&& contents) = delete;  // the view would dangle

}  // namespace varnitel

#pragma once
// Request bodies sent as forms: every property arrives as text. These
// analyses tell the body builders which bodies are plain text, relax the
// keyword map of a form schema where a text can only produce valid values,
// and give each property its value hints.

#include <string_view>  // std::string_view

#include "json/value.h"
#include "openapi/parameters/value_hints.h"

namespace varnitel {

class KeywordCoverageMap;

/// "text/" types other than text/json, text/yaml, text/xml and "+xml",
/// "+json" or "+yaml" types; compared byte for byte, parameters included.
///
///   is_plain_text_media_type("text/csv") → true
///   is_plain_text_media_type("text/xml; charset=utf-8") → true
///   is_plain_text_media_type("TEXT/plain") → false
bool is_plain_text_media_type(std::string_view media_type) noexcept;

/// A form body's root "type" "object" can only pass, and each property is
/// relaxed like a string value. Follows the schema's own root "$ref" one
/// level, inside the (hydrated) schema.
void relax_form_schema(const Json& schema, KeywordCoverageMap& keywords);

/// The value hints of every property of the schema's "properties" (its root
/// "$ref" is not followed). `encoding` is the media type's "encoding" object
/// or nullptr. A property whose types cannot be determined, or whose
/// encoding names a style that is not a query style, gets no entry.
FormEncodings compute_form_encodings(const Json& schema, const Json* encoding);

}  // namespace varnitel

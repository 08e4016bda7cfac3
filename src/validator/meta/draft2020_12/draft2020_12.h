#pragma once
// The draft 2020-12 meta-schema check of a schema document, per mode, and
// of each vocabulary alone. OpenAPI 3.1 schemas, 2020-12 schemas and those
// of unrecognised drafts go through it (`meta_validate_draft2020_12`).
//
//   draft2020_12_root_first_error(parse(R"({"properties": {"a": 5}})"))
//     // Type (object, boolean) at "/type", instance path "/properties/a"

#include <cstdint>      // std::uint8_t
#include <optional>     // std::optional
#include <string_view>  // std::string_view

#include "json/value.h"
#include "validator/error/error.h"

namespace varnitel {

/// The whole meta-schema: the first error or nothing, is-valid, and every
/// error in check order. The first error is `meta_validate_draft2020_12`'s.
ErrorPtr draft2020_12_root_first_error(const Json& document);
bool draft2020_12_root_is_valid(const Json& document);
void draft2020_12_root_collect(const Json& document, ErrorList& errors);

/// The vocabularies of the meta-schema's "allOf", in its order.
enum class Draft2020_12Vocabulary : std::uint8_t {
  Core,
  Applicator,
  Unevaluated,
  Validation,
  MetaData,
  FormatAnnotation,
  Content,
};

/// One vocabulary's check started on its own: its subschemas ("#meta") are
/// then checked against that vocabulary alone.
ErrorPtr draft2020_12_vocabulary_first_error(Draft2020_12Vocabulary vocabulary, const Json& document);
bool draft2020_12_vocabulary_is_valid(Draft2020_12Vocabulary vocabulary, const Json& document);
void draft2020_12_vocabulary_collect(Draft2020_12Vocabulary vocabulary, const Json& document, ErrorList& errors);

/// Whether the root (no vocabulary) or a vocabulary names `name` among its
/// properties; the instance is not looked at.
bool draft2020_12_evaluated_property(std::optional<Draft2020_12Vocabulary> vocabulary, const Json& instance,
                                     std::string_view name);

}  // namespace varnitel

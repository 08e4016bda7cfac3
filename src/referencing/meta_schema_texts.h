#pragma once
// The embedded meta-schema texts, generated at build time from
// src/referencing/meta_schemas/ (see embed.cmake there, which lists them in
// this order): draft-04, draft-06, draft-07; the 2019-09 root, applicator,
// content, core, format, meta-data, validation; the 2020-12 root, core,
// applicator, unevaluated, validation, meta-data, format-annotation,
// content.

#include <array>        // std::array
#include <cstddef>      // std::size_t
#include <string_view>  // std::string_view

namespace varnitel {

inline constexpr std::size_t kMetaSchemaTextCount = 18;
extern const std::array<std::string_view, kMetaSchemaTextCount> kMetaSchemaTexts;

}  // namespace varnitel

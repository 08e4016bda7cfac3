#pragma once

#include <cstdint>  // std::uint8_t

#include "referencing/draft.h"

namespace varnitel {

/// Fixed once per document: a "swagger" member makes it Swagger 2.0, an
/// "openapi" text starting with "3.1" OpenAPI 3.1, anything else 3.0.
enum class SpecVersion : std::uint8_t { Swagger2 = 0, OpenApi30 = 1, OpenApi31 = 2 };

/// Schemas of an OpenAPI 3.1 document are Draft 2020-12, all others Draft 4.
constexpr Draft schema_draft(SpecVersion version) noexcept {
  return version == SpecVersion::OpenApi31 ? Draft::Draft202012 : Draft::Draft4;
}

}  // namespace varnitel

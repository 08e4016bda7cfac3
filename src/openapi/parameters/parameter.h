#pragma once
// The declared parameters of an operation, request-body media types
// included.
//
// A `Parameter` has the shape of its document (Swagger 2.0 or OpenAPI 3) and
// one of two records: `TypedParameter` for path, query, header, cookie and
// form-data parameters, `BodyParameter` for a Swagger body parameter or one
// media type of an OpenAPI request body. Readers dispatch on the shape, then
// on the location.

#include <cstdint>      // std::uint8_t, std::uint64_t
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <variant>      // std::variant

#include "json/value.h"
#include "lumvex/coverage.h"
#include "lumvex/map.h"
#include "openapi/parameters/value_hints.h"
#include "openapi/parameters/xml_hints.h"

namespace varnitel {

enum class ParameterLocation : std::uint8_t {
  Path = 0,
  Query = 1,
  Header = 2,
  Cookie = 3,    // OpenAPI 3 only
  Body = 4,
  FormData = 5,  // Swagger 2.0 only
};

/// "path", "query", "header", "cookie", "body", "form_data".
std::string_view location_text(ParameterLocation location) noexcept;

/// Swagger 2.0 array formats. multi is accepted for query and formData only.
enum class CollectionFormat : std::uint8_t { Csv = 0, Ssv = 1, Tsv = 2, Pipes = 3, Multi = 4 };

enum class ParameterShape : std::uint8_t { Swagger = 0, OpenApi = 1 };

struct TypedParameter {
  std::string name;
  std::uint64_t hits = 0;
  double fully_covered_at = 0.0;
  KeywordCoverageMap keywords;
  Json schema;               // hydrated, as compiling left it
  CompiledSchema validator;  // its removed patterns are entries of `keywords`
  ValueHints value_hints;    // explode true and style form here; the parameter's own follow
  bool explode = false;                                  // OpenAPI shape
  CollectionFormat collection_format = CollectionFormat::Csv;  // Swagger shape
  ParameterStyle style = ParameterStyle::Simple;         // OpenAPI path and query
};

struct BodyParameter {
  std::string name;  // Swagger body parameters; empty for OpenAPI request bodies
  std::string media_type;
  std::uint64_t hits = 0;
  double fully_covered_at = 0.0;
  KeywordCoverageMap keywords;
  Json schema;
  CompiledSchema validator;
  FormEncodings encodings;
  XmlHints xml_hints;
};

struct Parameter {
  ParameterShape shape = ParameterShape::OpenApi;
  ParameterLocation location = ParameterLocation::Path;
  std::variant<TypedParameter, BodyParameter> record;

  TypedParameter* typed() noexcept { return std::get_if<TypedParameter>(&record); }
  const TypedParameter* typed() const noexcept { return std::get_if<TypedParameter>(&record); }
  BodyParameter* body() noexcept { return std::get_if<BodyParameter>(&record); }
  const BodyParameter* body() const noexcept { return std::get_if<BodyParameter>(&record); }

  /// The name that identifies it: the media type for an OpenAPI request body.
  std::string_view name() const noexcept;

  // The fields every record has.
  std::uint64_t& hits() noexcept;
  double& fully_covered_at() noexcept;
  KeywordCoverageMap& keywords() noexcept;
  const KeywordCoverageMap& keywords() const noexcept;
  const Json& schema() const noexcept;
  const CompiledSchema& validator() const noexcept;
};

}  // namespace varnitel

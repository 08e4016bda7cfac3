#pragma once
// Building `Parameter`s: from parameter objects, from the names of a path
// template, and per location from a hydrated schema.
//
// Every builder compiles the schema's validator and builds its keyword
// coverage map with the adjustments its location calls for: a value decoded
// from a path, query, header, cookie or form can only take some shapes, so a
// few keywords can only ever pass there and are marked NeedsValid before
// the map builder adds the rest.

#include <expected>     // std::expected
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <unordered_map>  // std::unordered_map
#include <vector>       // std::vector

#include "json/value.h"
#include "lumvex/coverage.h"
#include "openapi/parameters/parameter.h"
#include "openapi/spec_error.h"
#include "referencing/draft.h"

namespace varnitel {

struct DocumentContext;

/// One parameter object (its "$ref" already followed by the caller) as a
/// `Parameter` of the document's shape, or the first problem found, in the
/// order "name", "in", the location, "schema", hydration, style or
/// collection format, "explode", then the location builder's own checks.
std::expected<Parameter, SpecError> build_parameter(const DocumentContext& context, const Json& parameter);

/// A parameter list built by upserts, each replacing the entry with the
/// same shape, location and name in place, or appending: entries are found
/// by an index, so an operation's n parameters cost n lookups, not n^2
/// comparisons.
class ParameterUpserts {
 public:
  explicit ParameterUpserts(std::vector<Parameter>& parameters);
  void upsert(Parameter parameter);

 private:
  static std::string key(const Parameter& parameter);

  std::vector<Parameter>& parameters_;
  std::unordered_map<std::string, std::size_t> at_;
};

/// A string path parameter for every "{name}" of the template that no path
/// parameter of the list declares. "{}" adds nothing; an unclosed "{x" adds x.
void add_implicit_path_parameters(const DocumentContext& context, std::vector<Parameter>& parameters,
                                  std::string_view template_text);

// Per-location builders (OpenAPI 3 shape).
std::expected<TypedParameter, SpecError> build_path_parameter(std::string name, ParameterStyle style, bool explode,
                                                              Json schema, Draft draft,
    const CompileShare& share = {});
std::expected<TypedParameter, SpecError> build_query_parameter(std::string name, ParameterStyle style, bool explode,
                                                               Json schema, Draft draft,
    const CompileShare& share = {});
std::expected<TypedParameter, SpecError> build_header_parameter(std::string name, bool explode, Json schema,
                                                                Draft draft,
    const CompileShare& share = {});
std::expected<TypedParameter, SpecError> build_cookie_parameter(std::string name, bool explode, Json schema,
                                                                Draft draft,
    const CompileShare& share = {});
// Per-location builders (Swagger 2.0 shape).
std::expected<TypedParameter, SpecError> build_swagger_path_parameter(std::string name, CollectionFormat format,
                                                                      Json schema, Draft draft,
    const CompileShare& share = {});
std::expected<TypedParameter, SpecError> build_swagger_query_parameter(std::string name, CollectionFormat format,
                                                                       Json schema, Draft draft,
    const CompileShare& share = {});
std::expected<TypedParameter, SpecError> build_swagger_header_parameter(std::string name, CollectionFormat format,
                                                                        Json schema, Draft draft,
    const CompileShare& share = {});
/// A "type" of "file" is taken out while compiling (no JSON type has that
/// name) and put back afterwards.
std::expected<TypedParameter, SpecError> build_form_data_parameter(std::string name, CollectionFormat format,
                                                                   Json schema, Draft draft,
    const CompileShare& share = {});

/// "host", "content-length" and "transfer-encoding", ASCII case-insensitive:
/// clients set these themselves, so a test can only send valid values.
bool is_reserved_header(std::string_view name) noexcept;

/// A Swagger 2.0 body parameter. `consumes` (the operation's form,
/// multipart or plain-text media type, if any) chooses the pre-marks;
/// `media_type` is stored.
std::expected<BodyParameter, SpecError> build_body_parameter(std::string name, std::string media_type, Json schema,
                                                             std::optional<std::string_view> consumes, Draft draft,
                                                             const CompileShare& share = {});

/// One media type of an OpenAPI 3 request body; `encoding` is its
/// "encoding" object or nullptr. XML hints are built for application/xml
/// and text/xml only (a Swagger body, whose requests are decoded by their
/// own Content-Type, always gets them). `members`, when given, is the
/// build's index that lets preparation steps with nothing to do be skipped.
std::expected<BodyParameter, SpecError> build_request_body_parameter(std::string media_type, Json schema,
                                                                     const Json* encoding, Draft draft,
                                                                     SchemaMemberIndex* members = nullptr,
                                                                     const CompileShare& share = {});

}  // namespace varnitel
